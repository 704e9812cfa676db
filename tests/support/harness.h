// Running the built durvek as a process in a fresh temporary directory, with
// the files of a test, and reading back what it wrote.
#ifndef DURVEK_TESTS_SUPPORT_HARNESS_H
#define DURVEK_TESTS_SUPPORT_HARNESS_H

#include <functional>
#include <string>
#include <vector>

namespace durvek::testing {

// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

  void Write(const std::string& name, const std::string& bytes) const;
  std::string Read(const std::string& name) const;
  bool Exists(const std::string& name) const;

 private:
  std::string path_;
};

// A file's bytes by its path, or "" where it cannot be read.
std::string ReadAll(const std::string& path);
// Writes bytes to the file at path, making its directories as needed.
void WriteAll(const std::string& path, const std::string& bytes);

// Makes dir the working directory for as long as the object lives, for unit
// tests of code that opens files by bare name, as the tool does.
class InDirectory {
 public:
  explicit InDirectory(const TempDir& dir);
  ~InDirectory();
  InDirectory(const InDirectory&) = delete;
  InDirectory& operator=(const InDirectory&) = delete;

 private:
  int saved_;
};

// Where the child's standard output goes.
enum class Stdout {
  Pipe,        // read back by the harness
  File,        // a regular file in the directory, read back after the run
  Closed,      // none: descriptor 1 closed on POSIX, no handle on Windows
  ReaderGone,  // a pipe whose reading end is closed before the tool starts
};

struct RunResult {
  int exit_code = -1;  // the exit status, or -1 when a signal ended it
  int signal = 0;      // the signal that ended it, if one did
  std::string output;  // what it wrote to standard output
};

struct RunOptions {
  Stdout stdout_to = Stdout::Pipe;
  std::string stdout_file = ".stdout";  // with Stdout::File, in the directory
  // Runs in the child between fork and exec (set limits, signals, fds).
  std::function<void()> in_child;
};

// Runs the built durvek with args in dir and waits for it.
RunResult RunDurvek(const TempDir& dir, const std::vector<std::string>& args,
                    const RunOptions& options = {});

// The built durvek-batch.
const char* BatchBinary();

// Runs the built durvek-batch with args in dir and waits for it.
RunResult RunBatch(const TempDir& dir, const std::vector<std::string>& args,
                   const RunOptions& options = {});

// The names in dir (without "." and "..") in the order in which the host of
// the tool under test yields them to its directory search.
std::vector<std::string> EntriesInHostOrder(const TempDir& dir);

// Bytes written as hexadecimal pairs, for readable failure messages.
std::string Hex(const std::string& bytes);

}  // namespace durvek::testing

#endif
