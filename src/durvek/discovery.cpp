#include "durvek/discovery.h"

#include <cstring>

#include "conversion/sites.h"

namespace durvek {
namespace {

// Step 2 of the search: the entry found, when its name matches, appended to
// the list.
void TakeFoundName(int status, const DirectoryEntry& found, FileList& list, int& file_count) {
  if (status != kEntryFound) return;
  std::string_view name{found.name, found.length};
  if (!MatchesSourcePattern(name) || name.size() > kMaxEntryNameLength) return;
  std::size_t start =
      file_count == 0 ? 0 : list.start[file_count - 1] + list.length[file_count - 1];
  std::memcpy(list.pool + start, name.data(), name.size());
  list.start[file_count] = static_cast<std::uint32_t>(start);
  list.length[file_count] = static_cast<std::uint16_t>(name.size());
  ++file_count;
}

}  // namespace

// The search, step by step:
//   1. The first request (find-first) over the current directory.
//   2. An entry found is listed when its name matches, after the names
//      listed before it.
//   3. Further requests (find-next), each followed by step 2, until the
//      search has ended or the list is full: none is made after the 246th
//      name.
//   4. The search released.
//   5. A search that ended at its end, or after the 246th name, is done; any
//      other status is the error of a search that failed.
Status CollectSourceFiles(FileList& list, int& file_count) {
  // 1-2.
  file_count = 0;
  DirectoryEntry found{};
  int status = FindFirst(found);
  TakeFoundName(status, found, list, file_count);
  // 3.
  while (file_count < MaxSourceFiles && status == kEntryFound) {
    status = FindNext(found);
    TakeFoundName(status, found, list, file_count);
  }
  // 4-5.
  EndSearch();
  if (status == kEntryFound || status == kSearchEnded) return kOk;
  return Fail(static_cast<std::uint16_t>(status), sites::kDirectorySearch);
}

std::string_view BaseName(const FileList& list, int position) {
  return {list.pool + list.start[position - 1], list.length[position - 1] - 1u};
}

}  // namespace durvek
