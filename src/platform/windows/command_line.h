// The argument text of a Windows command line: what follows the program
// name, as UTF-8.
#ifndef DURVEK_PLATFORM_WINDOWS_COMMAND_LINE_H
#define DURVEK_PLATFORM_WINDOWS_COMMAND_LINE_H

#include <cstddef>

namespace durvek {

// The longest command line the system hands over, in UTF-16 units; each
// unit is at most three bytes of UTF-8.
inline constexpr std::size_t kMaxCommandLine = 32767;
inline constexpr std::size_t kMaxArgumentText = 3 * kMaxCommandLine + 1;

// Takes the program name off the 0-terminated command line (a quoted first
// token up to its closing quote, otherwise up to the first blank or tab) and
// converts the rest to UTF-8 into text, 0-terminated. Returns its length.
std::size_t TakeArgumentText(const wchar_t* command_line, char (&text)[kMaxArgumentText]);

}  // namespace durvek

#endif
