#include "support/harness.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#ifndef DURVEK_BINARY
#error "DURVEK_BINARY must name the built executable"
#endif

namespace durvek::testing {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "durvek-test-XXXXXX").string();
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (mkdtemp(buf.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = buf.data();
}

TempDir::~TempDir() {
  std::error_code ec;
  // Give back write permission first so that read-only entries can go.
  for (auto& e : std::filesystem::recursive_directory_iterator(path_, ec)) {
    if (e.is_directory(ec) && !e.is_symlink(ec)) chmod(e.path().c_str(), 0755);
  }
  std::filesystem::remove_all(path_, ec);
}

void TempDir::Write(const std::string& name, const std::string& bytes) const {
  std::ofstream f(*this / name, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!f) throw std::runtime_error("cannot write " + name);
}

std::string TempDir::Read(const std::string& name) const {
  std::ifstream f(*this / name, std::ios::binary);
  if (!f) throw std::runtime_error("cannot read " + name);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

bool TempDir::Exists(const std::string& name) const {
  struct stat st;
  return lstat((*this / name).c_str(), &st) == 0;
}

InDirectory::InDirectory(const TempDir& dir) : saved_(open(".", O_RDONLY | O_DIRECTORY)) {
  if (saved_ < 0 || chdir(dir.path().c_str()) != 0) throw std::runtime_error("cannot enter " + dir.path());
}

InDirectory::~InDirectory() {
  if (fchdir(saved_) != 0) std::abort();
  close(saved_);
}

RunResult RunDurvek(const TempDir& dir, const std::vector<std::string>& args,
                    const RunOptions& options) {
  int pipe_fds[2] = {-1, -1};
  if (options.stdout_to == Stdout::Pipe && pipe(pipe_fds) != 0)
    throw std::runtime_error("pipe failed");
  std::string out_path = dir / options.stdout_file;

  std::vector<std::string> argv_store;
  argv_store.push_back(DURVEK_BINARY);
  argv_store.insert(argv_store.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argv_store) argv.push_back(a.data());
  argv.push_back(nullptr);

  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    if (chdir(dir.path().c_str()) != 0) _exit(120);
    int devnull = open("/dev/null", O_RDONLY);
    if (devnull >= 0) {
      dup2(devnull, 0);
      close(devnull);
    }
    if (options.stdout_to == Stdout::Pipe) {
      dup2(pipe_fds[1], 1);
      close(pipe_fds[0]);
      close(pipe_fds[1]);
    } else {
      int fd = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd < 0) _exit(121);
      dup2(fd, 1);
      close(fd);
    }
    if (options.in_child) options.in_child();
    execv(argv[0], argv.data());
    _exit(122);
  }

  RunResult result;
  if (options.stdout_to == Stdout::Pipe) {
    close(pipe_fds[1]);
    char buf[4096];
    ssize_t n;
    while ((n = read(pipe_fds[0], buf, sizeof buf)) > 0)
      result.output.append(buf, static_cast<std::size_t>(n));
    close(pipe_fds[0]);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  if (options.stdout_to == Stdout::File) result.output = dir.Read(options.stdout_file);
  return result;
}

std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string s;
  for (unsigned char c : bytes) {
    if (!s.empty()) s += ' ';
    s += kDigits[c >> 4];
    s += kDigits[c & 15];
  }
  return s;
}

}  // namespace durvek::testing
