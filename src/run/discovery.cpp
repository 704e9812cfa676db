#include "run/discovery.h"

#include <cstring>

#include "platform/directory.h"

namespace durvek {
namespace {

void TakeFoundName(int status, const SearchRecord& search, FileList& list, int& file_count) {
  if (status != 0) return;
  std::size_t n = search.length;
  if (n > static_cast<std::size_t>(kMaxNameLength)) return;  // the host allows no such name
  std::size_t start = file_count == 0 ? 0 : list.start[file_count - 1] + list.length[file_count - 1];
  std::memcpy(list.pool + start, search.name, n);
  list.start[file_count] = static_cast<std::uint16_t>(start);
  list.length[file_count] = static_cast<std::uint16_t>(n);
  ++file_count;
}

}  // namespace

void CollectSourceFiles(FileList& list, int& file_count) {
  // 1-2. The first request.
  file_count = 0;
  SearchRecord search{};
  int status = FindFirst(search);
  TakeFoundName(status, search, list, file_count);
  // 3-4. Further requests until the list is full or the search has ended;
  // none is made after the 246th name.
  do {
    status = FindNext(search);
    TakeFoundName(status, search, list, file_count);
  } while (file_count < MaxSourceFiles && status == 0);
  EndSearch(search);
}

std::string_view BaseName(const FileList& list, int position) {
  return {list.pool + list.start[position - 1], list.length[position - 1] - 1u};
}

}  // namespace durvek
