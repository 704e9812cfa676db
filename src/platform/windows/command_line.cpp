#include "platform/windows/command_line.h"

#include <windows.h>

namespace durvek {
namespace {

const wchar_t* SkipProgramName(const wchar_t* p) {
  if (*p == L'"') {
    ++p;
    while (*p != 0 && *p != L'"') ++p;
    if (*p == L'"') ++p;
    return p;
  }
  while (*p != 0 && *p != L' ' && *p != L'\t') ++p;
  return p;
}

}  // namespace

std::size_t TakeArgumentText(const wchar_t* command_line, char (&text)[kMaxArgumentText]) {
  text[0] = '\0';
  if (command_line == nullptr) return 0;
  const wchar_t* rest = SkipProgramName(command_line);
  if (*rest == 0) return 0;
  // A lone surrogate becomes the replacement character; every other unit
  // keeps its meaning. The text is never longer than its storage.
  int n = WideCharToMultiByte(CP_UTF8, 0, rest, -1, text, static_cast<int>(sizeof text), nullptr,
                              nullptr);
  if (n <= 0) {
    text[0] = '\0';
    return 0;
  }
  return static_cast<std::size_t>(n - 1);
}

}  // namespace durvek
