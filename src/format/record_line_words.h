// A record line in eight-byte words: each field (a "-" when negative, the
// digits, and the separator after it) is one word and one eight-byte store,
// straight into the output buffer.
#ifndef DURVEK_FORMAT_RECORD_LINE_WORDS_H
#define DURVEK_FORMAT_RECORD_LINE_WORDS_H

#include <bit>
#include <cstddef>
#include <cstdint>

#include "format/byte_words.h"
#include "format/records.h"
#include "format/text_output.h"

namespace durvek {

// A line, at most kMaxRecordLine bytes, is formatted straight into the
// output block, behind the bytes it holds, which are fewer than a block:
// the output has kRecordLineRoom bytes past the block for what the line
// writes beyond it (PutRecordField says which bytes it writes).
inline constexpr std::size_t kRecordLineRoom = TextOutput::kLineRoom;

// How far the stores of a line reach past its start: each field begins at
// most 7 bytes after the one before (6 characters and a blank), so the last
// begins at byte 21 at the latest, and its eight-byte store ends before
// byte 29. Past the line's own bytes they write only bytes past what the
// buffer holds.
inline constexpr std::size_t kLastFieldStart = std::size_t{3} * (6 + 1);
inline constexpr std::size_t kRecordLineReach = kLastFieldStart + 8;
static_assert(kMaxRecordLine < kRecordLineRoom && kRecordLineReach <= kRecordLineRoom);

// The five decimal digits of two magnitudes up to 32768 (that of -32768),
// each as values 0 to 9 in a word, one a byte, the first digit in the
// lowest byte: leading zeros included, nothing above byte 4.
struct FiveDigitsOfTwo {
  std::uint64_t first;
  std::uint64_t second;
};

// Both numbers are split at once, each in its own half of one word, every
// step a multiplication or subtraction whose results stay within their
// halves (32 bits, then 16), so that the halves never meet:
//   m = 10000 * top + rest, then rest = 100 * high + low, then each of high
//   and low into tens and ones.
// Each division by d is a multiplication by c and a shift by s, c / 2^s a
// little above 1 / d. With m = d q + r, 0 <= r <= d - 1, m c / 2^s is at
// least q + r / d and so at least q; it is exact as long as the excess
// m (c / 2^s - 1 / d) stays below 1 / d, the least room above the fraction
// r / d, which the bounds below show for each step.
inline FiveDigitsOfTwo SplitDigits(std::uint32_t a, std::uint32_t b) {
  std::uint64_t m = a | std::uint64_t{b} << 32;  // each half 0 to 32768
  // m / 10000: 6711 / 2^26 exceeds 1 / 10000 by a factor below 1 + 1.7e-5,
  // which adds less than 32768 * 1.7e-5 / 10000 < 1e-4 to each quotient,
  // at most 0.9999 + 1e-4 with its fraction. m * 6711 < 2^28 per half; after
  // the shift bits 0-1 and 32-33 are bits 26-27 of each product (the
  // quotient, 0 to 3), beyond the reach of the other half.
  std::uint64_t top = (m * 6711 >> 26) & 0x0000'0003'0000'0003;
  std::uint64_t rest = m - top * 10000;  // each half 0 to 9999, no borrow
  // rest / 100: 5243 / 2^19 exceeds 1 / 100 by a factor below 1 + 2.3e-5,
  // adding less than 9999 * 2.3e-5 / 100 < 0.003 to quotients whose
  // fraction is at most 0.99. rest * 5243 < 2^26 per half; the mask keeps
  // bits 19-25 of each product (the quotient, 0 to 99).
  std::uint64_t high = (rest * 5243 >> 19) & 0x0000'007F'0000'007F;
  // Four halves of 16 bits: high and low of a, high and low of b.
  std::uint64_t pairs = high | (rest - high * 100) << 16;
  // x / 10 for each, x from 0 to 99: 103 / 2^10 exceeds 1 / 10 by 6 / 10240,
  // adding at most 99 * 6 / 10240 < 0.06 to quotients whose fraction is at
  // most 0.9. x * 103 < 2^14 per 16 bits; the mask keeps bits 10-13 of each
  // product (the tens, 0 to 9).
  std::uint64_t tens = (pairs * 103 >> 10) & 0x000F'000F'000F'000F;
  std::uint64_t ones = pairs - tens * 10;
  // Tens in the low byte of each 16 bits, ones in the high byte: the eight
  // bytes are the last four digits of a, then those of b, in written order.
  std::uint64_t last_four = tens | ones << 8;
  return {(top & 0xFFFF'FFFF) | (last_four & 0xFFFF'FFFF) << 8, top >> 32 | last_four >> 32 << 8};
}

// The separators of a record line as characters in a word, the first in
// the lowest byte: a blank after each of the first three fields, CR LF after
// the last one.
struct Separator {
  std::uint64_t word;
  std::size_t length;
};
inline constexpr Separator kBlank = {' ', 1};
inline constexpr Separator kRecordEnd = {'\r' | '\n' << 8, 2};

// The field of a magnitude: its digit characters without leading zeros,
// first digit in the lowest byte, then the separator, then zero bytes; and
// the count of digits (1 for 0).
struct DigitWord {
  std::uint64_t word;
  std::size_t count;
};

// digits: the five digits of the magnitude from SplitDigits.
inline DigitWord DecimalDigits(std::uint64_t digits, Separator sep) {
  // The leading zeros are the zero bytes at the low end. Bit 32 (byte 4,
  // the last digit) is set so that at most four are dropped: 0 keeps its
  // one "0". The lowest set bit then lies in byte 4 - or in the first
  // nonzero digit's byte, whose index is the number of leading zeros.
  auto lowest = static_cast<unsigned>(std::countr_zero(digits | 1ULL << 32));
  std::size_t zeros = lowest / 8;
  // '0' (0x30) added to each of the five digits by an or, the same for 0-9
  // (below 0x10), and the separator set in bytes 5 and 6 just above them:
  // both in one constant for each separator. Shifting out the leading zeros
  // (zero bytes coming in on top) brings the separator right after the last
  // digit.
  std::uint64_t chars = digits | (0x30'3030'3030 | sep.word << 40);
  return {chars >> (8 * zeros), 5 - zeros};
}

inline std::uint32_t Magnitude(std::int16_t v) {
  return static_cast<std::uint32_t>(v < 0 ? -std::int32_t{v} : std::int32_t{v});
}

// v in its integer form followed by sep, at out, and the length of both;
// digits: the five digits of its magnitude from SplitDigits.
// The field word holds at most 6 characters of the number and 2 of the
// separator, so it fits and is stored whole: the characters kept, then zero
// bytes, which the next field or the bytes after the line overwrite. So a
// field that begins at p writes out[p] to out[p + 7] and no further.
inline std::size_t PutRecordField(std::int16_t v, std::uint64_t digits, Separator sep, char* out) {
  DigitWord dw = DecimalDigits(digits, sep);
  std::size_t negative = v < 0 ? 1 : 0;
  // The digits and separator (at most 5 + 2 bytes) move up one byte for the
  // "-" in the lowest.
  std::uint64_t word = dw.word << (8 * negative) | (negative != 0 ? '-' : 0);
  StoreWord(word, out);
  return negative + dw.count + sep.length;
}

// Record k in its line at out, and its length: at most kMaxRecordLine
// characters are kept, and the stores reach kRecordLineReach bytes. (One
// call of each function in a loop: they are then inlined, and the loops
// unrolled, rather than called for each number.)
inline std::size_t FormatRecordLineInWords(const RecordTable& t, int k, char* out) {
  const std::int16_t fields[4] = {t.colA[k], t.colB[k], t.colC[k], t.colD[k]};
  std::uint64_t digits[4];
  for (int i = 0; i < 4; i += 2) {
    FiveDigitsOfTwo two = SplitDigits(Magnitude(fields[i]), Magnitude(fields[i + 1]));
    digits[i] = two.first;
    digits[i + 1] = two.second;
  }
  std::size_t n = 0;
  for (int i = 0; i < 4; ++i) {
    n += PutRecordField(fields[i], digits[i], i < 3 ? kBlank : kRecordEnd, out + n);
  }
  return n;
}

}  // namespace durvek

#endif
