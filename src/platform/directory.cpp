/*
 * Steps through the current directory for names ending in .si1, in either case: FindFirst opens
 * the stream in the caller's record, and FindNext advances it and closes it when reading stops.
 */
#include "platform/directory.h"

#include <cerrno>
#include <cstring>

namespace durvek {
namespace {

constexpr int kNoMoreFiles = 18;  // the status of a search that has ended

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

bool MatchesSourcePattern(const char* name, std::size_t length) {
  // At least one character must precede the extension: a.si1 passes with length 5, .si1 fails with
  // 4.
  if (length < 5) return false;
  const char* ext = name + length - 4;
  return ext[0] == '.' && Upper(ext[1]) == 'S' && Upper(ext[2]) == 'I' && ext[3] == '1';
}

int FindFirst(SearchRecord& search) {
  search.name = nullptr;
  search.length = 0;
  search.dir = opendir(".");
  if (search.dir == nullptr) return errno != 0 ? errno : kNoMoreFiles;
  return FindNext(search);
}

int FindNext(SearchRecord& search) {
  if (search.dir == nullptr) return kNoMoreFiles;
  for (;;) {
    errno = 0;
    struct dirent* entry = readdir(search.dir);
    if (entry == nullptr) {
      // The end of the stream and a failed read both end the search.
      EndSearch(search);
      return kNoMoreFiles;
    }
    std::size_t length = std::strlen(entry->d_name);
    if (MatchesSourcePattern(entry->d_name, length)) {
      // The name is borrowed from the stream's entry, so use or copy it before the next FindNext
      // or EndSearch.
      search.name = entry->d_name;
      search.length = length;
      return 0;
    }
  }
}

void EndSearch(SearchRecord& search) {
  if (search.dir != nullptr) closedir(search.dir);
  // Null makes a repeated call harmless and a later FindNext return 18.
  search.dir = nullptr;
}

}  // namespace durvek
