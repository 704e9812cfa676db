// Standard output as the tool's text stream: a 128-byte buffer, lines ended
// by CR LF. A regular file gets the text in 128-byte blocks and the rest when
// the stream is closed; anything else (terminal, pipe, device, socket) gets
// each line as soon as it is complete.
#ifndef DURVEK_PLATFORM_CONSOLE_H
#define DURVEK_PLATFORM_CONSOLE_H

#include <string_view>

namespace durvek {

// Looks at what standard output is. Called once at start-up.
void OpenConsole();

// Appends first, second and CR LF. Returns 0, or the error number of the
// write request that failed; the rest of the line is then dropped and the
// stream takes no more text.
int WriteConsoleLine(std::string_view first, std::string_view second = {});

// Writes out the text still held, ignoring a failure, and closes the stream.
void CloseConsole();

// For the keyboard interrupt: writes out the text still held with no other
// step. Safe inside a signal handler, and on the thread of Windows' console
// control handler beside the run.
void WriteOutConsoleAtInterrupt();

// The failure report line, given whole with its line end, written
// character by character straight to standard output after the stream is
// closed. Once begun it is written whole; a failure of it is ignored.
void WriteFailureReport(std::string_view line);

}  // namespace durvek

#endif
