#include "batch/escape.h"

#include <cstddef>

#include "platform/batch/paths.h"

namespace durvek::batch {
namespace {

bool InRange(unsigned char c, unsigned char low, unsigned char high) {
  return c >= low && c <= high;
}

// The length of the well-formed UTF-8 sequence of two to four bytes that
// starts at text[i], or 0 where none does: no overlong form, no surrogate,
// nothing past U+10FFFF (the table of well-formed sequences of Unicode).
std::size_t MultiByteLength(std::string_view text, std::size_t i) {
  auto at = [&](std::size_t k) {
    return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0;
  };
  unsigned char lead = at(0);
  std::size_t length = 0;
  unsigned char low = 0x80;  // the second byte's range
  unsigned char high = 0xBF;
  if (InRange(lead, 0xC2, 0xDF)) {
    length = 2;
  } else if (InRange(lead, 0xE0, 0xEF)) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (InRange(lead, 0xF0, 0xF4)) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (!InRange(at(1), low, high)) return 0;
  for (std::size_t k = 2; k < length; ++k) {
    if (!InRange(at(k), 0x80, 0xBF)) return 0;
  }
  return length;
}

}  // namespace

std::string ShownPath(std::string_view path) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string shown;
  shown.reserve(path.size());
  for (std::size_t i = 0; i < path.size();) {
    auto c = static_cast<unsigned char>(path[i]);
    if (host::kPathSeparators.find(static_cast<char>(c)) != std::string_view::npos) {
      shown += host::kPathSeparator;
      ++i;
    } else if (c == '\\') {
      shown += "\\\\";
      ++i;
    } else if (c >= 0x20 && c < 0x7F) {
      shown += static_cast<char>(c);
      ++i;
    } else if (std::size_t n = c >= 0x80 ? MultiByteLength(path, i) : 0; n > 0) {
      shown.append(path.substr(i, n));
      i += n;
    } else {
      shown += {'\\', 'x', kDigits[c >> 4], kDigits[c & 15]};
      ++i;
    }
  }
  return shown;
}

}  // namespace durvek::batch
