#include "batch/scan.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "format/byte_words.h"
#include "format/text_input.h"
#include "numeric/shortcuts.h"

#if DURVEK_VECTOR_FORM_SSE2
#include <emmintrin.h>
#endif

namespace durvek::batch {
namespace {

constexpr std::size_t kReadSize = std::size_t{1} << 18;

bool IsLoneLineFeed(const char* p, std::size_t i) {
  return p[i] == kLF && (i == 0 || p[i - 1] != kCR);
}

// The plain steps: a byte at a time, from byte 'from' on.
std::size_t CountLoneStepwise(const char* p, std::size_t from, std::size_t n) {
  std::size_t lone = 0;
  for (std::size_t i = from; i < n; ++i) lone += IsLoneLineFeed(p, i) ? 1 : 0;
  return lone;
}

#if DURVEK_VECTOR_FORM_SSE2
// The lone LF bytes among the 16 from p, each compared with the CR test of
// the byte before it, loaded one byte earlier: 0xFF in the lane of each.
[[gnu::always_inline]] inline __m128i LoneLineFeeds16(const char* p) {
  __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p - 1));
  return _mm_andnot_si128(_mm_cmpeq_epi8(before, _mm_set1_epi8(kCR)),
                          _mm_cmpeq_epi8(here, _mm_set1_epi8(kLF)));
}

// Whether p[1..n) holds a lone LF, 64 bytes a step; the bytes from the
// last whole step on are left to the caller, from the place returned.
std::size_t FirstUnlookedAfterNoLoneLf(const char* p, std::size_t n, bool& found) {
  __m128i any = _mm_setzero_si128();
  std::size_t i = 1;
  for (; i + 64 <= n; i += 64) {
    __m128i a = _mm_or_si128(LoneLineFeeds16(p + i), LoneLineFeeds16(p + i + 16));
    __m128i b = _mm_or_si128(LoneLineFeeds16(p + i + 32), LoneLineFeeds16(p + i + 48));
    any = _mm_or_si128(any, _mm_or_si128(a, b));
  }
  found = _mm_movemask_epi8(any) != 0;
  return i;
}

// A file with CR LF line ends, the usual one, holds no lone LF: the bytes
// are first only tested for one, 64 at a step, and counted 16 at a step
// (the lanes counting down from 0 by one for each, summed before any can
// wrap) only when the test finds some.
std::size_t CountLoneInVectors(const char* p, std::size_t n) {
  if (n < 17) return CountLoneStepwise(p, 0, n);
  std::size_t lone = IsLoneLineFeed(p, 0) ? 1 : 0;
  bool found = false;
  std::size_t i = FirstUnlookedAfterNoLoneLf(p, n, found);
  if (!found) return lone + CountLoneStepwise(p, i, n);
  i = 1;
  while (i + 16 <= n) {
    __m128i counts = _mm_setzero_si128();
    for (int step = 0; step < 255 && i + 16 <= n; ++step, i += 16) {
      counts = _mm_sub_epi8(counts, LoneLineFeeds16(p + i));
    }
    __m128i sums = _mm_sad_epu8(counts, _mm_setzero_si128());
    lone += static_cast<std::size_t>(_mm_cvtsi128_si64(sums)) +
            static_cast<std::size_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
  }
  return lone + CountLoneStepwise(p, i, n);
}
#endif

// The line of the first lone LF, counted as the reader counts lines.
std::size_t LineOfFirstLoneLf(const char* p, std::size_t n) {
  std::size_t line = 1;
  for (std::size_t i = 0; i < n; ++i) {
    if (p[i] == kCR) ++line;
    if (IsLoneLineFeed(p, i)) return line;
  }
  return line;
}

std::size_t LengthBefore(const char* p, std::size_t n, char c) {
  const void* at = std::memchr(p, c, n);
  return at == nullptr ? n : static_cast<std::size_t>(static_cast<const char*>(at) - p);
}

}  // namespace

// Eight bytes a word: the LF bytes of a word less those whose byte before
// (the word's own, or the last of the word before) is a CR.
std::size_t CountLoneLineFeedsInWords(const char* p, std::size_t n) {
  std::size_t lone = 0;
  std::uint64_t cr_before = 0;  // the mark of a CR in the last byte of the word before
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t w = Load8(p + i);
    std::uint64_t lf = BytesBelow(w ^ (kEveryByte * Byte(kLF)), 1);
    std::uint64_t cr = BytesBelow(w ^ (kEveryByte * Byte(kCR)), 1);
    lone += static_cast<std::size_t>(std::popcount(lf & ~(cr << 8 | cr_before)));
    cr_before = cr >> 56;
  }
  return lone + CountLoneStepwise(p, i, n);
}

template <bool shortcuts>
std::size_t CountLoneLineFeeds(const char* p, std::size_t n) {
  if constexpr (shortcuts) {
#if DURVEK_VECTOR_FORM_SSE2
    return CountLoneInVectors(p, n);
#else
    return CountLoneLineFeedsInWords(p, n);
#endif
  }
  return CountLoneStepwise(p, 0, n);
}

template std::size_t CountLoneLineFeeds<true>(const char* p, std::size_t n);
template std::size_t CountLoneLineFeeds<false>(const char* p, std::size_t n);

bool ReadWhole(FileHandle file, HeldSource& held) {
  constexpr std::size_t kPadding = MemoryTextInput::kPadding;
  held.size = 0;
  for (;;) {
    std::size_t want =
        held.size + kReadSize < kMaxHeldSource ? held.size + kReadSize : kMaxHeldSource;
    // Grown, never shrunk: what a larger source once needed stays for the next.
    if (held.bytes.size() < want + kPadding) held.bytes.resize(want + kPadding);
    std::size_t room = want - held.size;
    if (room == 0) return false;  // too long to hold whole
    std::size_t got = 0;
    if (ReadBlock(file, held.bytes.data() + held.size, room, got) != 0) return false;
    if (got == 0) return true;
    held.size += got;
  }
}

std::size_t OffsetOfLine(const char* p, std::size_t n, std::size_t line) {
  std::size_t at = 0;
  for (std::size_t l = 1; l < line; ++l) {
    const void* cr = std::memchr(p + at, kCR, n - at);
    if (cr == nullptr) return n;
    at = static_cast<std::size_t>(static_cast<const char*>(cr) - p) + 1;
    if (at < n && p[at] == kLF) ++at;  // the LF of a CR LF belongs to the line end
  }
  return at;
}

namespace {

// The lines p[from..n) is cut into, and the first of them that is an end
// marker (counted from 1, 0 for none), leaving out lines of Ctrl-Z alone.
void CountLinesFrom(const char* p, std::size_t from, std::size_t n, TextEnd& end) {
  std::size_t line = 0;
  while (from < n) {
    const void* cr = std::memchr(p + from, kCR, n - from);
    std::size_t stop =
        cr == nullptr ? n : static_cast<std::size_t>(static_cast<const char*>(cr) - p);
    std::string_view text(p + from, stop - from);
    if (text.find_first_not_of(kCtrlZ) != std::string_view::npos) {
      ++line;
      ++end.lines_after;
      if (end.marker_after == 0 && text.size() >= kEndMarkerColumn &&
          text[kEndMarkerColumn - 1] == kEndMarkerDigit) {
        end.marker_after = end.ctrl_z_line + line;
      }
    } else {
      ++line;
    }
    from = stop + 1;
    if (from < n && p[from] == kLF) ++from;
  }
}

}  // namespace

TextEnd LookAtTextEnd(const char* p, std::size_t n, std::size_t text_length) {
  TextEnd end;
  std::size_t crs = 0;
  std::size_t line_start = 0;  // where the text's last line begins
  for (std::size_t i = 0; i < text_length; ++i) {
    if (p[i] != kCR) continue;
    ++crs;
    line_start = i + 1 < text_length && p[i + 1] == kLF ? i + 2 : i + 1;
  }
  end.last_line_open = line_start < text_length;
  end.lines = crs + (end.last_line_open ? 1 : 0);
  end.ctrl_z = text_length < n;
  if (end.ctrl_z) {
    end.ctrl_z_line = crs + 1;
    end.ctrl_z_column = text_length - line_start + 1;
    // The lines after the Ctrl-Z's own, which ends at the next CR.
    const void* cr = std::memchr(p + text_length, kCR, n - text_length);
    if (cr != nullptr) {
      std::size_t from = static_cast<std::size_t>(static_cast<const char*>(cr) - p) + 1;
      if (from < n && p[from] == kLF) ++from;
      CountLinesFrom(p, from, n, end);
    }
  }
  return end;
}

ByteLook LookAtBytes(const char* p, std::size_t n) {
  ByteLook look;
  look.size = n;
  look.text_length = LengthBefore(p, n, kCtrlZ);
  look.title_length = LengthBefore(p, look.text_length, kCR);
  look.lone_lf = CountLoneLineFeeds<kShortcuts>(p, look.text_length);
  if (look.lone_lf > 0) look.lone_lf_line = LineOfFirstLoneLf(p, look.text_length);
  return look;
}

}  // namespace durvek::batch
