#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/errors.h"

namespace durvek {
namespace {

bool HasNoWriteBit(const struct stat& st) { return (st.st_mode & 0222) == 0; }

// After the open: what the descriptor leads to must be a regular file (and,
// for a result, one with a write bit), whatever was put there meanwhile.
int ExamineOpened(int fd, bool for_writing) {
  struct stat st;
  if (fstat(fd, &st) != 0) return ErrorNumberFor(errno, IoKind::Open);
  if (!S_ISREG(st.st_mode)) return kErrNotRegular;
  if (for_writing && HasNoWriteBit(st)) return kErrNotRegular;
  return 0;
}

}  // namespace

int OpenSourceFile(const char* name, FileHandle& file) {
  file = kNoFile;
  int fd = open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    // Some entries that are not regular files cannot even be opened (a
    // socket gives ENXIO): they fail as every such entry does.
    int open_errno = errno;
    struct stat st;
    if (stat(name, &st) == 0 && !S_ISREG(st.st_mode)) return kErrNotRegular;
    return ErrorNumberFor(open_errno, IoKind::Open);
  }
  int error = ExamineOpened(fd, false);
  if (error != 0) {
    close(fd);
    return error;
  }
  file = fd;
  return 0;
}

int ReadBlock(FileHandle file, char* buf, std::size_t n, std::size_t& got) {
  ssize_t r;
  do {
    r = read(static_cast<int>(file), buf, n);
  } while (r < 0 && errno == EINTR);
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
  bool existing = false;  // only a file that was there has anything to empty
  struct stat st;
  if (stat(name, &st) == 0) {
    // An existing entry: only a regular file with a write bit is opened,
    // and it is emptied only after the descriptor has been examined.
    if (!S_ISREG(st.st_mode) || HasNoWriteBit(st)) return kErrNotRegular;
    fd = open(name, O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    existing = true;
  } else if (errno == ENOENT) {
    // No file there, or a symbolic link to nothing: O_EXCL creates a new
    // file and refuses to create one where a dangling link points.
    fd = open(name, O_WRONLY | O_CREAT | O_EXCL | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EEXIST) return kErrNotRegular;
  } else {
    return ErrorNumberFor(errno, IoKind::Open);
  }
  if (fd < 0) return ErrorNumberFor(errno, IoKind::Open);

  int error = ExamineOpened(fd, true);
  if (error == 0 && existing && ftruncate(fd, 0) != 0)
    error = ErrorNumberFor(errno, IoKind::Write);
  if (error != 0) {
    close(fd);
    return error;
  }
  file = fd;
  return 0;
}

int WriteBlock(FileHandle file, const char* buf, std::size_t n) {
  ssize_t w;
  do {
    w = write(static_cast<int>(file), buf, n);
  } while (w < 0 && errno == EINTR);
  if (w < 0) return ErrorNumberFor(errno, IoKind::Write);
  if (static_cast<std::size_t>(w) < n) return kErrShortWrite;
  return 0;
}

void CloseFile(FileHandle file) {
  if (file != kNoFile) close(static_cast<int>(file));
}

void RemoveFile(const char* name) { unlink(name); }

}  // namespace durvek
