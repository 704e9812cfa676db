/*
 * Tells whether standard error is a console: GetConsoleMode fails for a file or pipe.
 */
#include "platform/batch/terminal.h"

#include <windows.h>

namespace durvek::host {

bool ErrorStreamIsTerminal() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

}  // namespace durvek::host
