// The directory search over the current directory: find-first and find-next
// over the host's directory stream, yielding the entries whose names match
// "*.SI1" in the order the stream gives them.
#ifndef DURVEK_PLATFORM_DIRECTORY_H
#define DURVEK_PLATFORM_DIRECTORY_H

#include <dirent.h>

#include <cstddef>

namespace durvek {

// The search state carried from find-first to every find-next.
struct SearchRecord {
  DIR* dir;
  const char* name;     // the entry found; valid until the next request
  std::size_t length;
};

// A name matches when it ends in ".SI1", the letters in any case, with at
// least one character before the dot.
bool MatchesSourcePattern(const char* name, std::size_t length);

// Each returns 0 when it yielded an entry, otherwise a non-zero status; a
// search that has ended keeps returning non-zero.
int FindFirst(SearchRecord& search);
int FindNext(SearchRecord& search);

// Releases the directory stream, whether or not the search has ended.
void EndSearch(SearchRecord& search);

}  // namespace durvek

#endif
