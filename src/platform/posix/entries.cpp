#include "platform/posix/entries.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/posix/retry.h"

#if defined(__linux__)
#include <sys/syscall.h>

#include <cstdint>
#endif

namespace durvek {

#if defined(__linux__)

// The entries are read with the kernel's own call. The C libraries' readdir
// takes the ENOENT that the kernel gives for a directory removed while it is
// read for the end of the directory; the kernel's answer is kept here,
// whatever it is.
namespace {

// Each entry as the kernel lays it out, the same on every architecture: the
// inode (8 bytes), the position (8), the entry's length (2), its type (1),
// then its name up to a 0 byte.
constexpr std::size_t kEntryLengthAt = 16;
constexpr std::size_t kEntryTypeAt = 18;
constexpr std::size_t kEntryNameAt = 19;

}  // namespace

int StartEntries(EntryReader& reader, int fd, char* buf, std::size_t size) {
  reader = {};
  reader.fd = fd;
  reader.buf = buf;
  reader.size = size;
  return 0;
}

int NextEntry(EntryReader& reader, ListedEntry& entry) {
  if (reader.fd < 0) return kEntriesEnded;
  if (reader.next == reader.held) {
    // The entries of the last request are all taken: the next request. No
    // entry at all is the end; a failure, ENOENT included, is a failure.
    long got =
        Retrying([&] { return syscall(SYS_getdents64, reader.fd, reader.buf, reader.size); });
    if (got <= 0) {
      int read_errno = errno;
      EndEntries(reader);
      return got == 0 ? kEntriesEnded : read_errno;
    }
    reader.held = static_cast<std::size_t>(got);
    reader.next = 0;
  }
  const char* at = reader.buf + reader.next;
  std::uint16_t length;
  std::memcpy(&length, at + kEntryLengthAt, sizeof length);
  reader.next += length;
  entry = {at + kEntryNameAt, static_cast<unsigned char>(at[kEntryTypeAt])};
  return kEntryListed;
}

void EndEntries(EntryReader& reader) {
  if (reader.fd >= 0) (void)close(reader.fd);
  reader.fd = -1;
}

#else

// Other systems: the C library's directory stream. Its end is taken for the
// end of the directory only while the directory still has a name: one that
// was removed while it was read cannot have been read to its end.
namespace {

// The error of a stream that ended: none, or ENOENT for a directory that no
// longer has a name.
int EndOfStream(DIR* dir) {
  struct stat st;
  if (Retrying([&] { return fstat(dirfd(dir), &st); }) != 0) return errno;
  return st.st_nlink == 0 ? ENOENT : 0;
}

}  // namespace

int StartEntries(EntryReader& reader, int fd, char*, std::size_t) {
  reader.dir = fdopendir(fd);
  if (reader.dir != nullptr) return 0;
  int open_errno = errno;
  (void)close(fd);
  return open_errno;
}

int NextEntry(EntryReader& reader, ListedEntry& entry) {
  if (reader.dir == nullptr) return kEntriesEnded;
  struct dirent* e = RetryingWithErrnoCleared([&] { return readdir(reader.dir); });
  if (e == nullptr) {
    int read_errno = errno != 0 ? errno : EndOfStream(reader.dir);
    EndEntries(reader);
    return read_errno == 0 ? kEntriesEnded : read_errno;
  }
  entry = {e->d_name, static_cast<unsigned char>(e->d_type)};
  return kEntryListed;
}

void EndEntries(EntryReader& reader) {
  if (reader.dir != nullptr) closedir(reader.dir);
  reader.dir = nullptr;
}

#endif

}  // namespace durvek
