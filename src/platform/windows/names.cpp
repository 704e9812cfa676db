#include "platform/windows/names.h"

#include <windows.h>

#include "platform/errors.h"

namespace durvek {

int ToWideName(const char* name, WideName& wide) {
  int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name, -1, wide,
                              static_cast<int>(kMaxWideName));
  if (n != 0) return 0;
  DWORD code = GetLastError();
  // A name longer than the system allows is a path that cannot be found.
  if (code == ERROR_INSUFFICIENT_BUFFER) return kErrPathNotFound;
  return ErrorNumberFor(static_cast<int>(code), IoKind::Open);
}

}  // namespace durvek
