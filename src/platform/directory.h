// The directory search over the current directory: find-first and find-next
// over the host's directory stream, yielding every entry in the order the
// stream gives them. Which names the run wants is the run's own rule. One
// search at a time; its state is kept here.
#ifndef DURVEK_PLATFORM_DIRECTORY_H
#define DURVEK_PLATFORM_DIRECTORY_H

#include <climits>
#include <cstddef>

namespace durvek {

// The longest entry name the host allows, in bytes. Windows allows 255
// UTF-16 units, each at most three bytes of UTF-8 (a surrogate pair is four
// bytes for two units); DOS names have the 8.3 form, 12 characters at most.
#if defined(DURVEK_DOS)
inline constexpr std::size_t kMaxEntryNameLength = 12;
#elif defined(_WIN32)
inline constexpr std::size_t kMaxEntryNameLength = 255 * 3;
#else
inline constexpr std::size_t kMaxEntryNameLength = NAME_MAX;
#endif

// The entry found: valid until the next request.
struct DirectoryEntry {
  const char* name;
  std::size_t length;
};

// What a request gives: an entry, the end of the search, or (any other
// value) the error number of a search that failed, which ends it as well.
inline constexpr int kEntryFound = 0;
inline constexpr int kSearchEnded = -1;

// A search that has ended keeps returning kSearchEnded.
int FindFirst(DirectoryEntry& found);
int FindNext(DirectoryEntry& found);

// Releases the directory stream, whether or not the search has ended.
void EndSearch();

}  // namespace durvek

#endif
