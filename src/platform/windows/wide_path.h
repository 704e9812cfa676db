// Paths of any length between the tool's UTF-8 and the system's UTF-16, for
// the services of durvek-batch.
#ifndef DURVEK_PLATFORM_WINDOWS_WIDE_PATH_H
#define DURVEK_PLATFORM_WINDOWS_WIDE_PATH_H

#include <string>

namespace durvek::host {

// The path in UTF-16; false for a text that is not UTF-8.
bool ToWide(const std::string& path, std::wstring& wide);

// The path as the system is to be handed it, in a form that passes 260
// characters: made absolute (a relative path from the current directory,
// "." and ".." taken out, '/' and '\' both separators, as the system reads
// any path) and then given the prefix \\?\ (\\?\UNC\ for a network path),
// under which the system takes it as it stands, at any length. A device
// name (NUL, CON) stays a device's. false for a text that is not UTF-8, or
// a path the system cannot make absolute.
bool ToSystemPath(const std::string& path, std::wstring& wide);

// The prefixed form of a path that is already absolute and taken apart as
// the system reads it (what GetFullPathNameW gives): C:\x becomes \\?\C:\x,
// \\server\share\x becomes \\?\UNC\server\share\x; a path already prefixed
// (\\?\ or \??\) and a device's (\\.\NUL) stay as they are.
std::wstring LongPathForm(const std::wstring& full);

// The UTF-16 text in UTF-8; false for one that has no UTF-8 form (a lone
// surrogate).
bool ToUtf8(const wchar_t* wide, std::string& text);

// The error number of the system's last error for an open.
int LastOpenError();

}  // namespace durvek::host

#endif
