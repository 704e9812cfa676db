#include "platform/windows/wide_path.h"

#include <windows.h>

#include "platform/errors.h"

namespace durvek::host {

bool ToWide(const std::string& path, std::wstring& wide) {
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

int LastOpenError() { return ErrorNumberFor(static_cast<int>(GetLastError()), IoKind::Open); }

}  // namespace durvek::host
