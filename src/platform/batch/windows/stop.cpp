#include "platform/batch/stop.h"

#include <windows.h>

#include <atomic>

#include "platform/batch/windows/temporaries.h"

namespace durvek::host {
namespace {

std::atomic<bool> g_stop{false};

// How long the handler of an ending waits for the sources in progress to
// finish on their own, well inside the five seconds the system gives it.
constexpr DWORD kEndingGraceMs = 3000;
constexpr DWORD kEndingStepMs = 10;

// Ctrl-C and Ctrl-Break, on a thread of the system's own: only noted, so
// that the run can end cleanly. The close of the console, the log-off and
// the shut-down are noted too, but the system ends the process once the
// handler returns: so it first lets each source in progress finish (its
// result renamed, which then stays, or its temporary file removed), and
// removes whatever temporary file is left after a while, before it returns.
BOOL WINAPI OnControl(DWORD event) {
  g_stop.store(true, std::memory_order_relaxed);
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) return TRUE;
  for (DWORD waited = 0; waited < kEndingGraceMs && TemporariesInProgress() > 0;
       waited += kEndingStepMs) {
    Sleep(kEndingStepMs);
  }
  RemoveTemporariesInProgress();
  return TRUE;
}

}  // namespace

void CatchStopRequests() {
  // A device error fails the request at once; no window asks the user.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  SetConsoleCtrlHandler(OnControl, TRUE);
}

bool StopRequested() { return g_stop.load(std::memory_order_relaxed); }

}  // namespace durvek::host
