/*
 * A failing isatty, as on a closed descriptor, counts as no terminal.
 */
#include "platform/batch/terminal.h"

#include <unistd.h>

namespace durvek::host {

bool ErrorStreamIsTerminal() { return isatty(STDERR_FILENO) == 1; }

}  // namespace durvek::host
