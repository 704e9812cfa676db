#include "platform/console.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstddef>
#include <cstring>

#include "platform/errors.h"
#include "platform/process.h"
#include "platform/posix/interrupt.h"
#include "platform/posix/retry.h"
#include "platform/posix/standard_output.h"

namespace durvek {
namespace {

constexpr std::size_t kBufferSize = 128;

struct ConsoleState {
  char buf[kBufferSize];
  // Read by the interrupt handler: the bytes buf[0..held) are not yet written.
  volatile std::sig_atomic_t held;
  bool device;
  bool failed;
  bool closed;
  // Standard output's file, when it is a regular file: no result may be it.
  bool is_file;
  dev_t file_device;
  ino_t file_inode;
};

ConsoleState g_console{};

// Drops the first n held bytes, which the system has taken.
void DropTaken(std::size_t n) {
  std::size_t rest = static_cast<std::size_t>(g_console.held) - n;
  std::memmove(g_console.buf, g_console.buf + n, rest);
  g_console.held = static_cast<std::sig_atomic_t>(rest);
}

// One write request for buf[0..held). A short write is a full disk; a count
// above what was given is a failure, and the whole text counts as taken.
// Ctrl-C is held while the request is made and its outcome recorded: what
// the system has taken is dropped from the buffer before the handler can
// look at it, so no byte goes out twice. The wait for room beforehand lets
// Ctrl-C through, so an interrupt waits at most for the write in progress.
int HandOver() {
  std::size_t n = static_cast<std::size_t>(g_console.held);
  HoldInterrupt();
  WaitUntilOutputTakesText();
  ssize_t done = Retrying([&] { return write(STDOUT_FILENO, g_console.buf, n); });
  int error = done < 0 ? ErrorNumberFor(errno, IoKind::Write)
                       : StoredCountError(n, static_cast<std::size_t>(done));
  if (done > 0) DropTaken(std::min(static_cast<std::size_t>(done), n));
  LetInterruptThrough();
  return error;
}

int Append(std::string_view text) {
  for (char c : text) {
    std::size_t at = static_cast<std::size_t>(g_console.held);
    g_console.buf[at] = c;
    // The byte is in place before the handler can count it.
    std::atomic_signal_fence(std::memory_order_release);
    g_console.held = static_cast<std::sig_atomic_t>(at + 1);
    if (at + 1 == kBufferSize) {
      int error = HandOver();
      if (error != 0) return error;
    }
  }
  return 0;
}

}  // namespace

void OpenConsole() {
  struct stat st;
  g_console.held = 0;
  g_console.failed = false;
  g_console.closed = false;
  int r = Retrying([&] { return fstat(STDOUT_FILENO, &st); });
  g_console.is_file = r == 0 && S_ISREG(st.st_mode);
  g_console.device = !g_console.is_file;
  g_console.file_device = g_console.is_file ? st.st_dev : 0;
  g_console.file_inode = g_console.is_file ? st.st_ino : 0;
}

bool IsStandardOutput(const struct stat& st) {
  return g_console.is_file && st.st_dev == g_console.file_device &&
         st.st_ino == g_console.file_inode;
}

int WriteConsoleLine(std::string_view first, std::string_view second) {
  if (g_console.failed || g_console.closed) return 0;
  int error = Append(first);
  if (error == 0) error = Append(second);
  if (error == 0) error = Append("\r\n");
  if (error == 0 && g_console.device && g_console.held > 0) error = HandOver();
  if (error != 0) {
    g_console.failed = true;
    g_console.held = 0;
  }
  return error;
}

void CloseConsole() {
  if (!g_console.failed && !g_console.closed && g_console.held > 0) (void)HandOver();
  g_console.closed = true;
}

void WriteOutConsoleAtInterrupt() {
  std::size_t n = static_cast<std::size_t>(g_console.held);
  if (n == 0 || g_console.failed) return;
  // Only when standard output takes text now: an interrupt does not wait
  // for a stalled pipe.
  struct pollfd out{STDOUT_FILENO, POLLOUT, 0};
  if (poll(&out, 1, 0) == 1 && (out.revents & POLLOUT) != 0) {
    (void)!write(STDOUT_FILENO, g_console.buf, n);
  }
}

void WriteFailureReport(std::string_view line) {
  // Once begun, the report is written whole: Ctrl-C stays held from here to
  // the end of the process, which then ends with the report's number.
  HoldInterrupt();
  // Character by character, as the report has always been written; a
  // failure here is ignored, there is nowhere left to report it.
  for (std::size_t i = 0; i < line.size(); ++i) {
    (void)Retrying([&] { return write(STDOUT_FILENO, &line[i], 1); });
  }
}

}  // namespace durvek
