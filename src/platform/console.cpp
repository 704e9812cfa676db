#include "platform/console.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstddef>

#include "platform/errors.h"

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
};

ConsoleState g_console{};

// One write request for buf[0..held). A short write is a full disk.
int HandOver() {
  std::size_t n = static_cast<std::size_t>(g_console.held);
  ssize_t done = write(STDOUT_FILENO, g_console.buf, n);
  // Marked written at once, so that an interrupt now does not repeat them.
  g_console.held = 0;
  if (done < 0) return ErrorNumberFor(errno, IoKind::Write);
  if (static_cast<std::size_t>(done) < n) return kErrShortWrite;
  return 0;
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
  g_console.device = !(fstat(STDOUT_FILENO, &st) == 0 && S_ISREG(st.st_mode));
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
  if (n > 0 && !g_console.failed) (void)!write(STDOUT_FILENO, g_console.buf, n);
}

void WriteFailureReport(int error, unsigned segment, unsigned offset) {
  static const char kHex[] = "0123456789ABCDEF";
  char line[] = "Runtime error NNN at SSSS:OOOO.\r\n";
  line[14] = static_cast<char>('0' + error / 100 % 10);
  line[15] = static_cast<char>('0' + error / 10 % 10);
  line[16] = static_cast<char>('0' + error % 10);
  for (int i = 0; i < 4; ++i) {
    line[21 + i] = kHex[(segment >> (12 - 4 * i)) & 0xF];
    line[26 + i] = kHex[(offset >> (12 - 4 * i)) & 0xF];
  }
  // Character by character, as the report has always been written; a
  // failure here is ignored, there is nowhere left to report it.
  for (std::size_t i = 0; i + 1 < sizeof line; ++i) (void)!write(STDOUT_FILENO, &line[i], 1);
}

}  // namespace durvek
