#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/errors.h"
#include "platform/posix/retry.h"
#include "platform/posix/standard_output.h"

namespace durvek {
namespace {

bool HasNoWriteBit(const struct stat& st) { return (st.st_mode & 0222) == 0; }

// What a result may be written into: a regular file with a write bit that is
// not standard output's own file.
bool TakesResult(const struct stat& st) {
  return S_ISREG(st.st_mode) && !HasNoWriteBit(st) && !IsStandardOutput(st);
}

int OpenRetrying(const char* name, int flags, mode_t mode = 0) {
  return Retrying([&] { return open(name, flags, mode); });
}

int StatRetrying(const char* name, struct stat& st) {
  return Retrying([&] { return stat(name, &st); });
}

// After the open: what the descriptor leads to must be a regular file (and,
// for a result, one that takes it), whatever was put there meanwhile.
int ExamineOpened(int fd, bool for_writing) {
  struct stat st;
  if (Retrying([&] { return fstat(fd, &st); }) != 0) return ErrorNumberFor(errno, IoKind::Open);
  if (!(for_writing ? TakesResult(st) : S_ISREG(st.st_mode))) return kErrNotRegular;
  return 0;
}

int EmptyOpened(int fd) {
  if (Retrying([&] { return ftruncate(fd, 0); }) != 0) return ErrorNumberFor(errno, IoKind::Write);
  return 0;
}

// Releases the descriptor. EINTR counts as done: the descriptor is released
// all the same, and a second close could release one opened meanwhile.
int CloseDescriptor(int fd) { return close(fd) == 0 || errno == EINTR ? 0 : errno; }

// The source open, with the flags given beyond the usual ones.
int OpenSourceWith(const char* name, int extra_flags, FileHandle& file) {
  file = kNoFile;
  int fd = OpenRetrying(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC | extra_flags);
  // The owner alone may open without moving the access time.
  if (fd < 0 && errno == EPERM && extra_flags != 0) {
    fd = OpenRetrying(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  }
  if (fd < 0) {
    // Some entries that are not regular files cannot even be opened (a
    // socket gives ENXIO): they fail as every such entry does.
    int open_errno = errno;
    struct stat st;
    if (StatRetrying(name, st) == 0 && !S_ISREG(st.st_mode)) return kErrNotRegular;
    return ErrorNumberFor(open_errno, IoKind::Open);
  }
  int error = ExamineOpened(fd, false);
  if (error != 0) {
    (void)CloseDescriptor(fd);
    return error;
  }
  file = fd;
  return 0;
}

}  // namespace

int OpenSourceFile(const char* name, FileHandle& file) { return OpenSourceWith(name, 0, file); }

namespace host {

int OpenSourceQuietly(const std::string& path, FileHandle& file) {
#ifdef O_NOATIME
  return OpenSourceWith(path.c_str(), O_NOATIME, file);
#else
  return OpenSourceWith(path.c_str(), 0, file);
#endif
}

int Rewind(FileHandle file) {
  if (lseek(static_cast<int>(file), 0, SEEK_SET) < 0) return ErrorNumberFor(errno, IoKind::Read);
  return 0;
}

}  // namespace host

int ReadBlock(FileHandle file, char* buf, std::size_t n, std::size_t& got) {
  ssize_t r = Retrying([&] { return read(static_cast<int>(file), buf, n); });
  if (r < 0) {
    got = 0;
    return ErrorNumberFor(errno, IoKind::Read);
  }
  got = static_cast<std::size_t>(r);
  return 0;
}

int CreateResultFile(const char* name, FileHandle& file) {
  file = kNoFile;
  int fd = -1;
  bool created = false;  // a file this create made has nothing to empty
  struct stat st;
  if (StatRetrying(name, st) == 0) {
    // An existing entry: only a file that takes the result is opened, and
    // it is emptied only after the descriptor has been examined.
    if (!TakesResult(st)) return kErrNotRegular;
    fd = OpenRetrying(name, O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  } else if (errno == ENOENT) {
    // No file there, or a symbolic link to nothing: O_EXCL creates a new
    // file and refuses to create one where a dangling link points.
    fd = OpenRetrying(name, O_WRONLY | O_CREAT | O_EXCL | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EEXIST) return kErrNotRegular;
    created = fd >= 0;
  } else {
    return ErrorNumberFor(errno, IoKind::Open);
  }
  if (fd < 0) return ErrorNumberFor(errno, IoKind::Open);

  int error = ExamineOpened(fd, true);
  if (error == 0 && !created) error = EmptyOpened(fd);
  if (error != 0) {
    (void)CloseDescriptor(fd);
    // A file this create made and cannot use is not left behind empty.
    if (created) (void)Retrying([&] { return unlink(name); });
    return error;
  }
  file = fd;
  return 0;
}

int WriteBlock(FileHandle file, const char* buf, std::size_t n) {
  ssize_t w = Retrying([&] { return write(static_cast<int>(file), buf, n); });
  // The usual answer first, in one test: every byte stored (a failure, -1,
  // is no count of bytes).
  if (static_cast<std::size_t>(w) == n) return 0;
  if (w < 0) return ErrorNumberFor(errno, IoKind::Write);
  return StoredCountError(n, static_cast<std::size_t>(w));
}

void CloseFile(FileHandle file) {
  if (file != kNoFile) (void)CloseDescriptor(static_cast<int>(file));
}

int CloseResultFile(FileHandle file) {
  // A file system that defers its writes reports a lost one here.
  switch (CloseDescriptor(static_cast<int>(file))) {
    case EIO:
      return ErrorNumberFor(EIO, IoKind::Write);
    case ENOSPC:
    case EDQUOT:
      return kErrShortWrite;
    default:
      return 0;
  }
}

void DiscardResultFile(FileHandle file, const char* name) {
  // Emptied through the descriptor first: where the name is a link written
  // through, or the file has other names, no partial content stays there.
  (void)EmptyOpened(static_cast<int>(file));
  (void)CloseDescriptor(static_cast<int>(file));
  (void)Retrying([&] { return unlink(name); });
}

}  // namespace durvek
