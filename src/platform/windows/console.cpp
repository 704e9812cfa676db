#include "platform/console.h"

#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "platform/errors.h"
#include "platform/windows/standard_output.h"

namespace durvek {
namespace {

constexpr std::size_t kBufferSize = 128;

// The stream is shared with the console control handler, which runs on a
// thread of its own: every step on it holds the lock.
struct ConsoleState {
  SRWLOCK lock;
  HANDLE out;
  HANDLE run_thread;  // the run's own thread, whose console write an interrupt may cut short
  char buf[kBufferSize];
  std::size_t held;  // buf[0..held) not yet taken by the system
  bool device;
  bool missing;  // no standard output a text can be written to
  bool failed;
  bool closed;
  bool report_begun;
  bool cut_short;  // the interrupt stopped a write the system did not complete
  volatile LONG interrupted;
  // Standard output's disk file, when the system tells its identity: no
  // result may be it.
  bool file_known;
  DWORD file_volume;
  DWORD file_index_high;
  DWORD file_index_low;
};

ConsoleState g_console{SRWLOCK_INIT, nullptr, nullptr, {}, 0,     false, false, false,
                       false,        false,   false,   0,  false, 0,     0,     0};

// How long an interrupt lets a console write in progress run before it
// stops it: far longer than a write that is served, far shorter than a
// user's patience with a stalled pipe.
constexpr DWORD kWriteGraceMs = 250;

// One write request for buf[0..held). What the system took is no longer
// held; what it did not take stays, for an interrupt that cut the write
// short. A short write is a full disk.
int HandOver() {
  std::size_t n = g_console.held;
  DWORD done = 0;
  BOOL ok = WriteFile(g_console.out, g_console.buf, static_cast<DWORD>(n), &done, nullptr);
  DWORD code = ok ? 0 : GetLastError();
  // A count above what was given is no count: the text counts as taken.
  std::size_t taken = std::min<std::size_t>(done, n);
  std::memmove(g_console.buf, g_console.buf + taken, n - taken);
  g_console.held = n - taken;
  if (!ok && code == ERROR_OPERATION_ABORTED && g_console.interrupted != 0) {
    // The interrupt stopped this write: the stream is stalled, and the
    // interrupt ends the process. This thread waits for that.
    g_console.cut_short = true;
    ReleaseSRWLockExclusive(&g_console.lock);
    Sleep(INFINITE);
  }
  if (!ok) return ErrorNumberFor(static_cast<int>(code), IoKind::Write);
  return StoredCountError(n, done);
}

// Whether h is no standard output at all: none was handed over (a process
// started without one), the handle is not open, or it leads to a directory,
// which takes no text (Wine hands over the working directory for a standard
// output its POSIX parent closed).
bool NoOutput(HANDLE h, DWORD type) {
  if (h == nullptr || h == INVALID_HANDLE_VALUE) return true;
  if (type == FILE_TYPE_UNKNOWN) return GetLastError() != NO_ERROR;
  if (type != FILE_TYPE_DISK) return false;
  FILE_STANDARD_INFO info;
  return GetFileInformationByHandleEx(h, FileStandardInfo, &info, sizeof info) && info.Directory;
}

int Append(std::string_view text) {
  for (char c : text) {
    g_console.buf[g_console.held++] = c;
    if (g_console.held == kBufferSize) {
      int error = HandOver();
      if (error != 0) return error;
    }
  }
  return 0;
}

}  // namespace

void OpenConsole() {
  AcquireSRWLockExclusive(&g_console.lock);
  g_console.out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (g_console.run_thread == nullptr)
    DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(),
                    &g_console.run_thread, 0, FALSE, DUPLICATE_SAME_ACCESS);
  g_console.held = 0;
  g_console.failed = false;
  g_console.closed = false;
  g_console.report_begun = false;
  g_console.cut_short = false;
  // A disk file gets the text in 128-byte blocks; a console, a pipe or
  // anything else is a device and gets each line at once. Where there is no
  // standard output, every line fails as a write to a closed descriptor does
  // on POSIX: with the general failure, at the first line, and the report
  // is lost with it.
  SetLastError(NO_ERROR);
  DWORD type = GetFileType(g_console.out);
  g_console.missing = NoOutput(g_console.out, type);
  g_console.device = type != FILE_TYPE_DISK;
  BY_HANDLE_FILE_INFORMATION info;
  g_console.file_known = !g_console.device && !g_console.missing &&
                         GetFileInformationByHandle(g_console.out, &info) != 0;
  g_console.file_volume = g_console.file_known ? info.dwVolumeSerialNumber : 0;
  g_console.file_index_high = g_console.file_known ? info.nFileIndexHigh : 0;
  g_console.file_index_low = g_console.file_known ? info.nFileIndexLow : 0;
  ReleaseSRWLockExclusive(&g_console.lock);
}

bool IsStandardOutput(const BY_HANDLE_FILE_INFORMATION& info) {
  return g_console.file_known && info.dwVolumeSerialNumber == g_console.file_volume &&
         info.nFileIndexHigh == g_console.file_index_high &&
         info.nFileIndexLow == g_console.file_index_low;
}

int WriteConsoleLine(std::string_view first, std::string_view second) {
  AcquireSRWLockExclusive(&g_console.lock);
  int error = 0;
  if (!g_console.failed && !g_console.closed) {
    error = g_console.missing ? kErrGeneralFailure : Append(first);
    if (error == 0) error = Append(second);
    if (error == 0) error = Append("\r\n");
    if (error == 0 && g_console.device && g_console.held > 0) error = HandOver();
    if (error != 0) {
      g_console.failed = true;
      g_console.held = 0;
    }
  }
  ReleaseSRWLockExclusive(&g_console.lock);
  return error;
}

void CloseConsole() {
  AcquireSRWLockExclusive(&g_console.lock);
  if (!g_console.failed && !g_console.closed && g_console.held > 0) (void)HandOver();
  g_console.closed = true;
  ReleaseSRWLockExclusive(&g_console.lock);
}

void WriteOutConsoleAtInterrupt() {
  InterlockedExchange(&g_console.interrupted, 1);
  // The run may be inside a line, or in a write. A write that is not done
  // after the grace time is stalled (a pipe nobody reads) and is asked to
  // stop, until the run lets go of the stream.
  // Where the system cannot stop it either, the run stays in that write;
  // the text it holds is the text of that write, and is not written again.
  ULONGLONG start = GetTickCount64();
  while (!TryAcquireSRWLockExclusive(&g_console.lock)) {
    ULONGLONG waited = GetTickCount64() - start;
    if (waited >= 2 * kWriteGraceMs) return;
    if (waited >= kWriteGraceMs && g_console.run_thread != nullptr)
      CancelSynchronousIo(g_console.run_thread);
    Sleep(1);
  }
  if (g_console.report_begun) {
    // The report is written whole and the run ends with its number.
    ReleaseSRWLockExclusive(&g_console.lock);
    Sleep(INFINITE);
  }
  // The text held is handed over here unless it is what a stalled write
  // could not hand over: writing it again would stall the interrupt too.
  if (!g_console.failed && !g_console.closed && !g_console.cut_short && g_console.held > 0) {
    DWORD done = 0;
    (void)WriteFile(g_console.out, g_console.buf, static_cast<DWORD>(g_console.held), &done,
                    nullptr);
    g_console.held = 0;
  }
  // The lock stays taken: the run hands over no more text.
}

void WriteFailureReport(std::string_view line) {
  // An interrupt that came first ends the run (it may have cut short the
  // very request that failed); from here on, none does.
  AcquireSRWLockExclusive(&g_console.lock);
  if (g_console.interrupted != 0) {
    ReleaseSRWLockExclusive(&g_console.lock);
    Sleep(INFINITE);
  }
  g_console.report_begun = true;
  ReleaseSRWLockExclusive(&g_console.lock);
  // Character by character, as the report has always been written; a
  // failure here is ignored, there is nowhere left to report it.
  for (std::size_t i = 0; i < line.size(); ++i) {
    DWORD done = 0;
    (void)WriteFile(g_console.out, &line[i], 1, &done, nullptr);
  }
}

}  // namespace durvek
