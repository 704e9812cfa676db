#include "platform/tree.h"

#include <dirent.h>
#include <sched.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "platform/errors.h"
#include "platform/posix/retry.h"

namespace durvek::host {
namespace {

// Whether the entry is a directory itself (not a link to one); the entry's
// type where the directory stream gives it, else the entry examined.
bool IsRealDirectory(const std::string& dir, const struct dirent& e) {
  if (e.d_type != DT_UNKNOWN) return e.d_type == DT_DIR;
  struct stat st;
  std::string path = dir + "/" + e.d_name;
  if (Retrying([&] { return lstat(path.c_str(), &st); }) != 0) return false;
  return S_ISDIR(st.st_mode);
}

}  // namespace

int ListDirectory(const std::string& path, std::vector<Entry>& entries, int& unrepresentable) {
  entries.clear();
  unrepresentable = 0;  // every name is bytes here, and taken as it is
  // Listed without moving the directory's access time where that is allowed
  // (its owner), so that --check changes no time stamp either.
  int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#ifdef O_NOATIME
  int fd = Retrying([&] { return open(path.c_str(), flags | O_NOATIME); });
  if (fd < 0 && errno == EPERM) fd = Retrying([&] { return open(path.c_str(), flags); });
#else
  int fd = Retrying([&] { return open(path.c_str(), flags); });
#endif
  if (fd < 0) return ErrorNumberFor(errno, IoKind::Read);
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    int error = ErrorNumberFor(errno, IoKind::Read);
    close(fd);
    return error;
  }
  for (;;) {
    struct dirent* e = RetryingWithErrnoCleared([&] { return readdir(dir); });
    if (e == nullptr) {
      int read_errno = errno;
      closedir(dir);
      return read_errno == 0 ? 0 : ErrorNumberFor(read_errno, IoKind::Read);
    }
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    entries.push_back({name, IsRealDirectory(path, *e)});
  }
}

int IsDirectoryPath(const std::string& path, bool& is_directory) {
  struct stat st;
  if (Retrying([&] { return stat(path.c_str(), &st); }) != 0) {
    return ErrorNumberFor(errno, IoKind::Open);
  }
  is_directory = S_ISDIR(st.st_mode);
  return 0;
}

int IdentifyFile(const std::string& path, FileIdentity& identity) {
  struct stat st;
  if (Retrying([&] { return stat(path.c_str(), &st); }) != 0) {
    return ErrorNumberFor(errno, IoKind::Open);
  }
  identity = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  return 0;
}

unsigned ProcessorCount() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    int n = CPU_COUNT(&set);
    if (n > 0) return static_cast<unsigned>(n);
  }
  unsigned n = std::thread::hardware_concurrency();
  return n > 0 ? n : 1;
}

}  // namespace durvek::host
