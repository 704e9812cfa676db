#include "platform/batch/arguments.h"

#include <windows.h>

#include "platform/windows/wide_path.h"

// The C runtime's own splitting of the command line into wide arguments, by
// the rules its startup uses (quotes group, backslashes before a quote
// escape it); it lives in msvcrt.dll, which every program here imports.
extern "C" int __wgetmainargs(int* argc, wchar_t*** argv, wchar_t*** env, int expand,
                              int* startup_info);

namespace durvek::host {

std::vector<std::string> ProgramArguments(int, char**) {
  std::vector<std::string> args;
  int count = 0;
  wchar_t** wide = nullptr;
  wchar_t** env = nullptr;
  int startup_info = 0;
  if (__wgetmainargs(&count, &wide, &env, 0, &startup_info) < 0 || wide == nullptr) return args;
  for (int i = 1; i < count; ++i) {
    std::string text;
    // A lone surrogate has no UTF-8 form; the replacement character stands
    // for it, so that the path cannot be found rather than naming another.
    if (!ToUtf8(wide[i], text)) text = "\xEF\xBF\xBD";
    args.push_back(text);
  }
  return args;
}

}  // namespace durvek::host
