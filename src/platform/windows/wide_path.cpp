/*
 * Converts UTF-8 paths to the UTF-16 form the system is handed, and UTF-16 text back. ToSystemPath
 * chains the steps: ToWide, then GetFullPathNameW, and LongPathForm last, because "." and "/" are
 * no longer resolved behind the prefix. A conversion that fails leaves its output string
 * untouched.
 */
#include "platform/windows/wide_path.h"

#include <windows.h>

#include <string_view>

#include "platform/errors.h"

namespace durvek::host {

bool ToWide(const std::string& path, std::wstring& wide) {
  // With -1 the count includes the terminating 0, so an empty path gives 1 and 0 means failure
  // alone.
  int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.c_str(), -1, nullptr, 0);
  if (n == 0) return false;
  wide.assign(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.c_str(), -1, wide.data(), n);
  wide.pop_back();  // the terminating 0, which c_str() gives anyway
  return true;
}

bool ToUtf8(const wchar_t* wide, std::string& text) {
  int n =
      WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide, -1, nullptr, 0, nullptr, nullptr);
  if (n == 0) return false;
  text.assign(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide, -1, text.data(), n, nullptr, nullptr);
  text.pop_back();
  return true;
}

std::wstring LongPathForm(const std::wstring& full) {
  auto starts = [&](std::wstring_view head) { return full.starts_with(head); };
  if (starts(L"\\\\?\\") || starts(L"\\??\\") || starts(L"\\\\.\\")) return full;
  if (starts(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

bool ToSystemPath(const std::string& path, std::wstring& wide) {
  std::wstring given;
  if (!ToWide(path, given) || given.empty()) return false;
  // Asked twice: once for the length, once for the text (which the current
  // directory, read again, could make longer still; then asked once more).
  std::wstring full(MAX_PATH, L'\0');
  for (int attempt = 0; attempt < 4; ++attempt) {
    DWORD n =
        GetFullPathNameW(given.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (n == 0) return false;
    // A fitting result leaves the terminating 0 out of n, a short buffer counts it in: 300 units
    // give 301 at first, then 300 in a buffer of 301.
    if (n < full.size()) {
      full.resize(n);
      wide = LongPathForm(full);
      return true;
    }
    full.assign(n, L'\0');
  }
  return false;
}

// Valid only until another system call replaces the thread's last error.
int LastOpenError() { return ErrorNumberFor(static_cast<int>(GetLastError()), IoKind::Open); }

}  // namespace durvek::host
