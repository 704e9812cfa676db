// Start-up and shut-down of the process: the signal dispositions the tool
// needs while it runs, and those it found, put back at the end.
#ifndef DURVEK_PLATFORM_PROCESS_H
#define DURVEK_PLATFORM_PROCESS_H

namespace durvek {

inline constexpr int kExitInterrupted = 255;

// Ctrl-C (SIGINT) ends the run at once with exit code 255 and no message,
// after the text held for standard output is written out. SIGPIPE and
// SIGXFSZ are ignored, so that a broken pipe and a file-size limit come back
// as failed writes.
void InstallHandlers();

// Puts back the dispositions found at start-up.
void RestoreHandlers();

}  // namespace durvek

#endif
