#include "platform/directory.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/errors.h"
#include "platform/posix/retry.h"

#if defined(__linux__)
#include <sys/syscall.h>

#include <cstdint>
#else
#include <dirent.h>
#include <sys/stat.h>
#endif

namespace durvek {

#if defined(__linux__)

// The entries are read with the kernel's own call. The C libraries' readdir
// takes the ENOENT that the kernel gives for a directory removed while it is
// read for the end of the directory, and the run would then find "no files"
// where it could not search; the kernel's answer is kept here, whatever it
// is.
namespace {

// Each entry as the kernel lays it out, the same on every architecture: the
// inode (8 bytes), the position (8), the entry's length (2), its type (1),
// then its name up to a 0 byte.
constexpr std::size_t kEntryLengthAt = 16;
constexpr std::size_t kEntryNameAt = 19;

// Room for the entries of one request, as large as the C library's own.
constexpr std::size_t kEntryBufferSize = 32768;

struct SearchState {
  int fd = -1;            // the directory, -1 when no search is open
  std::size_t held = 0;   // buf[0..held) came with the last request
  std::size_t next = 0;   // where the next entry starts
  alignas(8) char buf[kEntryBufferSize];
};

SearchState g_search;  // the one search of a run

}  // namespace

int FindFirst(DirectoryEntry& found) {
  found = {nullptr, 0};
  g_search.fd = Retrying([] { return open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
  if (g_search.fd < 0) return ErrorNumberFor(errno, IoKind::Read);
  g_search.held = 0;
  g_search.next = 0;
  return FindNext(found);
}

int FindNext(DirectoryEntry& found) {
  if (g_search.fd < 0) return kSearchEnded;
  if (g_search.next == g_search.held) {
    // The entries of the last request are all taken: the next request. No
    // entry at all is the end; a failure, ENOENT included, is the search's.
    long got = Retrying([] {
      return syscall(SYS_getdents64, g_search.fd, g_search.buf, sizeof g_search.buf);
    });
    if (got <= 0) {
      int read_errno = errno;
      EndSearch();
      return got == 0 ? kSearchEnded : ErrorNumberFor(read_errno, IoKind::Read);
    }
    g_search.held = static_cast<std::size_t>(got);
    g_search.next = 0;
  }
  const char* entry = g_search.buf + g_search.next;
  std::uint16_t length;
  std::memcpy(&length, entry + kEntryLengthAt, sizeof length);
  g_search.next += length;
  found = {entry + kEntryNameAt, std::strlen(entry + kEntryNameAt)};
  return kEntryFound;
}

void EndSearch() {
  if (g_search.fd >= 0) (void)close(g_search.fd);
  g_search.fd = -1;
}

#else

// Other systems: the C library's directory stream. Its end is taken for the
// end of the directory only while the directory still has a name: one that
// was removed while it was read cannot have been read to its end.
namespace {

DIR* g_search = nullptr;  // the one search of a run

// The error of a stream that ended: none, or ENOENT for a directory that no
// longer has a name.
int EndOfStream() {
  struct stat st;
  if (Retrying([&] { return fstat(dirfd(g_search), &st); }) != 0) return errno;
  return st.st_nlink == 0 ? ENOENT : 0;
}

}  // namespace

int FindFirst(DirectoryEntry& found) {
  found = {nullptr, 0};
  g_search = Retrying([] { return opendir("."); });
  if (g_search == nullptr) return ErrorNumberFor(errno, IoKind::Read);
  return FindNext(found);
}

int FindNext(DirectoryEntry& found) {
  if (g_search == nullptr) return kSearchEnded;
  struct dirent* entry = RetryingWithErrnoCleared([] { return readdir(g_search); });
  if (entry == nullptr) {
    int read_errno = errno != 0 ? errno : EndOfStream();
    EndSearch();
    return read_errno == 0 ? kSearchEnded : ErrorNumberFor(read_errno, IoKind::Read);
  }
  found = {entry->d_name, std::strlen(entry->d_name)};
  return kEntryFound;
}

void EndSearch() {
  if (g_search != nullptr) closedir(g_search);
  g_search = nullptr;
}

#endif

}  // namespace durvek
