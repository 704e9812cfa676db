// The console stream's DOS steps (platform/console_stream.h): standard
// output's kind from the device-information query, each request one write
// (function 40h) with the keyboard interrupt held over it, and the failure
// report through direct console output (function 06h).
#include "platform/console.h"

#include <cstddef>

#include "platform/console_stream.h"
#include "platform/dos/process.h"
#include "platform/dos/services.h"
#include "platform/errors.h"

namespace durvek {

using console::g_stream;

namespace console {

void EnterStream() {}
void LeaveStream() {}

// DOS looks for Ctrl-C inside the write to the console. The handler then
// only notes it and returns, DOS carries the write out, and what it took is
// dropped from the buffer before the run ends with the rest written out.
void BeforeHandOver() { dos_break_held = 1; }

void AfterHandOver() {
  dos_break_held = 0;
  if (dos_break_pending != 0) dos::EndAtKeyboardInterrupt();
}

int WriteRequest(const char* data, std::size_t n, std::size_t& taken) {
  dos::Registers r;
  r.ax = dos::kWrite;
  r.bx = dos::kStandardOutput;
  r.cx = static_cast<std::uint16_t>(n);
  r.dx = dos::Offset(data);
  int error = dos::Request(r);
  taken = error == 0 ? r.ax : 0;
  return error != 0 ? error : StoredCountError(n, r.ax);
}

// Once begun, the report is written whole: the keyboard interrupt stays
// held to the end of the process, which ends with the report's number.
void BeginFailureReport() { dos_break_held = 1; }

void WriteReportCharacter(const char* c) {
  dos::Registers r;
  r.ax = dos::kDirectConsoleOutput;
  r.dx = static_cast<unsigned char>(*c);
  (void)dos::Request(r);
}

}  // namespace console

void OpenConsole() { console::StartStream(dos::IsCharacterDevice(dos::kStandardOutput)); }

void WriteOutConsoleAtInterrupt() {
  std::size_t n = static_cast<std::size_t>(g_stream.held);
  if (n == 0 || g_stream.failed) return;
  g_stream.held = 0;
  std::size_t taken = 0;
  (void)console::WriteRequest(g_stream.buf, n, taken);
}

}  // namespace durvek
