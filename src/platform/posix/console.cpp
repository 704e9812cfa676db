// The console stream's POSIX steps (platform/console_stream.h): standard
// output looked at with fstat, each request one write(2) with Ctrl-C held
// over it, and the interrupt-time write-out inside the signal handler.
#include "platform/console.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>

#include "platform/console_stream.h"
#include "platform/errors.h"
#include "platform/posix/interrupt.h"
#include "platform/posix/retry.h"
#include "platform/posix/standard_output.h"

namespace durvek {
namespace {

using console::g_stream;

// Standard output's file, when it is a regular file: no result may be it.
struct StandardOutputFile {
  bool is_file;
  dev_t device;
  ino_t inode;
};

StandardOutputFile g_output{};

}  // namespace

namespace console {

void EnterStream() {}
void LeaveStream() {}

// Ctrl-C is held while the request is made and its outcome recorded: what
// the system has taken is dropped from the buffer before the handler can
// look at it, so no byte goes out twice. The wait for room beforehand lets
// Ctrl-C through, so an interrupt waits at most for the write in progress.
void BeforeHandOver() {
  HoldInterrupt();
  WaitUntilOutputTakesText();
}

void AfterHandOver() { LetInterruptThrough(); }

int WriteRequest(const char* data, std::size_t n, std::size_t& taken) {
  ssize_t done = Retrying([&] { return write(STDOUT_FILENO, data, n); });
  taken = done > 0 ? static_cast<std::size_t>(done) : 0;
  return done < 0 ? ErrorNumberFor(errno, IoKind::Write)
                  : StoredCountError(n, static_cast<std::size_t>(done));
}

// Once begun, the report is written whole: Ctrl-C stays held from here to
// the end of the process, which then ends with the report's number.
void BeginFailureReport() { HoldInterrupt(); }

void WriteReportCharacter(const char* c) {
  (void)Retrying([&] { return write(STDOUT_FILENO, c, 1); });
}

}  // namespace console

void OpenConsole() {
  struct stat st;
  int r = Retrying([&] { return fstat(STDOUT_FILENO, &st); });
  g_output.is_file = r == 0 && S_ISREG(st.st_mode);
  g_output.device = g_output.is_file ? st.st_dev : 0;
  g_output.inode = g_output.is_file ? st.st_ino : 0;
  console::StartStream(!g_output.is_file);
}

bool IsStandardOutput(const struct stat& st) {
  return g_output.is_file && st.st_dev == g_output.device && st.st_ino == g_output.inode;
}

void WriteOutConsoleAtInterrupt() {
  std::size_t n = static_cast<std::size_t>(g_stream.held);
  if (n == 0 || g_stream.failed) return;
  // Only when standard output takes text now: an interrupt does not wait
  // for a stalled pipe.
  struct pollfd out {
    STDOUT_FILENO, POLLOUT, 0
  };
  if (poll(&out, 1, 0) == 1 && (out.revents & POLLOUT) != 0) {
    (void)!write(STDOUT_FILENO, g_stream.buf, n);
  }
}

}  // namespace durvek
