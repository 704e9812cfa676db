// Whether the batch may show a progress line.
#ifndef DURVEK_PLATFORM_BATCH_TERMINAL_H
#define DURVEK_PLATFORM_BATCH_TERMINAL_H

namespace durvek::host {

// Whether standard error is a terminal.
bool ErrorStreamIsTerminal();

}  // namespace durvek::host

#endif
