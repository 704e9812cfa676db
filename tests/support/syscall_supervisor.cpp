#include "support/syscall_supervisor.h"

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <utility>

#ifndef SECCOMP_FILTER_FLAG_WAIT_KILLABLE_RECV
#define SECCOMP_FILTER_FLAG_WAIT_KILLABLE_RECV (1UL << 5)
#endif

namespace durvek::testing {
namespace {

// One byte with room for one descriptor beside it: the message that carries
// the listener over the socket pair. It points into itself: it is used only
// where it is made, never copied.
struct DescriptorMessage {
  char byte = 0;
  struct iovec iov{&byte, 1};
  alignas(struct cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  struct msghdr msg{};

  DescriptorMessage() {
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
  }
};

// Sends or takes one descriptor over the socket pair.
[[maybe_unused]] bool SendDescriptor(int sock, int fd) {
  DescriptorMessage m;
  struct cmsghdr* cm = CMSG_FIRSTHDR(&m.msg);
  cm->cmsg_level = SOL_SOCKET;
  cm->cmsg_type = SCM_RIGHTS;
  cm->cmsg_len = CMSG_LEN(sizeof(int));
  std::memcpy(CMSG_DATA(cm), &fd, sizeof(int));
  return sendmsg(sock, &m.msg, 0) == 1;
}

int TakeDescriptor(int sock) {
  DescriptorMessage m;
  struct pollfd pf{sock, POLLIN, 0};
  if (poll(&pf, 1, 20000) != 1 || recvmsg(sock, &m.msg, 0) != 1) return -1;
  struct cmsghdr* cm = CMSG_FIRSTHDR(&m.msg);
  if (cm == nullptr) return -1;
  int fd = -1;
  std::memcpy(&fd, CMSG_DATA(cm), sizeof(int));
  return fd;
}

// A name in the child's memory, read up to its NUL.
std::string ChildString(pid_t pid, std::uint64_t address) {
  char buf[4096];
  struct iovec local{buf, sizeof buf};
  struct iovec remote{reinterpret_cast<void*>(address), sizeof buf};
  ssize_t n = process_vm_readv(pid, &local, 1, &remote, 1, 0);
  if (n <= 0) {
    // Across a page end the whole request fails: the rest of the page.
    remote.iov_len = 4096 - (address & 4095);
    local.iov_len = remote.iov_len;
    n = process_vm_readv(pid, &local, 1, &remote, 1, 0);
    if (n <= 0) return {};
  }
  return std::string(buf, strnlen(buf, static_cast<std::size_t>(n)));
}

long long DescriptorPosition(pid_t pid, int fd) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/fdinfo/" + std::to_string(fd));
  std::string key;
  long long pos = -1;
  while (in >> key) {
    if (key == "pos:") {
      in >> pos;
      break;
    }
  }
  return pos;
}

void Describe(SupervisedCall& call) {
  auto fd = static_cast<int>(call.args[0]);
  switch (call.nr) {
    case __NR_openat:
    case __NR_unlinkat:
      call.path = ChildString(call.pid, call.args[1]);
      break;
    case __NR_newfstatat:
      call.path = ChildString(call.pid, call.args[1]);
      if (call.path.empty()) call.fd_target = DescriptorTarget(call.pid, fd);
      break;
    case __NR_unlink:
      call.path = ChildString(call.pid, call.args[0]);
      break;
    case __NR_read:
    case __NR_write:
    case __NR_close:
    case __NR_fstat:
    case __NR_ftruncate:
    case __NR_getdents64:
      call.fd_target = DescriptorTarget(call.pid, fd);
      call.fd_pos = DescriptorPosition(call.pid, fd);
      break;
    default:
      break;
  }
}

}  // namespace

std::string DescriptorTarget(pid_t pid, int fd) {
  std::error_code ec;
  std::string link = "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd);
  return std::filesystem::read_symlink(link, ec).string();
}

SyscallSupervisor::SyscallSupervisor(std::vector<int> syscalls, Decide decide)
    : syscalls_(std::move(syscalls)), decide_(std::move(decide)) {
  ok_ = socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sock_) == 0;
  // One jump per supervised call to the notification, everything else
  // allowed; calls of another architecture are allowed untouched.
  std::vector<struct sock_filter>& f = filter_;
  f.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, arch)));
  f.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0));
  f.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  f.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)));
  auto n = static_cast<unsigned char>(syscalls_.size());
  for (std::size_t i = 0; i < syscalls_.size(); ++i) {
    // Past the rest of the list and the allow, to the notification.
    auto to_notify = static_cast<unsigned char>(n - i);
    f.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(syscalls_[i]),
                         to_notify, 0));
  }
  f.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  f.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_USER_NOTIF));
}

SyscallSupervisor::~SyscallSupervisor() {
  Finish();
  for (int fd : sock_)
    if (fd >= 0) close(fd);
}

void SyscallSupervisor::InChild() const {
#if defined(__x86_64__)
  // The filter was built in the parent: nothing is allocated between fork
  // and exec, where another thread may hold the allocator's lock.
  struct sock_fprog prog{static_cast<unsigned short>(filter_.size()),
                         const_cast<struct sock_filter*>(filter_.data())};
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) _exit(123);
  // Once the supervisor has taken a call, a signal waits until it is
  // answered, as it would for a call the kernel itself is carrying out.
  int listener = static_cast<int>(syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER,
                                          SECCOMP_FILTER_FLAG_NEW_LISTENER |
                                              SECCOMP_FILTER_FLAG_WAIT_KILLABLE_RECV,
                                          &prog));
  if (listener < 0) _exit(123);
  if (!SendDescriptor(sock_[1], listener)) _exit(123);
  close(listener);
#else
  _exit(123);
#endif
}

void SyscallSupervisor::Serve() {
  thread_ = std::thread([this] {
    int listener = TakeDescriptor(sock_[0]);
    if (listener < 0) return;
    for (;;) {
      struct pollfd lp{listener, POLLIN, 0};
      if (poll(&lp, 1, 30000) != 1 || (lp.revents & POLLIN) == 0) break;
      struct seccomp_notif req{};
      if (ioctl(listener, SECCOMP_IOCTL_NOTIF_RECV, &req) != 0) {
        if (errno == EINTR || errno == ENOENT) continue;
        break;
      }
      SupervisedCall call;
      call.nr = req.data.nr;
      for (int i = 0; i < 6; ++i) call.args[i] = req.data.args[i];
      call.pid = static_cast<pid_t>(req.pid);
      Describe(call);
      Answer answer = decide_(call);
      struct seccomp_notif_resp resp{};
      resp.id = req.id;
      switch (answer.kind) {
        case Answer::Kind::Continue:
          resp.flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
          break;
        case Answer::Kind::Error:
          resp.error = static_cast<int>(-answer.value);
          break;
        case Answer::Kind::Value:
          resp.val = answer.value;
          break;
        case Answer::Kind::Interrupt:
          kill(call.pid, SIGINT);
          resp.flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
          break;
      }
      ioctl(listener, SECCOMP_IOCTL_NOTIF_SEND, &resp);
    }
    close(listener);
  });
}

void SyscallSupervisor::Finish() {
  if (thread_.joinable()) thread_.join();
}

Answer AnswerFor(Fault fault, int host_errno, const SupervisedCall& call) {
  switch (fault) {
    case Fault::Error:
    case Fault::Persistent:
      return Answer{Answer::Kind::Error, host_errno};
    case Fault::ShortWrite:
      return Answer{Answer::Kind::Value, static_cast<long long>(call.args[2] / 2)};
    case Fault::LongWrite:
      return Answer{Answer::Kind::Value, static_cast<long long>(call.args[2] + 1)};
    case Fault::EndOfFile:
      return Answer{Answer::Kind::Value, 0};
    case Fault::Interrupt:
      return Answer{Answer::Kind::Interrupt};
  }
  return Answer{};
}

}  // namespace durvek::testing
