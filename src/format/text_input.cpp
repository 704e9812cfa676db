#include "format/text_input.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "format/byte_words.h"

#include "numeric/shortcuts.h"

#if DURVEK_VECTOR_FORM_SSE2
#include <emmintrin.h>
#endif

namespace durvek {
namespace {

constexpr int kNone = -1;  // no character: the end of the file, or a failed read

// The next character without taking it; refills the buffer of a host file
// when it is empty. Bytes in memory are held whole, with nothing to refill.
int Peek(TextInput& in) {
  if (in.pos == in.len) {
    if (in.at_end || in.error != 0) return kNone;
    std::size_t got = 0;
    in.error = ReadBlock(in.file, in.buf, TextInput::kBlockSize, got);
    in.pos = 0;
    in.len = got;
    if (got == 0) {
      in.at_end = true;
      return kNone;
    }
  }
  return static_cast<unsigned char>(in.buf[in.pos]);
}

int Peek(MemoryTextInput& in) {
  return in.pos == in.len ? kNone : static_cast<unsigned char>(in.data[in.pos]);
}

// Marks of the CR and Ctrl-Z bytes of w: the lowest is that of the first of
// them, and there is none when w holds neither. A word without a control
// byte, as nearly every word of text is, is passed by one test.
std::uint64_t LineStopMarks(std::uint64_t w) {
  if (HasControlByte(w) == 0) return 0;
  return ZeroByteMarks(w ^ (kEveryByte * Byte(kCR))) |
         ZeroByteMarks(w ^ (kEveryByte * Byte(kCtrlZ)));
}

// TextRun, taken into each of its callers here: the word scan with the
// shortcuts, the byte loop without them and for the bytes of a short text.
template <bool shortcuts>
[[gnu::always_inline]] inline std::size_t Run(const char* p, std::size_t n) {
  std::size_t k = 0;
  if constexpr (shortcuts) {
    for (; k + 8 <= n; k += 8) {
      std::uint64_t marks = LineStopMarks(Load8(p + k));
      if (marks != 0) return k + static_cast<std::size_t>(LowestMarkedByte(marks));
    }
    // Fewer than eight bytes left, taken as the last word of p[0..n): it
    // overlaps bytes already passed, which hold no stop, so its lowest mark
    // lies in the bytes left.
    if (k != 0 && k < n) {
      std::uint64_t marks = LineStopMarks(Load8(p + n - 8));
      return marks != 0 ? n - 8 + static_cast<std::size_t>(LowestMarkedByte(marks)) : n;
    }
  }
  for (; k < n; ++k) {
    if (p[k] == kCR || p[k] == kCtrlZ) break;
  }
  return k;
}

// The usual line: its characters and its CR LF lie within the next 255
// bytes held. Then it is taken here at once, with no refill and no step per
// character. False, nothing taken, for any other line (one that runs on
// into the next block, ends at a Ctrl-Z or at a CR without LF, or is too
// long for that), which the steps then take.
template <typename Input>
bool TakeBufferedLine(Input& in, TextLine& line) {
  const char* p = in.bytes() + in.pos;
  std::size_t n = std::min<std::size_t>(in.len - in.pos, MaxLineLength);
  std::size_t k = Run<true>(p, n);
  if (k + 1 >= n || p[k] != kCR || p[k + 1] != kLF) return false;
  std::memcpy(line.text, p, k);
  line.length = static_cast<std::uint16_t>(k);
  in.pos += k + 2;
  return true;
}

// The end of a line whose characters are all taken, at the CR or Ctrl-Z
// (stop) that the buffer holds next: a Ctrl-Z stays, a CR is passed over, and an
// LF right after it too, which may take a refill.
template <typename Input>
void EndAtStop(Input& in, char stop) {
  if (stop == kCtrlZ) return;
  ++in.pos;  // the CR
  if (Peek(in) == kLF) ++in.pos;
}

// Passes over the rest of a line up to and including the CR, and an LF
// right after it; a Ctrl-Z or the end of the file stops this, the Ctrl-Z
// not taken.
template <bool shortcuts, typename Input>
void PassOverRest(Input& in) {
  for (;;) {
    if (Peek(in) == kNone) return;
    const char* p = in.bytes() + in.pos;
    std::size_t n = in.len - in.pos;
    std::size_t k = Run<shortcuts>(p, n);
    in.pos += k;
    if (k < n) {
      EndAtStop(in, p[k]);
      return;
    }
    // Else the buffer holds no end of the line.
  }
}

// The line rules in steps, a buffered run of characters at a time:
//   1. Characters up to a CR, a Ctrl-Z or the end of the file, at most 255
//      of them kept.
//   2. A CR or Ctrl-Z next: the line ends there (EndAtStop).
//   3. 255 characters kept: the rest of the line is passed over.
// Kept out of line, so that the usual line in ReadTextLineAs needs none of
// what these steps keep in registers.
template <bool shortcuts, typename Input>
[[gnu::noinline]] int ReadTextLineInSteps(Input& in, TextLine& line) {
  for (;;) {
    if (Peek(in) == kNone) return in.error;  // 1. the end of the file
    std::size_t room = MaxLineLength - line.length;
    std::size_t n = std::min(in.len - in.pos, room);
    const char* p = in.bytes() + in.pos;
    std::size_t k = Run<shortcuts>(p, n);
    std::memcpy(line.text + line.length, p, k);
    line.length = static_cast<std::uint16_t>(line.length + k);
    in.pos += k;
    if (k < n) {
      EndAtStop(in, p[k]);  // 2.
      return in.error;
    }
    if (line.length == MaxLineLength) break;
  }
  PassOverRest<shortcuts>(in);  // 3.
  return in.error;
}

}  // namespace

void StartTextInput(TextInput& in, FileHandle file) {
  in.file = file;
  in.pos = 0;
  in.len = 0;
  in.at_end = false;
  in.error = 0;
  // Every byte of the buffer set once, the ones no block has reached yet
  // among them, as the moves of a short rest take more than the rest.
  std::memset(in.buf, 0, sizeof in.buf);
}

template <bool shortcuts, typename Input>
int ReadTextLineAs(Input& in, TextLine& line) {
  line.length = 0;
  if constexpr (shortcuts) {
    if (TakeBufferedLine(in, line)) return in.error;
  }
  return ReadTextLineInSteps<shortcuts>(in, line);
}

template int ReadTextLineAs<true>(TextInput& in, TextLine& line);
template int ReadTextLineAs<false>(TextInput& in, TextLine& line);
template int ReadTextLineAs<true>(MemoryTextInput& in, TextLine& line);
template int ReadTextLineAs<false>(MemoryTextInput& in, TextLine& line);

template <bool shortcuts>
std::size_t TextRun(const char* p, std::size_t n) {
  return Run<shortcuts>(p, n);
}

template std::size_t TextRun<true>(const char* p, std::size_t n);
template std::size_t TextRun<false>(const char* p, std::size_t n);

#if DURVEK_VECTOR_FORM_SSE2
namespace {

// Marks of the CR and Ctrl-Z bytes among the 16 at p, bit i for p[i].
std::uint32_t StopMarks16(const char* p) {
  __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  __m128i stops =
      _mm_or_si128(_mm_cmpeq_epi8(b, _mm_set1_epi8(kCR)), _mm_cmpeq_epi8(b, _mm_set1_epi8(kCtrlZ)));
  return static_cast<std::uint32_t>(_mm_movemask_epi8(stops));
}

// The rest in 16-byte loads, each within buf[0..len), all bytes read in.
// The usual rest, part of a line, is at most 32 bytes: the last 32 held
// then give 32 marks, of which those below the rest (bytes passed already)
// are shifted out, with no branch on the length of the rest. A longer rest:
// from pos while more than 16 are left, then the last 16 held, of which
// the bytes below k are dropped from the marks. A buffer holding fewer
// than 32 takes the word scan.
bool RestHoldsNoStopInVectors(const TextInput& in) {
  std::size_t rest = in.len - in.pos;
  if (in.len < 32) return Run<true>(in.bytes() + in.pos, rest) == rest;
  if (rest <= 32) {
    std::uint64_t marks = StopMarks16(in.bytes() + in.len - 32) |
                          std::uint64_t{StopMarks16(in.bytes() + in.len - 16)} << 16;
    return marks >> (32 - rest) == 0;
  }
  std::size_t k = in.pos;
  for (; k + 16 < in.len; k += 16) {
    if (StopMarks16(in.bytes() + k) != 0) return false;
  }
  // 0 < in.len - k <= 16 bytes are left, or none when the rest is empty.
  return StopMarks16(in.bytes() + in.len - 16) >> (16 - (in.len - k)) == 0;
}

}  // namespace
#endif

template <bool shortcuts>
bool RestHoldsNoStop(const TextInput& in) {
  std::size_t rest = in.len - in.pos;
  if constexpr (shortcuts) {
#if DURVEK_VECTOR_FORM_SSE2
    return RestHoldsNoStopInVectors(in);
#else
    return Run<true>(in.bytes() + in.pos, rest) == rest;
#endif
  }
  return Run<false>(in.bytes() + in.pos, rest) == rest;
}

template bool RestHoldsNoStop<true>(const TextInput& in);
template bool RestHoldsNoStop<false>(const TextInput& in);

namespace {

// The rest moved to the start of the buffer. A rest of at most kShortRest
// bytes goes in four words, all four loaded before any is stored, as the
// two places may overlap; the bytes after the rest that go along lie past
// it, where the next block is read in. The loads end at most kShortRest
// bytes past len.
void MoveRest(TextInput& in, std::size_t rest) {
  static_assert(TextInput::kShortRest == 4 * sizeof(std::uint64_t) &&
                2 * TextInput::kBlockSize + TextInput::kShortRest <= TextInput::kBufferSize);
  const char* from = in.buf + in.pos;
  if (rest <= TextInput::kShortRest) {
    std::uint64_t word0 = Load8(from), word1 = Load8(from + 8), word2 = Load8(from + 16);
    std::uint64_t word3 = Load8(from + 24);
    StoreWord(word0, in.buf);
    StoreWord(word1, in.buf + 8);
    StoreWord(word2, in.buf + 16);
    StoreWord(word3, in.buf + 24);
    return;
  }
  std::memmove(in.buf, from, rest);
}

}  // namespace

bool ReadOnAfterRest(TextInput& in) {
  std::size_t rest = in.len - in.pos;
  if (in.at_end || in.error != 0 || rest > TextInput::kBlockSize) return false;
  if (!RestHoldsNoStop<true>(in)) return false;
  MoveRest(in, rest);
  std::size_t got = 0;
  in.error = ReadBlock(in.file, in.buf + rest, TextInput::kBlockSize, got);
  in.pos = 0;
  in.len = rest + got;
  if (got == 0) in.at_end = true;
  return true;
}

}  // namespace durvek
