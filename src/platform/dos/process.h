// The DOS process: what the start-up code in startup.S calls, and the
// ending of a run by the keyboard interrupt.
#ifndef DURVEK_PLATFORM_DOS_PROCESS_H
#define DURVEK_PLATFORM_DOS_PROCESS_H

#include <cstdint>

namespace durvek::dos {

// Ctrl-C or Ctrl-Break: the console text still held written out, the
// vectors found at start-up put back, exit code 255.
[[noreturn]] void EndAtKeyboardInterrupt();

}  // namespace durvek::dos

// Called from startup.S.
extern "C" {
// The command tail of the program segment prefix, as startup.S copied it:
// its length byte, then its text, ended by CR.
extern char dos_command_tail[128];
// The arguments for main: the program name and the command tail as one
// piece.
const char* const* DosArguments();
// The process ends with main's result.
[[noreturn]] void DosExit(int code);
// The handlers' C++ halves.
[[noreturn]] void DosKeyboardInterrupt();
[[noreturn]] void DosDivideFault(std::uint32_t code_offset);
// The handlers themselves, in the code segment.
void dos_divide_handler();
void dos_break_handler();
void dos_critical_handler();
}

#endif
