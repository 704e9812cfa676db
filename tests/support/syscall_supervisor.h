// A supervisor of the system calls of a child process (a seccomp listener):
// each call of the chosen kinds stops in the kernel until the supervisor, a
// thread of the test, answers it: let it go through, fail it with an error
// number, answer it with a value of its own (a short write, an end of file),
// or deliver Ctrl-C to the child and then let it go through. The tool is not
// changed for this; the faults are the kernel's answers.
#ifndef DURVEK_TESTS_SUPPORT_SYSCALL_SUPERVISOR_H
#define DURVEK_TESTS_SUPPORT_SYSCALL_SUPERVISOR_H

#include <linux/filter.h>
#include <sys/syscall.h>
#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

// The supervisor serves x86-64 programs only: its filter lets the calls of
// any other architecture through, and elsewhere the child does not install
// it (it ends with 123, and the tests that need it skip). So that those
// tests build on every processor, a call that one lacks (newfstatat on
// 32-bit ones, unlink and rename on 64-bit ARM) gets a number that no call
// has.
#ifndef __NR_newfstatat
#define __NR_newfstatat (-1)
#endif
#ifndef __NR_unlink
#define __NR_unlink (-2)
#endif
#ifndef __NR_rename
#define __NR_rename (-3)
#endif

namespace durvek::testing {

// One supervised call as the supervisor sees it.
struct SupervisedCall {
  int nr = 0;                  // the system call number
  std::uint64_t args[6] = {};  // its arguments
  pid_t pid = 0;
  std::string path;            // openat, newfstatat, unlink(at): the name given
  std::string fd_target;       // calls on a descriptor: what it leads to
  long long fd_pos = -1;       // and its file offset before the call
};

struct Answer {
  enum class Kind { Continue, Error, Value, Interrupt };
  Kind kind = Kind::Continue;
  long long value = 0;  // the error number (Error) or the result (Value)
};

class SyscallSupervisor {
 public:
  using Decide = std::function<Answer(const SupervisedCall&)>;
  SyscallSupervisor(std::vector<int> syscalls, Decide decide);
  ~SyscallSupervisor();
  SyscallSupervisor(const SyscallSupervisor&) = delete;
  SyscallSupervisor& operator=(const SyscallSupervisor&) = delete;

  // In the child between fork and exec: installs the filter and hands its
  // listener to the parent. Ends the child with 123 where the host cannot.
  void InChild() const;
  // In the parent, before the run: answers the child's calls until it ends.
  void Serve();
  // After the run: waits for the serving thread.
  void Finish();

  bool ok() const { return ok_; }

 private:
  std::vector<int> syscalls_;
  Decide decide_;
  std::vector<struct sock_filter> filter_;
  int sock_[2] = {-1, -1};
  bool ok_ = false;
  std::thread thread_;
};

// The faults a sweep makes at a call: an error once, an error at that call
// and every later one of its kind on the same object, a write that stores
// half, a write reported as one byte longer than asked, a read at the end of
// the file, Ctrl-C delivered before the call goes through; and the
// supervisor's answer for each.
enum class Fault { Error, Persistent, ShortWrite, LongWrite, EndOfFile, Interrupt };
Answer AnswerFor(Fault fault, int host_errno, const SupervisedCall& call);

// The target of /proc/<pid>/fd/<fd>, or "" when there is none.
std::string DescriptorTarget(pid_t pid, int fd);

}  // namespace durvek::testing

#endif
