// The host-neutral part of the console stream (platform/console_stream.h).
#include "platform/console_stream.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string_view>

#include "platform/console.h"

namespace durvek {
namespace console {

Stream g_stream{};

void StartStream(bool device) {
  g_stream.held = 0;
  g_stream.device = device;
  g_stream.failed = false;
  g_stream.closed = false;
}

}  // namespace console

namespace {

using console::g_stream;
using console::kBufferSize;

// Drops the first n held bytes, which the system has taken.
void DropTaken(std::size_t n) {
  std::size_t rest = static_cast<std::size_t>(g_stream.held) - n;
  std::memmove(g_stream.buf, g_stream.buf + n, rest);
  g_stream.held = static_cast<std::sig_atomic_t>(rest);
}

// One write request for buf[0..held). What the system took is no longer
// held; what it did not take stays, for the interrupt-time write-out. A
// count above what was given counts the whole text as taken.
int HandOver() {
  std::size_t n = static_cast<std::size_t>(g_stream.held);
  console::BeforeHandOver();
  std::size_t taken = 0;
  int error = console::WriteRequest(g_stream.buf, n, taken);
  if (taken > 0) DropTaken(std::min(taken, n));
  console::AfterHandOver();
  return error;
}

int Append(std::string_view text) {
  for (char c : text) {
    std::size_t at = static_cast<std::size_t>(g_stream.held);
    g_stream.buf[at] = c;
    // The byte is in place before the interrupt-time write-out can count it.
    std::atomic_signal_fence(std::memory_order_release);
    g_stream.held = static_cast<std::sig_atomic_t>(at + 1);
    if (at + 1 == kBufferSize) {
      int error = HandOver();
      if (error != 0) return error;
    }
  }
  return 0;
}

}  // namespace

int WriteConsoleLine(std::string_view first, std::string_view second) {
  console::EnterStream();
  int error = 0;
  if (!g_stream.failed && !g_stream.closed) {
    error = Append(first);
    if (error == 0) error = Append(second);
    if (error == 0) error = Append("\r\n");
    if (error == 0 && g_stream.device && g_stream.held > 0) error = HandOver();
    if (error != 0) {
      g_stream.failed = true;
      g_stream.held = 0;
    }
  }
  console::LeaveStream();
  return error;
}

void CloseConsole() {
  console::EnterStream();
  if (!g_stream.failed && !g_stream.closed && g_stream.held > 0) (void)HandOver();
  g_stream.closed = true;
  console::LeaveStream();
}

void WriteFailureReport(std::string_view line) {
  console::BeginFailureReport();
  // Character by character, as the report has always been written; a
  // failure is ignored, there is nowhere left to report it.
  // Each request points into the line itself, as a request for one byte
  // that the system answers as longer (only an interposer or a tracer
  // does) must not lead anything to read past a lone character.
  for (const char& c : line) console::WriteReportCharacter(&c);
}

}  // namespace durvek
