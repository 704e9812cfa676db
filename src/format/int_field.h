// The integer fields of a source line. The plain steps take any field; the
// word form takes the one form that the data lines nearly always hold,
// decimal digits right-aligned in their columns, eight bytes at a time.
#ifndef DURVEK_FORMAT_INT_FIELD_H
#define DURVEK_FORMAT_INT_FIELD_H

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "format/byte_words.h"
#include "format/vector_constant.h"

#include "numeric/shortcuts.h"

#if DURVEK_VECTOR_FORM_SSE2
#include <emmintrin.h>
#endif

namespace durvek {

// The value of an integer field: leading blanks, an optional sign, then
// decimal digits or "$" and hexadecimal digits running to the end of the
// text. Invalid text gives 0. The value is formed exactly (at most six
// characters are given), so the caller tests it against the 16-bit range.
// ParseIntFieldShortcut takes the word form first, ParseIntFieldSteps the
// plain steps alone; ParseIntFieldAs<shortcuts> is the one or the other,
// ParseIntField the one the switch takes.
std::int32_t ParseIntFieldShortcut(std::string_view field);
std::int32_t ParseIntFieldSteps(std::string_view field);

template <bool shortcuts>
std::int32_t ParseIntFieldAs(std::string_view field) {
  if constexpr (shortcuts) return ParseIntFieldShortcut(field);
  return ParseIntFieldSteps(field);
}

inline std::int32_t ParseIntField(std::string_view field) {
  return ParseIntFieldAs<kShortcuts>(field);
}

// The word of a field of n characters, 1 to 6, from a word whose bytes 0 to
// n-1 are those characters: right-aligned, its last character in byte 7 and
// blanks in the bytes below the field. The blanks are leading blanks, which
// change neither the form nor the value.
constexpr std::uint64_t RightAligned(std::uint64_t text, std::size_t n) {
  return text << (8 * (8 - n)) | kEveryByte * ' ' >> (8 * n);
}

// The right-aligned word of the n characters at p, 1 to 6, reading no
// others: from four on two loads of four that overlap (the shared bytes are
// the same in both, so the OR keeps them); below four the first, middle and
// last, which are all.
inline std::uint64_t FieldWord(const char* p, std::size_t n) {
  std::uint64_t text =
      n >= 4 ? Load4(p) | Load4(p + n - 4) << (8 * (n - 4))
             : Byte(p[0]) | Byte(p[n / 2]) << (8 * (n / 2)) | Byte(p[n - 1]) << (8 * (n - 1));
  return RightAligned(text, n);
}

// The word form. For the right-aligned word w of a field of at most six
// characters: its value and true when the field is blanks, at most one "-"
// right before the digits, and decimal digits up to the end; false for any
// other text, which the plain steps then take. The widths of the numbers
// differ from line to line, so a branch per character would be guessed
// wrong often; here each step works on all eight bytes at once:
//   1. Mark the digits; they must run from the first one up to byte 7.
//   2. Below them only blanks, or a "-" right below the first digit.
//   3. Join the digits, neighbours first, in three multiplications.
// Inline: the data-line loop takes it at each of its four fields.
[[gnu::always_inline]] inline bool RightAlignedDecimal(std::uint64_t w, std::int32_t& value) {
  // 1. b ^ '0' is below 10 for exactly the digit bytes. first is the lowest
  // digit's mark, and 0 - first has every bit from it up set: the digits
  // have no gap when their marks are all the marks there. The first digit
  // lies in byte 2 or above, as bytes 0 and 1 are blanks below any field.
  std::uint64_t digits = BytesBelow(w ^ (kEveryByte * '0'), 10);
  std::uint64_t first = digits & (0 - digits);
  if (digits == 0 || digits != (kHighBits & (0 - first))) return false;
  std::uint64_t in_digits = 0 - (first >> 7);  // 0xFF in every digit byte
  // 2. A blank XOR a blank is 0 and '-' ^ ' ' is 0x0D, so below the digits
  // rest is 0 for blanks alone, and 0x0D in the byte right below the first
  // digit (15 bits below first) alone for a "-" there.
  std::uint64_t rest = (w ^ (kEveryByte * ' ')) & ~in_digits;
  std::uint64_t sign = 0x0D * (first >> 15);
  if (rest != 0 && rest != sign) return false;
  // 3. d holds the digits, the first of the field in the lowest digit byte,
  // zeros below it. d * (1 + (m << s)) >> s puts m times each part of s
  // bits plus the part above it into its place (the lower part holds the
  // higher place); no sum leaves its part, and the mask keeps the sums of
  // whole neighbours: 10 * d + e <= 99 in bytes, 100 * p + q <= 9999 in
  // 16-bit parts, 10000 * h + l in the low half.
  std::uint64_t d = w & (kEveryByte * 0x0F) & in_digits;
  d = (d * (1 + (10 << 8)) >> 8) & 0x00FF00FF00FF00FF;
  d = (d * (1 + (100 << 16)) >> 16) & 0x0000FFFF0000FFFF;
  d = d * (1 + (std::uint64_t{10000} << 32)) >> 32;
  auto v = static_cast<std::int32_t>(d);  // six digits at most: below 10^6
  value = rest != 0 ? -v : v;
  return true;
}

#if DURVEK_VECTOR_FORM_SSE2
// The vector form, for four right-aligned field words at once (those of a
// data line): true with the four values when every field has the form
// RightAlignedDecimal takes, else false, nothing given. The same steps as
// there, each on the 32 bytes of the four words in two vector registers:
//   1. Mark the digits and "-" of every byte, and whether every byte is a
//      digit, a blank or a "-"; the marks of the four words, byte 7 of word
//      i at bit 8 i + 7, make two 32-bit masks.
//   2. The form, for all four fields at once on the masks: every byte is
//      one of the three; each field's last byte is a digit; a digit's or a
//      "-"'s byte above it, within its field, is a digit.
//   3. Join the digits: pairs in each 16-bit lane, then fours in each 32-bit
//      lane; the eight fours of the four words, none above 9999, packed into
//      the 16-bit lanes of one register, and each word's two joined into its
//      32-bit lane, in order.
//   4. The signs: each word's "-" marks packed into its 32-bit lane, which
//      is then 0 just when the word has none.
// The four words come in two registers, the first two fields' in the lower
// and upper lane of ab, the last two's in those of cd.
inline __m128i DigitValues(__m128i w) { return _mm_sub_epi8(w, _mm_set1_epi8('0')); }

// 0xFF in the bytes of w that are digits, given d = DigitValues(w): b - '0'
// is at most 9, unsigned, for exactly those.
inline __m128i DigitBytes(__m128i d) {
  return _mm_cmpeq_epi8(_mm_min_epu8(d, _mm_set1_epi8(9)), d);
}

// The marks of two registers, the second's above the first's.
inline std::uint32_t Marks(__m128i first, __m128i second) {
  return static_cast<std::uint32_t>(_mm_movemask_epi8(first)) |
         static_cast<std::uint32_t>(_mm_movemask_epi8(second)) << 16;
}

// The digits d (0 in the other bytes) of two words as the numbers of their
// 32-bit lanes, each of four digits: byte 2 j holds the higher place of the
// pair in 16-bit lane j, and 16-bit lane 2 j the higher of the four in
// 32-bit lane j.
inline __m128i JoinFours(__m128i d) {
  __m128i pairs = _mm_add_epi16(
      _mm_mullo_epi16(_mm_and_si128(d, _mm_set1_epi16(0xFF)), Opaque(_mm_set1_epi16(10))),
      _mm_srli_epi16(d, 8));
  return _mm_madd_epi16(pairs, _mm_set1_epi32(1 << 16 | 100));
}

[[gnu::always_inline]] inline bool FourRightAlignedDecimals(__m128i ab, __m128i cd,
                                                            std::int32_t (&value)[4]) {
  // 1.
  __m128i d_ab = DigitValues(ab), d_cd = DigitValues(cd);
  __m128i digit_ab = DigitBytes(d_ab), digit_cd = DigitBytes(d_cd);
  __m128i minus_ab = _mm_cmpeq_epi8(ab, _mm_set1_epi8('-'));
  __m128i minus_cd = _mm_cmpeq_epi8(cd, _mm_set1_epi8('-'));
  __m128i blank = _mm_set1_epi8(' ');
  __m128i known =
      _mm_and_si128(_mm_or_si128(_mm_or_si128(digit_ab, minus_ab), _mm_cmpeq_epi8(ab, blank)),
                    _mm_or_si128(_mm_or_si128(digit_cd, minus_cd), _mm_cmpeq_epi8(cd, blank)));
  std::uint32_t digit_marks = Marks(digit_ab, digit_cd);
  std::uint32_t minus_marks = Marks(minus_ab, minus_cd);
  // 2. No last byte is a "-" once each is a digit, so no mark is shifted
  //    into the next field.
  constexpr std::uint32_t kLastBytes = 0x8080'8080;
  std::uint32_t below_digit = (digit_marks & ~kLastBytes) | minus_marks;
  if (_mm_movemask_epi8(known) != 0xFFFF || (digit_marks & kLastBytes) != kLastBytes ||
      (below_digit << 1 & ~digit_marks) != 0) {
    return false;
  }
  // 3. Each word's fours are its higher and lower four digits; 10000 and
  //    the fours fit the signed 16-bit lanes of _mm_madd_epi16.
  __m128i fours = _mm_packs_epi32(JoinFours(_mm_and_si128(d_ab, digit_ab)),
                                  JoinFours(_mm_and_si128(d_cd, digit_cd)));
  __m128i magnitude = _mm_madd_epi16(fours, _mm_set1_epi32(1 << 16 | 10000));
  // 4. The pack keeps each 16-bit lane not 0 as a byte not 0. The sign is
  //    then -1 for a word with a "-", else 0; x ^ -1 less -1 is -x.
  __m128i zero = _mm_setzero_si128();
  __m128i minus = _mm_packs_epi16(minus_ab, minus_cd);
  __m128i sign = _mm_cmpeq_epi32(_mm_cmpeq_epi32(minus, zero), zero);
  __m128i v = _mm_sub_epi32(_mm_xor_si128(magnitude, sign), sign);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(value), v);
  return true;
}

// The same for the four words as an array, in order.
inline bool FourRightAlignedDecimals(const std::uint64_t (&w)[4], std::int32_t (&value)[4]) {
  return FourRightAlignedDecimals(
      _mm_set_epi64x(static_cast<long long>(w[1]), static_cast<long long>(w[0])),
      _mm_set_epi64x(static_cast<long long>(w[3]), static_cast<long long>(w[2])), value);
}
#endif

}  // namespace durvek

#endif
