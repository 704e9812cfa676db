// Paths of any length between the tool's UTF-8 and the system's UTF-16, for
// the services of durvek-batch.
#ifndef DURVEK_PLATFORM_WINDOWS_WIDE_PATH_H
#define DURVEK_PLATFORM_WINDOWS_WIDE_PATH_H

#include <string>

namespace durvek::host {

// The path in UTF-16; false for a text that is not UTF-8.
bool ToWide(const std::string& path, std::wstring& wide);

// The UTF-16 text in UTF-8; false for one that has no UTF-8 form (a lone
// surrogate).
bool ToUtf8(const wchar_t* wide, std::string& text);

// The error number of the system's last error for an open.
int LastOpenError();

}  // namespace durvek::host

#endif
