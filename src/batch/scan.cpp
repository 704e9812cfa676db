#include "batch/scan.h"

#include <algorithm>
#include <cstring>

#include "files/text_input.h"

namespace durvek::batch {
namespace {

constexpr std::size_t kReadSize = std::size_t{1} << 18;

// The counts over p[0..n), in one pass without a branch on the bytes, which
// the compiler takes many bytes at a time.
void Count(const char* p, std::size_t n, ByteLook& look) {
  std::size_t cr = 0, lone = 0;
  char before = 0;
  for (std::size_t i = 0; i < n; ++i) {
    cr += p[i] == kCR;
    lone += (p[i] == kLF) & (before != kCR);
    before = p[i];
  }
  look.cr = cr;
  look.lone_lf = lone;
}

// The line of the first lone LF, counted as the reader counts lines.
std::size_t LineOfFirstLoneLf(const char* p, std::size_t n) {
  std::size_t line = 1;
  for (std::size_t i = 0; i < n; ++i) {
    if (p[i] == kCR) ++line;
    if (p[i] == kLF && (i == 0 || p[i - 1] != kCR)) return line;
  }
  return line;
}

}  // namespace

ByteLook ReadAndLook(FileHandle file, std::vector<char>& bytes) {
  ByteLook look;
  std::size_t held = 0;
  for (;;) {
    if (bytes.size() < held + kReadSize) bytes.resize(std::min(held + kReadSize, kMaxHeldSource));
    std::size_t room = bytes.size() - held;
    if (room == 0) break;  // too long to hold whole
    std::size_t got = 0;
    if (ReadBlock(file, bytes.data() + held, room, got) != 0) return look;
    if (got == 0) {
      look.whole = true;
      break;
    }
    held += got;
  }
  const char* p = bytes.data();
  const void* z = std::memchr(p, kCtrlZ, held);
  std::size_t text = z == nullptr ? held : static_cast<std::size_t>(static_cast<const char*>(z) - p);
  const void* cr = std::memchr(p, kCR, text);
  look.title_length = cr == nullptr ? text : static_cast<std::size_t>(static_cast<const char*>(cr) - p);
  Count(p, text, look);
  if (look.lone_lf > 0) look.lone_lf_line = LineOfFirstLoneLf(p, text);
  bytes.resize(held);
  return look;
}

}  // namespace durvek::batch
