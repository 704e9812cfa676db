#include "platform/batch/tree.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "platform/errors.h"
#include "platform/posix/entries.h"
#include "platform/posix/retry.h"

namespace durvek::host {
namespace {

// The entry as the walk takes it: whether it is a directory itself (not a
// link to one), by the entry's type where the listing gives it, else by the
// entry examined. An examination that fails leaves its kind unknown, with
// the error number: taken for a file, a directory would be skipped without
// a word.
Entry Classified(const std::string& dir, const ListedEntry& e) {
  std::string name = e.name;
  if (e.type != DT_UNKNOWN) return {name, e.type == DT_DIR, 0, e.type == DT_REG};
  struct stat st;
  std::string path = dir + "/" + name;
  if (Retrying([&] { return lstat(path.c_str(), &st); }) != 0) {
    return {name, false, ErrorNumberFor(errno, IoKind::Read)};
  }
  return {name, S_ISDIR(st.st_mode), 0, S_ISREG(st.st_mode)};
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
  // The entries come as durvek's own search reads them: a listing that
  // cannot be read to its end (a directory removed while it is read gives
  // ENOENT) fails with what was listed until then, never reads as complete.
  EntryReader reader;
  alignas(8) char buf[kEntryBufferSize];
  int start_errno = StartEntries(reader, fd, buf, sizeof buf);
  if (start_errno != 0) return ErrorNumberFor(start_errno, IoKind::Read);
  for (;;) {
    ListedEntry e;
    int got = NextEntry(reader, e);
    if (got == kEntriesEnded) return 0;
    if (got != kEntryListed) return ErrorNumberFor(got, IoKind::Read);
    std::string_view name = e.name;
    if (name == "." || name == "..") continue;
    entries.push_back(Classified(path, e));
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

bool IsDanglingLink(const std::string& path) {
  struct stat st;
  if (Retrying([&] { return lstat(path.c_str(), &st); }) != 0 || !S_ISLNK(st.st_mode)) return false;
  return Retrying([&] { return stat(path.c_str(), &st); }) != 0 && errno == ENOENT;
}

int IdentifyFile(const std::string& path, FileIdentity& identity) {
  struct stat st;
  if (Retrying([&] { return stat(path.c_str(), &st); }) != 0) {
    return ErrorNumberFor(errno, IoKind::Open);
  }
  identity = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  return 0;
}

bool IdentifyStandardOutput(FileIdentity& identity) {
  struct stat st;
  if (Retrying([&] { return fstat(STDOUT_FILENO, &st); }) != 0 || !S_ISREG(st.st_mode)) {
    return false;
  }
  identity = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  return true;
}

std::string ComparedName(const std::string& name) { return name; }

int StampOf(const std::string& path, FileStamp& stamp) {
  struct stat st;
  if (Retrying([&] { return stat(path.c_str(), &st); }) != 0) {
    return ErrorNumberFor(errno, IoKind::Open);
  }
  stamp = {static_cast<std::uint64_t>(st.st_size),
           static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
  return 0;
}

namespace {

char SwappedCase(char c) {
  if (c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
  if (c >= 'A' && c <= 'Z') return static_cast<char>(c - 'A' + 'a');
  return c;
}

// Whether name, looked up in dir with the case of its letters swapped,
// finds the same file; false for a name without ASCII letters.
bool FoundInOtherCase(const std::string& dir, const std::string& name, bool& folds) {
  std::string other = name;
  for (char& c : other) c = SwappedCase(c);
  if (other == name) return false;
  struct stat a;
  struct stat b;
  if (Retrying([&] { return lstat((dir + "/" + name).c_str(), &a); }) != 0) return false;
  if (Retrying([&] { return lstat((dir + "/" + other).c_str(), &b); }) != 0) {
    if (errno != ENOENT) return false;
    folds = false;
    return true;
  }
  folds = a.st_dev == b.st_dev && a.st_ino == b.st_ino;
  return true;
}

}  // namespace

bool NamesFoldCase(const std::string& dir, bool may_write) {
  std::vector<Entry> entries;
  int unrepresentable = 0;
  (void)ListDirectory(dir, entries, unrepresentable);
  bool folds = true;
  for (const Entry& e : entries) {
    if (FoundInOtherCase(dir, e.name, folds)) return folds;
  }
  if (!may_write) return true;
  std::string probe = ".durvek-batch-case-probe." + std::to_string(getpid()) + ".tmp";
  std::string path = dir + "/" + probe;
  int fd =
      Retrying([&] { return open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600); });
  if (fd < 0) return true;
  close(fd);
  bool told = FoundInOtherCase(dir, probe, folds);
  (void)unlink(path.c_str());
  return !told || folds;
}

}  // namespace durvek::host
