/*
 * Runs the built tools as child processes inside throwaway directories and collects what they
 * printed and how they ended. A caller fills a TempDir and starts a run through RunDurvek or
 * RunBatch; both end in RunCommand, which forks, sets up the child's directory and descriptors,
 * executes the tool and waits. When DURVEK_TOOL_HOST is set, RunDurvek and the directory listing
 * go through that host command instead.
 */
#include "support/harness.h"

#include <dirent.h>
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

#ifndef DURVEK_BATCH_BINARY
#error "DURVEK_BATCH_BINARY must name the built durvek-batch"
#endif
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
    // The iterator enters a directory only after this body, so the new mode already applies to the
    // descent. Links are left out because chmod would follow them to a target that may lie outside
    // the tree.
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
  // An empty file sets only the fail state of s, and the result is still an empty string.
  s << f.rdbuf();
  return s.str();
}

bool TempDir::Exists(const std::string& name) const {
  struct stat st;
  // lstat does not follow links, so a dangling one counts as existing.
  return lstat((*this / name).c_str(), &st) == 0;
}

InDirectory::InDirectory(const TempDir& dir) : saved_(open(".", O_RDONLY | O_DIRECTORY)) {
  if (saved_ < 0 || chdir(dir.path().c_str()) != 0) throw std::runtime_error("cannot enter " + dir.path());
}

InDirectory::~InDirectory() {
  // A destructor cannot report this by throwing, and going on in the wrong directory would upset
  // whatever runs next.
  if (fchdir(saved_) != 0) std::abort();
  close(saved_);
}

// The tool under test: the one this build made, or the one named by
// DURVEK_TOOL_UNDER_TEST. DURVEK_TOOL_HOST, where set, is the command (words
// one blank apart) that reaches a tool of another host: durvek.exe of the
// Windows build through tests/windows/tool_host.cpp under Wine.
static std::vector<std::string> Words(const char* text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

static const char* Setting(const char* name) {
  const char* v = std::getenv(name);
  return (v == nullptr || *v == '\0') ? nullptr : v;
}

static std::vector<std::string> ToolCommand(const std::vector<std::string>& args) {
  const char* tool = Setting("DURVEK_TOOL_UNDER_TEST");
  const char* host = Setting("DURVEK_TOOL_HOST");
  std::vector<std::string> argv{tool != nullptr ? tool : DURVEK_BINARY};
  if (host == nullptr) {
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
  }
  // The argument text as this host joins it, handed over whole.
  std::string text;
  for (std::size_t i = 0; i < args.size(); ++i) text += (i > 0 ? " " : "") + args[i];
  std::vector<std::string> command = Words(host);
  command.push_back("run");
  command.push_back(argv[0]);
  static const char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  // Hex keeps blanks and quotes from being split or reinterpreted on the way: the arguments a and
  // b are joined to "a b" and sent as 612062.
  for (unsigned char c : text) hex += {kDigits[c >> 4], kDigits[c & 15]};
  command.push_back(hex);
  return command;
}

// Runs argv_store in dir and waits for it.
static RunResult RunCommand(const TempDir& dir, std::vector<std::string> argv_store,
                            const RunOptions& options) {
  int pipe_fds[2] = {-1, -1};
  const bool piped = options.stdout_to == Stdout::Pipe || options.stdout_to == Stdout::ReaderGone;
  if (piped && pipe(pipe_fds) != 0) throw std::runtime_error("pipe failed");
  // Closed before the fork, so neither process holds a read end and the child's writes meet a
  // broken pipe.
  if (options.stdout_to == Stdout::ReaderGone) {
    close(pipe_fds[0]);
    pipe_fds[0] = -1;
  }
  std::string out_path = dir / options.stdout_file;

  // The pointers lead into argv_store, which must not change from here to execv.
  std::vector<char*> argv;
  for (auto& a : argv_store) argv.push_back(a.data());
  argv.push_back(nullptr);

  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // _exit rather than exit keeps the child from flushing stdio buffers copied from the parent or
    // running its exit handlers. The codes 120, 121 and 122 tell a failed chdir, output file and
    // exec apart.
    if (chdir(dir.path().c_str()) != 0) _exit(120);
    int devnull = open("/dev/null", O_RDONLY);
    if (devnull >= 0) {
      dup2(devnull, 0);
      close(devnull);
    }
    if (piped) {
      dup2(pipe_fds[1], 1);
      if (pipe_fds[0] >= 0) close(pipe_fds[0]);
      close(pipe_fds[1]);
    } else if (options.stdout_to == Stdout::Closed) {
      close(1);
    } else {
      int fd = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd < 0) _exit(121);
      dup2(fd, 1);
      close(fd);
    }
    // Comes last before the exec, so that a filter installed here does not act on the setup above
    // and descriptor 1 is already final.
    if (options.in_child) options.in_child();
    // The directory has changed by now and PATH is not searched, so a relative tool name is looked
    // up in dir.
    execv(argv[0], argv.data());
    _exit(122);
  }

  RunResult result;
  // While the parent held a write end, the read loop below would never see the end of file.
  if (piped) close(pipe_fds[1]);
  if (options.stdout_to == Stdout::Pipe) {
    char buf[4096];
    ssize_t n;
    // Drained before waitpid: a child that fills the pipe would block for good if the parent
    // waited first.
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

RunResult RunDurvek(const TempDir& dir, const std::vector<std::string>& args,
                    const RunOptions& options) {
  return RunCommand(dir, ToolCommand(args), options);
}

const char* BatchBinary() { return DURVEK_BATCH_BINARY; }

RunResult RunBatch(const TempDir& dir, const std::vector<std::string>& args,
                   const RunOptions& options) {
  // The batch tool is the built one, whatever DURVEK_TOOL_UNDER_TEST and DURVEK_TOOL_HOST say.
  std::vector<std::string> argv{DURVEK_BATCH_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunCommand(dir, argv, options);
}

std::vector<std::string> EntriesInHostOrder(const TempDir& dir) {
  std::vector<std::string> names;
  if (const char* host = Setting("DURVEK_TOOL_HOST")) {
    // The other host lists them itself, one name a line.
    std::vector<std::string> command = Words(host);
    command.push_back("list");
    RunResult listing = RunCommand(dir, command, {});
    // A listing that failed must not pass for an empty directory.
    if (listing.exit_code != 0 || listing.signal != 0)
      throw std::runtime_error("cannot list " + dir.path() + " on the other host: exit code " +
                               std::to_string(listing.exit_code));
    std::istringstream in(listing.output);
    for (std::string name; std::getline(in, name);) names.push_back(name);
    return names;
  }
  DIR* d = opendir(dir.path().c_str());
  if (d == nullptr) throw std::runtime_error("cannot list " + dir.path());
  // Names stay in the order readdir gives them; sorting them would lose the host's order.
  while (struct dirent* e = readdir(d)) {
    std::string n = e->d_name;
    if (n != "." && n != "..") names.push_back(n);
  }
  closedir(d);
  return names;
}

}  // namespace durvek::testing
