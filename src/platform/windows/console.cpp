// The console stream's Windows steps (platform/console_stream.h): standard
// output's handle looked at once, each request one WriteFile, and the lock
// the stream shares with the console control handler, which runs on a
// thread of its own and may stop a write that has stalled.
#include "platform/console.h"

#include <windows.h>

#include <cstddef>

#include "platform/console_stream.h"
#include "platform/errors.h"
#include "platform/windows/standard_output.h"

namespace durvek {
namespace {

using console::g_stream;

// What the stream needs of this host beside its buffer. Every step on the
// stream holds the lock.
struct ConsoleHost {
  SRWLOCK lock = SRWLOCK_INIT;
  HANDLE out = nullptr;
  bool missing = false;  // no standard output a text can be written to
  // The run's own thread, whose console write an interrupt may cut short.
  HANDLE run_thread = nullptr;
  bool report_begun = false;
  bool cut_short = false;      // the interrupt stopped a write the system did not complete
  bool write_aborted = false;  // the last write request ended with ERROR_OPERATION_ABORTED
  volatile LONG interrupted = 0;
  // Standard output's disk file, when the system tells its identity: no
  // result may be it.
  bool file_known = false;
  DWORD file_volume = 0;
  DWORD file_index_high = 0;
  DWORD file_index_low = 0;
};

ConsoleHost g_host;

// How long an interrupt lets a console write in progress run before it
// stops it: far longer than a write that is served, far shorter than a
// user's patience with a stalled pipe.
constexpr DWORD kWriteGraceMs = 250;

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

}  // namespace

namespace console {

void EnterStream() { AcquireSRWLockExclusive(&g_host.lock); }
void LeaveStream() { ReleaseSRWLockExclusive(&g_host.lock); }

void BeforeHandOver() {}

// Where there is no standard output, a request fails as a write to a
// closed descriptor does on POSIX: with the general failure, and nothing is
// handed to the system.
int WriteRequest(const char* data, std::size_t n, std::size_t& taken) {
  if (g_host.missing) {
    taken = 0;
    g_host.write_aborted = false;
    return kErrGeneralFailure;
  }
  DWORD done = 0;
  BOOL ok = WriteFile(g_host.out, data, static_cast<DWORD>(n), &done, nullptr);
  DWORD code = ok ? 0 : GetLastError();
  g_host.write_aborted = code == ERROR_OPERATION_ABORTED;
  taken = done;
  if (!ok) return ErrorNumberFor(static_cast<int>(code), IoKind::Write);
  return StoredCountError(n, done);
}

// The bytes the system did not take are still held here; the interrupt
// leaves them be when it was the interrupt that stopped the write.
void AfterHandOver() {
  if (g_host.write_aborted && g_host.interrupted != 0) {
    // The interrupt stopped this write: the stream is stalled, and the
    // interrupt ends the process. This thread waits for that.
    g_host.cut_short = true;
    ReleaseSRWLockExclusive(&g_host.lock);
    Sleep(INFINITE);
  }
}

// An interrupt that came first ends the run (it may have cut short the
// very request that failed); from here on, none does.
void BeginFailureReport() {
  AcquireSRWLockExclusive(&g_host.lock);
  if (g_host.interrupted != 0) {
    ReleaseSRWLockExclusive(&g_host.lock);
    Sleep(INFINITE);
  }
  g_host.report_begun = true;
  ReleaseSRWLockExclusive(&g_host.lock);
}

void WriteReportCharacter(const char* c) {
  DWORD done = 0;
  (void)WriteFile(g_host.out, c, 1, &done, nullptr);
}

}  // namespace console

void OpenConsole() {
  AcquireSRWLockExclusive(&g_host.lock);
  g_host.out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (g_host.run_thread == nullptr)
    DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(),
                    &g_host.run_thread, 0, FALSE, DUPLICATE_SAME_ACCESS);
  g_host.report_begun = false;
  g_host.cut_short = false;
  // A disk file gets the text in 128-byte blocks; a console, a pipe or
  // anything else is a device and gets each line at once. Where there is no
  // standard output, the stream counts as a device as well, so that its
  // first line fails (WriteRequest) and the stream with it, and the report
  // is lost with it.
  SetLastError(NO_ERROR);
  DWORD type = GetFileType(g_host.out);
  g_host.missing = NoOutput(g_host.out, type);
  bool device = type != FILE_TYPE_DISK;
  console::StartStream(device || g_host.missing);
  BY_HANDLE_FILE_INFORMATION info;
  g_host.file_known =
      !device && !g_host.missing && GetFileInformationByHandle(g_host.out, &info) != 0;
  g_host.file_volume = g_host.file_known ? info.dwVolumeSerialNumber : 0;
  g_host.file_index_high = g_host.file_known ? info.nFileIndexHigh : 0;
  g_host.file_index_low = g_host.file_known ? info.nFileIndexLow : 0;
  ReleaseSRWLockExclusive(&g_host.lock);
}

bool IsStandardOutput(const BY_HANDLE_FILE_INFORMATION& info) {
  return g_host.file_known && info.dwVolumeSerialNumber == g_host.file_volume &&
         info.nFileIndexHigh == g_host.file_index_high &&
         info.nFileIndexLow == g_host.file_index_low;
}

void WriteOutConsoleAtInterrupt() {
  InterlockedExchange(&g_host.interrupted, 1);
  // The run may be inside a line, or in a write. A write that is not done
  // after the grace time is stalled (a pipe nobody reads) and is asked to
  // stop, until the run lets go of the stream.
  // Where the system cannot stop it either, the run stays in that write;
  // the text it holds is the text of that write, and is not written again.
  ULONGLONG start = GetTickCount64();
  while (!TryAcquireSRWLockExclusive(&g_host.lock)) {
    ULONGLONG waited = GetTickCount64() - start;
    if (waited >= 2 * kWriteGraceMs) return;
    if (waited >= kWriteGraceMs && g_host.run_thread != nullptr)
      CancelSynchronousIo(g_host.run_thread);
    Sleep(1);
  }
  if (g_host.report_begun) {
    // The report is written whole and the run ends with its number.
    ReleaseSRWLockExclusive(&g_host.lock);
    Sleep(INFINITE);
  }
  // The text held is handed over here unless it is what a stalled write
  // could not hand over: writing it again would stall the interrupt too.
  if (!g_stream.failed && !g_stream.closed && !g_host.cut_short && g_stream.held > 0) {
    DWORD done = 0;
    (void)WriteFile(g_host.out, g_stream.buf, static_cast<DWORD>(g_stream.held), &done, nullptr);
    g_stream.held = 0;
  }
  // The lock stays taken: the run hands over no more text.
}

}  // namespace durvek
