// Real faults for the tool's end-to-end runs: seccomp programs that make
// writes or reads fail, a fanotify gate that holds an open while the file
// handle limit drops (prlimit), special entries, and ways to look at what a
// run left. Linux only, as the tests that use them are.
#ifndef DURVEK_TESTS_SUPPORT_FAULTS_H
#define DURVEK_TESTS_SUPPORT_FAULTS_H

#include <sys/types.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "support/syscall_supervisor.h"

namespace durvek::testing {

// ---- Standard output that fails -----------------------------------------

// In the child: makes every write of more than one byte to file descriptor 1
// fail with 'error', while the one-byte writes of the failure report go
// through: the report then shows which console line failed. (A real
// /dev/full or broken pipe swallows the report with the line.) False where
// the host has no seccomp filter.
bool FailConsoleLineWrites(int error);

// ---- No free file handle ---------------------------------------------------

// Holds each open of 'path' by another process (a fanotify permission event:
// the opener waits in the kernel) until 'on_open' has run for the first one.
// The descriptor of the open being held is already taken by then.
class OpenGate {
 public:
  OpenGate(const std::string& path, bool directory, std::function<void(pid_t)> on_open);
  ~OpenGate();
  OpenGate(const OpenGate&) = delete;
  OpenGate& operator=(const OpenGate&) = delete;

  bool ready() const { return fan_ >= 0; }
  bool fired() const { return fired_; }

 private:
  void Serve();

  std::function<void(pid_t)> on_open_;
  int fan_ = -1;
  int stop_[2] = {-1, -1};
  std::thread thread_;
  std::atomic<bool> fired_{false};
};

// Lowers the process's limit of open files to the descriptor its held open
// has taken: that open goes through, and the next one finds no free handle.
void NoFurtherHandles(pid_t pid);

// Under AddressSanitizer the tool's leak check at exit needs a file handle
// of its own, which these runs no longer have: it is turned off for them.
class NoLeakCheckInChild {
 public:
  NoLeakCheckInChild();
  ~NoLeakCheckInChild();
  NoLeakCheckInChild(const NoLeakCheckInChild&) = delete;
  NoLeakCheckInChild& operator=(const NoLeakCheckInChild&) = delete;

 private:
  bool had_ = false;
  std::string old_;
};

// ---- Entries that are not regular files ---------------------------------------

// A Unix socket bound at path; false where the path is too long or the host
// refuses.
bool MakeSocket(const std::string& path);

// Where a symbolic link points; empty for anything else.
std::string Link(const std::string& path);

// The kind of entry at path (S_IFREG, S_IFDIR, ...), the link itself for a
// link; 0 when there is none.
mode_t Kind(const std::string& path);

// ---- Reads that fail ------------------------------------------------------------

// Later reads of a source file, by a supervisor of the run's read requests
// (see syscall_supervisor.h): the n-th read of the file at 'path' is answered
// with EIO, all others go through untouched. (/proc/<pid>/mem would give a
// real file that reads well and then fails if a helper could map its address
// 0, which this host refuses; no other file found here does that.)
class FailNthRead {
 public:
  FailNthRead(std::string path, int n);

  // In the child: the filter, and its listener handed to the parent; exits
  // with 123 where the host has no seccomp listener.
  void InChild() const { supervisor_.InChild(); }

  // In the parent, before the run: answers the child's reads.
  void Serve() { supervisor_.Serve(); }

  bool ok() const { return supervisor_.ok(); }
  bool injected() const { return injected_; }

 private:
  std::string path_;
  int n_;
  int reads_ = 0;
  std::atomic<bool> injected_{false};
  SyscallSupervisor supervisor_;  // last: its thread uses the members above
};

}  // namespace durvek::testing

#endif
