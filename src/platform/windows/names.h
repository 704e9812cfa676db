// Entry names between the tool's UTF-8 and the system's UTF-16, in fixed
// storage.
#ifndef DURVEK_PLATFORM_WINDOWS_NAMES_H
#define DURVEK_PLATFORM_WINDOWS_NAMES_H

#include <cstddef>

namespace durvek {

// A name of the current directory: 255 UTF-16 units and the terminating 0.
inline constexpr std::size_t kMaxWideName = 256;
using WideName = wchar_t[kMaxWideName];

// Converts the 0-terminated UTF-8 name. Returns 0, or the error number of a
// name the system cannot take (not UTF-8, or too long).
int ToWideName(const char* name, WideName& wide);

}  // namespace durvek

#endif
