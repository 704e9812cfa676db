#include "format/text_output.h"

#include <cstring>

#include "numeric/shortcuts.h"
#include "status/error_numbers.h"

namespace durvek {
namespace {

// The full block handed over: one request to the host file.
void HandOverBlock(TextOutput& out, std::size_t n) { out.error = WriteBlock(out.file, out.buf, n); }

// On to the next block of the room, past the n bytes handed over; a room
// that cannot take a further block past them is full.
void HandOverBlock(MemoryTextOutput& out, std::size_t n) {
  if (static_cast<std::size_t>(out.end - out.at) < n + MemoryTextOutput::kRoomPastText) {
    out.error = kErrShortWrite;
    return;
  }
  out.at += n;
}

}  // namespace

void StartTextOutput(TextOutput& out, FileHandle file) {
  out.file = file;
  out.len = 0;
  out.error = 0;
  // Every byte set once, as the move of a rest takes the whole room past
  // the block, not only the bytes the rest holds.
  std::memset(out.buf, 0, sizeof out.buf);
}

MemoryTextOutput TextOutputToMemory(char* room, std::size_t capacity) {
  int error = capacity < MemoryTextOutput::kRoomPastText ? kErrShortWrite : 0;
  return {room, room, room + capacity, 0, error, nullptr, nullptr};
}

template <typename Output>
void Put(Output& out, std::string_view text) {
  while (!text.empty() && out.error == 0) {
    std::size_t room = Output::kBlockSize - out.len;
    std::size_t n = text.size() < room ? text.size() : room;
    std::memcpy(out.block() + out.len, text.data(), n);
    out.len += n;
    text.remove_prefix(n);
    if (out.len == Output::kBlockSize) {
      HandOverBlock(out, Output::kBlockSize);
      out.len = 0;
    }
  }
}

template <typename Output>
void Flush(Output& out) {
  if (out.error == 0 && out.len > 0) HandOverBlock(out, out.len);
  out.len = 0;
}

template <typename Output>
void HandOverBlockAndMoveRest(Output& out) {
  HandOverBlock(out, Output::kBlockSize);
  out.len -= Output::kBlockSize;
  // In memory the rest already stands at the start of the next block.
  if constexpr (Output::kWritesBlocks) {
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
}

template void Put(TextOutput& out, std::string_view text);
template void Put(MemoryTextOutput& out, std::string_view text);
template void Flush(TextOutput& out);
template void Flush(MemoryTextOutput& out);
template void HandOverBlockAndMoveRest(TextOutput& out);
template void HandOverBlockAndMoveRest(MemoryTextOutput& out);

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
