// The temporary files of this process that are neither renamed over their
// results nor removed yet, for the console control handler: when the
// console is closed or the user logs off or the system shuts down, the
// system ends the process once the handler returns, and none may be left.
#ifndef DURVEK_PLATFORM_BATCH_WINDOWS_TEMPORARIES_H
#define DURVEK_PLATFORM_BATCH_WINDOWS_TEMPORARIES_H

#include <cstddef>

namespace durvek::host {

// How many there are.
std::size_t TemporariesInProgress();

// Removes each (one still open goes when its handle is closed, at the
// latest when the process ends: it is created with the sharing that allows
// that), and refuses every temporary file asked for from now on, with 162.
void RemoveTemporariesInProgress();

}  // namespace durvek::host

#endif
