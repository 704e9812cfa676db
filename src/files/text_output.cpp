#include "files/text_output.h"

#include <cstring>

#include "numeric/shortcuts.h"

namespace durvek {

void StartTextOutput(TextOutput& out, FileHandle file) {
  out.file = file;
  out.len = 0;
  out.error = 0;
  // Every byte set once, as the move of a rest takes the whole room past
  // the block, not only the bytes the rest holds.
  std::memset(out.buf, 0, sizeof out.buf);
}

void Put(TextOutput& out, std::string_view text) {
  while (!text.empty() && out.error == 0) {
    std::size_t room = TextOutput::kBlockSize - out.len;
    std::size_t n = text.size() < room ? text.size() : room;
    std::memcpy(out.buf + out.len, text.data(), n);
    out.len += n;
    text.remove_prefix(n);
    if (out.len == TextOutput::kBlockSize) {
      out.error = WriteBlock(out.file, out.buf, TextOutput::kBlockSize);
      out.len = 0;
    }
  }
}

void Flush(TextOutput& out) {
  if (out.error == 0 && out.len > 0) out.error = WriteBlock(out.file, out.buf, out.len);
  out.len = 0;
}

void HandOverBlockAndMoveRest(TextOutput& out) {
  out.error = WriteBlock(out.file, out.buf, TextOutput::kBlockSize);
  out.len -= TextOutput::kBlockSize;
  // Fewer than kLineRoom bytes: the two places do not overlap. With the
  // shortcuts the whole room moves, a fixed 64 bytes in a few wide moves,
  // and no branch on the length of the rest; the bytes past the rest are
  // written over before any block holding them is handed over.
  static_assert(TextOutput::kLineRoom <= TextOutput::kBlockSize);
  if constexpr (kShortcuts) {
    std::memcpy(out.buf, out.buf + TextOutput::kBlockSize, TextOutput::kLineRoom);
  } else {
    std::memcpy(out.buf, out.buf + TextOutput::kBlockSize, out.len);
  }
}

std::size_t FormatInt(std::int16_t v, char* out) {
  // Digits from the right into a scratch area, then copied out in order.
  char digits[6];
  std::size_t n = 0;
  std::int32_t mag = v < 0 ? -std::int32_t{v} : v;
  do {
    digits[n++] = static_cast<char>('0' + mag % 10);
    mag /= 10;
  } while (mag != 0);
  std::size_t len = 0;
  if (v < 0) out[len++] = '-';
  while (n > 0) out[len++] = digits[--n];
  return len;
}

}  // namespace durvek
