// The I/O floor of a batch: what no converter of a tree can leave out, and
// nothing else, so that the time of durvek-batch can be set against it.
//
//   durvek_batch_floor JOBS PATH...
//
// Lists every "*.SI1" name under the paths (directories searched to every
// depth, symbolic links not followed), then on JOBS threads, each taking the
// next source as it is free: opens the source, examines it for its size,
// reads it whole, closes it; creates a temporary file beside it
// (".NAME.PID-N.tmp", as the batch names one), writes a file of the
// source's size from the bytes read, closes it and renames it over the
// result's name (the source's with its last character 'G'). The bytes
// written are not converted, only as many. Exit code 0 when every source
// went through, else 1.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "floor_names.h"

namespace {

// NOLINTNEXTLINE(misc-no-recursion): the recursion follows the tree.
void List(const std::string& dir, std::vector<std::string>& found) {
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return;
  while (struct dirent* e = readdir(d)) {
    if (e->d_name[0] == '.' && (e->d_name[1] == '\0' || std::strcmp(e->d_name, "..") == 0))
      continue;
    std::string path = dir + "/" + e->d_name;
    unsigned char type = e->d_type;
    if (type == DT_UNKNOWN) {
      struct stat st;
      if (lstat(path.c_str(), &st) != 0) continue;
      type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
    }
    if (type == DT_DIR) {
      List(path, found);
    } else if (IsSourceName(e->d_name)) {
      found.push_back(std::move(path));
    }
  }
  closedir(d);
}

struct Work {
  std::vector<std::string> sources;
  std::atomic<std::size_t> next{0};
  std::atomic<unsigned long> temporaries{0};
  std::atomic<bool> failed{false};
};

bool Through(const std::string& source, std::vector<char>& buffer, Work& work) {
  int fd = open(source.c_str(), O_RDONLY | O_NONBLOCK | O_NOATIME | O_CLOEXEC);
  if (fd < 0) fd = open(source.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  if (fstat(fd, &st) != 0) return false;
  auto size = static_cast<std::size_t>(st.st_size);
  if (buffer.size() < size + 1) buffer.resize(size + 1);
  std::size_t got = 0;
  for (;;) {
    ssize_t n = read(fd, buffer.data() + got, buffer.size() - got);
    if (n < 0) return false;
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
    if (got == buffer.size()) buffer.resize(2 * buffer.size());
  }
  close(fd);

  std::string result = source;
  result.back() = 'G';
  std::size_t slash = result.rfind('/');
  std::string dir = slash == std::string::npos ? "." : result.substr(0, slash);
  std::string name = slash == std::string::npos ? result : result.substr(slash + 1);
  std::string temporary = dir + "/." + name + "." + std::to_string(getpid()) + "-" +
                          std::to_string(++work.temporaries) + ".tmp";
  int out = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (out < 0) return false;
  bool ok = write(out, buffer.data(), got) == static_cast<ssize_t>(got);
  ok = close(out) == 0 && ok;
  if (ok) ok = rename(temporary.c_str(), result.c_str()) == 0;
  if (!ok) unlink(temporary.c_str());
  return ok;
}

void Worker(Work& work) {
  std::vector<char> buffer;
  for (;;) {
    std::size_t i = work.next.fetch_add(1);
    if (i >= work.sources.size()) return;
    if (!Through(work.sources[i], buffer, work)) work.failed = true;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || std::atoi(argv[1]) < 1) {
    std::fprintf(stderr, "usage: %s JOBS PATH...\n", argv[0]);
    return 2;
  }
  auto jobs = static_cast<std::size_t>(std::atoi(argv[1]));
  Work work;
  for (int i = 2; i < argc; ++i) List(argv[i], work.sources);
  if (jobs > work.sources.size()) jobs = work.sources.empty() ? 1 : work.sources.size();
  std::vector<std::thread> threads;
  for (std::size_t j = 1; j < jobs; ++j) threads.emplace_back(Worker, std::ref(work));
  Worker(work);  // this thread is one of the jobs
  for (std::thread& t : threads) t.join();
  return work.failed ? 1 : 0;
}
