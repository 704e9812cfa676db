#include "platform/batch/replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <ctime>

#include "platform/batch/paths.h"
#include "platform/errors.h"
#include "platform/posix/retry.h"

namespace durvek::host {
namespace {

std::atomic<unsigned> g_temporary_count{0};

int OpenError() { return ErrorNumberFor(errno, IoKind::Open); }

// ".NAME.PID-N.tmp" beside the result: hidden, never taken for a source or
// a result, and naming what it will become for anyone who finds one left
// by a power cut. A name too long for that takes ".durvek-batch.PID-N.tmp".
std::string TemporaryName(const std::string& target) {
  std::string tail = "." + std::to_string(getpid()) + "-" +
                     std::to_string(g_temporary_count.fetch_add(1)) + ".tmp";
  std::string name = LastPart(target);
  std::string part = name.size() + tail.size() + 1 <= NAME_MAX ? name : "durvek-batch";
  return DirectoryOf(target) + "/." + part + tail;
}

bool HasNoWriteBit(const struct stat& st) { return (st.st_mode & 0222) == 0; }

// What an existing file hands on to the one that replaces it.
void KeepOf(const struct stat& st, ResultTarget& result) {
  result.keep_mode = static_cast<int>(st.st_mode & 07777);
  result.keep_owner = st.st_uid;
  result.keep_group = st.st_gid;
}

// The old file's owner and group on the new one, or its group alone, where
// the process may give them; where it may not, the new file keeps the
// process's.
void KeepOwnerAndGroup(int fd, const ResultTarget& result) {
  auto owner = static_cast<uid_t>(result.keep_owner);
  auto group = static_cast<gid_t>(result.keep_group);
  if (Retrying([&] { return fchown(fd, owner, group); }) == 0) return;
  (void)Retrying([&] { return fchown(fd, static_cast<uid_t>(-1), group); });
}

// The entry st describes refuses the result: kErrNotRegular with the
// reason, or 0.
int Refused(const struct stat& st, ResultTarget& result) {
  if (S_ISDIR(st.st_mode)) {
    result.refusal = Refusal::Directory;
  } else if (!S_ISREG(st.st_mode)) {
    result.refusal = Refusal::NotAFile;
  } else if (HasNoWriteBit(st)) {
    result.refusal = Refusal::ReadOnly;
  } else {
    return 0;
  }
  return kErrNotRegular;
}

}  // namespace

int ExamineResult(const std::string& path, ResultTarget& result) {
  result = {};
  result.target = path;
  struct stat st;
  if (Retrying([&] { return lstat(path.c_str(), &st); }) != 0) {
    return errno == ENOENT ? 0 : OpenError();
  }
  if (S_ISLNK(st.st_mode)) {
    // A link written through: a dangling one is refused, as the converter
    // refuses to create a file where it points.
    result.through_link = true;
    if (Retrying([&] { return stat(path.c_str(), &st); }) != 0) {
      if (errno != ENOENT) return OpenError();
      result.refusal = Refusal::DanglingLink;
      return kErrNotRegular;
    }
    if (int refused = Refused(st, result); refused != 0) return refused;
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved) == nullptr) return OpenError();
    result.target = resolved;
    KeepOf(st, result);
    return 0;
  }
  if (int refused = Refused(st, result); refused != 0) return refused;
  KeepOf(st, result);
  return 0;
}

int CreateTemporaryBeside(const ResultTarget& result, std::string& temporary, FileHandle& file) {
  file = kNoFile;
  for (int attempt = 0;; ++attempt) {
    temporary = TemporaryName(result.target);
    int fd = Retrying(
        [&] { return open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666); });
    if (fd < 0 && errno == EEXIST && attempt < 16) continue;
    if (fd < 0) return OpenError();
    // What the new file already has is not set again: a change of a file's
    // owner or mode is written to the file system's journal, a look at
    // them is not, and for a replaced result they are nearly always the
    // same. Where the look fails, both are set.
    struct stat made {};
    bool looked = result.keep_owner >= 0 && Retrying([&] { return fstat(fd, &made); }) == 0;
    // The owner first: a change of owner clears the set-ID bits of the mode.
    if (result.keep_owner >= 0 &&
        !(looked && made.st_uid == static_cast<uid_t>(result.keep_owner) &&
          made.st_gid == static_cast<gid_t>(result.keep_group))) {
      KeepOwnerAndGroup(fd, result);
      looked = false;
    }
    if (result.keep_mode >= 0 &&
        !(looked && (made.st_mode & 07777) == static_cast<mode_t>(result.keep_mode)) &&
        Retrying([&] { return fchmod(fd, static_cast<mode_t>(result.keep_mode)); }) != 0) {
      int error = OpenError();
      close(fd);
      RemoveName(temporary);
      return error;
    }
    file = fd;
    return 0;
  }
}

int WritePart(FileHandle file, const char* buf, std::size_t n, std::size_t& written) {
  ssize_t w = Retrying([&] { return write(static_cast<int>(file), buf, n); });
  written = w < 0 ? 0 : static_cast<std::size_t>(w);
  return w < 0 ? ErrorNumberFor(errno, IoKind::Write) : 0;
}

std::size_t FirstLockedByte(const std::string&, std::size_t length) { return length; }

int SyncFile(FileHandle file) {
  if (Retrying([&] { return fsync(static_cast<int>(file)); }) != 0) {
    return ErrorNumberFor(errno, IoKind::Write);
  }
  return 0;
}

int SyncDirectoryOf(const std::string& path) {
  std::string dir = DirectoryOf(path);
  int fd = Retrying([&] { return open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
  if (fd < 0) return OpenError();
  int error = Retrying([&] { return fsync(fd); }) != 0 ? ErrorNumberFor(errno, IoKind::Write) : 0;
  close(fd);
  return error;
}

int ReplaceWith(const std::string& temporary, const std::string& target) {
  if (Retrying([&] { return rename(temporary.c_str(), target.c_str()); }) != 0) {
    return ErrorNumberFor(errno, IoKind::Write);
  }
  return 0;
}

int MakeDirectory(const std::string& path) {
  if (Retrying([&] { return mkdir(path.c_str(), 0777); }) == 0) return 0;
  int error = errno;
  struct stat st;
  if (error == EEXIST && Retrying([&] { return stat(path.c_str(), &st); }) == 0) {
    return S_ISDIR(st.st_mode) ? 0 : kErrNotRegular;
  }
  if (error == ENOENT) return kErrPathNotFound;
  return ErrorNumberFor(error, IoKind::Open);
}

void RemoveName(const std::string& path) {
  (void)Retrying([&] { return unlink(path.c_str()); });
}

FileTime CurrentFileTime() {
  struct timespec now {};
  (void)clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<FileTime>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

LeftoverFate ClearLeftover(const std::string& path, std::int64_t pid, FileTime started, bool remove,
                           int& error) {
  error = 0;
  struct stat st;
  if (Retrying([&] { return lstat(path.c_str(), &st); }) != 0) {
    if (errno == ENOENT) return LeftoverFate::Gone;
    error = OpenError();
    return LeftoverFate::Failed;
  }
  if (!S_ISREG(st.st_mode)) return LeftoverFate::NotAFile;
  FileTime written = static_cast<FileTime>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  if (written >= started) return LeftoverFate::NotOlder;
  // Only "no such process" tells that none runs: a process of another user
  // answers EPERM, and is running.
  if (pid > INT_MAX || kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) {
    return LeftoverFate::ProcessAlive;
  }
  if (!remove) return LeftoverFate::WouldRemove;
  if (Retrying([&] { return unlink(path.c_str()); }) != 0) {
    if (errno == ENOENT) return LeftoverFate::Gone;
    error = ErrorNumberFor(errno, IoKind::Write);
    return LeftoverFate::Failed;
  }
  return LeftoverFate::Removed;
}

}  // namespace durvek::host
