// Tells which host features the fault tests need are missing here, one line
// each, in the words those tests skip with: ctest runs this before the
// tests and names a skipped entry after each line, so that its output says
// why the tests that need the feature show "Skipped". Each probe makes the
// same calls as the tests that depend on it.
//
//   durvek_host_probe           the missing features, one a line; exit 0
//   durvek_host_probe --skip R  writes R and exits 77 (ctest: skipped)
#include <sched.h>
#include <sys/mount.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "support/faults.h"
#include "support/harness.h"
#include "support/syscall_supervisor.h"

namespace {

using durvek::testing::Answer;
using durvek::testing::FailConsoleLineWrites;
using durvek::testing::OpenGate;
using durvek::testing::SupervisedCall;
using durvek::testing::SyscallSupervisor;
using durvek::testing::TempDir;

// Runs 'probe' in a child; true when it ends with 0 (the tests' children end
// with 123 where the host refuses).
bool InChild(const std::function<bool()>& probe) {
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) _exit(probe() ? 0 : 123);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool SeccompFilter() {
  return InChild([] { return FailConsoleLineWrites(ENOSPC); });
}

// The child installs the filter and hands its listener over, as before a
// supervised run, and ends without making the supervised call; nobody serves
// the listener, so that a host without one costs no wait for it.
bool SeccompListener() {
  SyscallSupervisor supervisor({SYS_getppid}, [](const SupervisedCall&) { return Answer{}; });
  if (!supervisor.ok()) return false;
  return InChild([&supervisor] {
    supervisor.InChild();  // ends the child with 123 where the host cannot
    return true;
  });
}

bool FanotifyPermissionEvents() {
  TempDir dir;
  OpenGate gate(dir.path(), true, [](pid_t) {});
  return gate.ready();
}

bool MountNamespace() {
  TempDir dir;
  std::string path = dir.path();
  return InChild([&path] {
    return unshare(CLONE_NEWNS) == 0 &&
           mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           mount(path.c_str(), path.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
           mount(nullptr, path.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
  });
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--skip") == 0) {
    std::printf("%s: the tests that need it are skipped\n", argv[2]);
    return 77;
  }
  if (!SeccompFilter()) std::printf("no seccomp filter on this host\n");
  if (!SeccompListener()) std::printf("no seccomp listener on this host\n");
  if (!FanotifyPermissionEvents()) std::printf("no fanotify permission events on this host\n");
  if (!MountNamespace()) std::printf("no mount namespace on this host\n");
  return 0;
}
