/*
 * Makes chosen system calls of a child process fail for real, and creates or inspects the special
 * directory entries a test needs. The console filter is installed by the child itself, whereas a
 * gated open or a failing read is answered from the parent while the child waits in the kernel. A
 * gate callback can therefore change the child's limits before its open returns.
 */
#include "support/faults.h"

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <sys/fanotify.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <utility>

namespace durvek::testing {

// ---- Standard output that fails -----------------------------------------

bool FailConsoleLineWrites(int error) {
#if defined(__x86_64__)
  // A failed equality test falls through to the ALLOW beneath it, and a match skips that line. The
  // last jump works the other way round: a length of 2 goes on to the error, while 1 or 0 skips to
  // the final ALLOW.
  struct sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_write, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, args[0])),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 1, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, args[2])),
      BPF_JUMP(BPF_JMP | BPF_JGT | BPF_K, 1, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (static_cast<unsigned>(error) & SECCOMP_RET_DATA)),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  struct sock_fprog prog{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
  // An unprivileged process may install a filter only after giving up new privileges, so the order
  // counts; the filter then stays in force across execv.
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &prog) == 0;
#else
  (void)error;
  return false;
#endif
}

// ---- No free file handle ---------------------------------------------------

OpenGate::OpenGate(const std::string& path, bool directory, std::function<void(pid_t)> on_open)
    : on_open_(std::move(on_open)) {
  fan_ = fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY | O_CLOEXEC);
  if (fan_ < 0) return;
  std::uint64_t mask = FAN_OPEN_PERM | (directory ? FAN_ONDIR : 0);
  if (fanotify_mark(fan_, FAN_MARK_ADD, mask, AT_FDCWD, path.c_str()) != 0 || pipe(stop_) != 0) {
    close(fan_);
    fan_ = -1;
    return;
  }
  // Started last, because Serve uses both fan_ and stop_; after a failed setup there is no thread
  // to join.
  thread_ = std::thread([this] { Serve(); });
}

OpenGate::~OpenGate() {
  if (fan_ < 0) return;
  (void)!write(stop_[1], "x", 1);
  // The byte wakes the poll, and the join must come before the closes so that Serve never polls a
  // closed descriptor.
  thread_.join();
  close(stop_[0]);
  close(stop_[1]);
  close(fan_);
}

void OpenGate::Serve() {
  alignas(struct fanotify_event_metadata) char buf[4096];
  for (;;) {
    struct pollfd fds[2] = {{fan_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) continue;
    if (fds[1].revents != 0) return;
    ssize_t n = read(fan_, buf, sizeof buf);
    if (n <= 0) continue;
    auto* md = reinterpret_cast<struct fanotify_event_metadata*>(buf);
    for (; FAN_EVENT_OK(md, n); md = FAN_EVENT_NEXT(md, n)) {
      if ((md->mask & FAN_OPEN_PERM) != 0) {
        // The callback runs before the reply, so the opener is still blocked meanwhile. Opens by
        // this very process are let through and do not use up the one firing.
        if (!fired_ && md->pid != getpid()) {
          on_open_(md->pid);
          fired_ = true;
        }
        struct fanotify_response allow{md->fd, FAN_ALLOW};
        (void)!write(fan_, &allow, sizeof allow);
      }
      // An event can bring a descriptor of its own, which would leak if it were not closed here.
      if (md->fd >= 0) close(md->fd);
    }
  }
}

void NoFurtherHandles(pid_t pid) {
  std::set<int> listed;  // the held open's descriptor is not listed yet
  std::error_code ec;
  for (auto& e : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec))
    listed.insert(std::atoi(e.path().filename().c_str()));
  rlim_t lowest_free = 0;
  while (listed.count(static_cast<int>(lowest_free)) != 0) ++lowest_free;
  // With 0, 1, 2 and 4 listed the limit becomes 3: the held open keeps its 3, and a later open
  // would need a number below 3.
  struct rlimit rl{lowest_free, lowest_free};
  prlimit(pid, RLIMIT_NOFILE, &rl, nullptr);
}

NoLeakCheckInChild::NoLeakCheckInChild() {
  const char* old = std::getenv("ASAN_OPTIONS");
  had_ = old != nullptr;
  if (had_) old_ = old;
  setenv("ASAN_OPTIONS", ((had_ ? old_ + ":" : std::string()) + "detect_leaks=0").c_str(), 1);
}

NoLeakCheckInChild::~NoLeakCheckInChild() {
  if (had_)
    setenv("ASAN_OPTIONS", old_.c_str(), 1);
  else
    unsetenv("ASAN_OPTIONS");
}

// ---- Entries that are not regular files ---------------------------------------

bool MakeSocket(const std::string& path) {
  struct sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // The terminating zero must fit too: with 108 bytes in sun_path the longest path is 107.
  if (path.size() >= sizeof addr.sun_path) return false;
  int s = socket(AF_UNIX, SOCK_STREAM, 0);
  if (s < 0) return false;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  bool ok = bind(s, reinterpret_cast<struct sockaddr*>(&addr), sizeof addr) == 0;
  close(s);
  return ok;
}

std::string Link(const std::string& path) {
  std::error_code ec;
  return std::filesystem::read_symlink(path, ec).string();
}

mode_t Kind(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}

// ---- Reads that fail ------------------------------------------------------------

FailNthRead::FailNthRead(std::string path, int n)
    : path_(std::move(path)),
      n_(n),
      supervisor_({__NR_read}, [this](const SupervisedCall& call) {
        // The count moves only for reads of this file, since || stops at a mismatch; with n_ at 2
        // the first read passes, the second fails and the third passes again.
        std::error_code ec;
        if (!std::filesystem::equivalent(call.fd_target, path_, ec) || ++reads_ != n_)
          return Answer{};
        injected_ = true;
        return Answer{Answer::Kind::Error, EIO};
      }) {}

}  // namespace durvek::testing
