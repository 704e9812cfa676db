#include "platform/process.h"

#include <windows.h>

#include "platform/command_line.h"
#include "platform/console.h"
#include "platform/windows/command_line.h"

namespace durvek {
namespace {

char g_argument_text[kMaxArgumentText];
const char* g_pieces[1] = {g_argument_text};
UINT g_saved_error_mode = 0;

// Ctrl-C, Ctrl-Break, and the close, log-off and shut-down events. The
// system runs this on a thread of its own; one event ends the process, a
// second that comes meanwhile waits for that.
volatile LONG g_ending = 0;

BOOL WINAPI OnControl(DWORD) {
  if (InterlockedExchange(&g_ending, 1) != 0) Sleep(INFINITE);
  WriteOutConsoleAtInterrupt();
  // The run's files are left to the system, as they stand.
  TerminateProcess(GetCurrentProcess(), kExitInterrupted);
  return TRUE;
}

}  // namespace

// The system hands over one text; the program's own arguments are not used.
CommandLine TakeCommandLine(int, const char* const*) {
  TakeArgumentText(GetCommandLineW(), g_argument_text);
  return {1, g_pieces};
}

void InstallHandlers() {
  // A device error fails the request at once; no window asks the user.
  g_saved_error_mode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  SetConsoleCtrlHandler(OnControl, TRUE);
}

void RestoreHandlers() {
  SetConsoleCtrlHandler(OnControl, FALSE);
  SetErrorMode(g_saved_error_mode);
}

}  // namespace durvek
