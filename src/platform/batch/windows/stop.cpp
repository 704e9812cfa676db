#include "platform/batch/stop.h"

#include <windows.h>

#include <atomic>

namespace durvek::host {
namespace {

std::atomic<bool> g_stop{false};

// Ctrl-C, Ctrl-Break and the close of the console, on a thread of the
// system's own: only noted, so that the run can end cleanly.
BOOL WINAPI OnControl(DWORD) {
  g_stop.store(true, std::memory_order_relaxed);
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
