// A directory's entries read from its descriptor, one request at a time,
// into room the caller holds, and walked one by one. The end of the
// directory is only the system's own "no more entries"; a request that
// fails, ENOENT included (a directory removed while it is read), is a
// failure, so that a listing cut short never passes for a whole one. Shared
// by the converter's search and the companion's tree listing.
#ifndef DURVEK_PLATFORM_POSIX_ENTRIES_H
#define DURVEK_PLATFORM_POSIX_ENTRIES_H

#include <dirent.h>

#include <cstddef>

namespace durvek {

// Room for the entries of one request, as large as the C library's own.
inline constexpr std::size_t kEntryBufferSize = 32768;

// What a request gives: an entry, the end of the directory, or (any other
// value) the errno of a request that failed.
inline constexpr int kEntryListed = 0;
inline constexpr int kEntriesEnded = -1;

// One entry: its name, 0-terminated and valid until the next request, and
// its type as the directory gives it (DT_DIR, DT_REG, ..., DT_UNKNOWN where
// the file system does not say).
struct ListedEntry {
  const char* name;
  unsigned char type;
};

// The state of one listing.
struct EntryReader {
#if defined(__linux__)
  int fd = -1;          // the directory, -1 when no listing is open
  char* buf = nullptr;  // the caller's room for one request
  std::size_t size = 0;
  std::size_t held = 0;  // buf[0..held) came with the last request
  std::size_t next = 0;  // where the next entry starts
#else
  DIR* dir = nullptr;  // the C library's stream over the descriptor
#endif
};

// Starts listing the directory open at fd, which the reader takes over
// (EndEntries closes it, and so does a start that fails). buf holds size
// bytes, at least kEntryBufferSize, for the entries of one request; the C
// library's stream keeps its own where the kernel's call is not used.
// Returns 0 or the errno of the failure.
int StartEntries(EntryReader& reader, int fd, char* buf, std::size_t size);

// The next entry ("." and ".." among them), the end, or a failure; after
// the end or a failure the listing is ended.
int NextEntry(EntryReader& reader, ListedEntry& entry);

// Closes the directory, whether or not the listing has ended.
void EndEntries(EntryReader& reader);

}  // namespace durvek

#endif
