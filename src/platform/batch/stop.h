// Stopping a long run cleanly: Ctrl-C and the request to terminate are
// caught and only noted, so that the run can finish the result in hand or
// leave nothing of it, and say how far it got.
#ifndef DURVEK_PLATFORM_BATCH_STOP_H
#define DURVEK_PLATFORM_BATCH_STOP_H

namespace durvek::host {

inline constexpr int kExitStopped = 130;

// From now on Ctrl-C (and SIGTERM, or closing the console) is noted instead
// of ending the process; a broken pipe and a file-size limit come back as
// failed writes.
void CatchStopRequests();

// Whether a stop was asked for. Safe from any thread.
bool StopRequested();

}  // namespace durvek::host

#endif
