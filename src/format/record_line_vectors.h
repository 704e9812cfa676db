// A record line in the 16-byte vector registers every x86-64 processor has:
// all four numbers of a record at once, each field worked out in an
// eight-byte lane. Only in a build that takes the SSE2 vector form
// (numeric/shortcuts.h); the others take the words form.
#ifndef DURVEK_FORMAT_RECORD_LINE_VECTORS_H
#define DURVEK_FORMAT_RECORD_LINE_VECTORS_H

#include "numeric/shortcuts.h"

#if DURVEK_VECTOR_FORM_SSE2
#include <emmintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "format/byte_words.h"
#include "format/record_line_words.h"
#include "format/records.h"
#include "format/vector_constant.h"

namespace durvek {

// The same line from the vector registers: each number's field is worked
// out in an eight-byte lane, two lanes to a register, all four at each step.
// The lane of a field, its lowest byte first, is
//   byte 0: the room for a "-",   bytes 1-5: the five digits,
//   byte 6: a blank (CR for the last field),   byte 7: zero (LF for the last).
// The room and the leading zeros, the field's lead, are made "-"
// characters; the field is then that word shifted down past its lead, all
// of it for a number of 0 or more, all but its last byte, which is then the
// "-", for a negative one. The words are stored one after another, each
// where the one before ends, as in the words form, and reach as far
// (kRecordLineReach).
//
// The constants of _mm_mullo_epi16 go through Opaque (see there).
// _mm_mulhi_epu16(x, c) gives x c / 2^16, truncated, in each 16-bit lane:
// each division by d below is that and a shift by s, c / 2^(16 + s) a little
// above 1 / d, exact while the excess stays below the least room 1 / d above
// any fraction r / d (see SplitDigits); the tests take every 16-bit value
// through it.

// A 16-bit constant in every 16-bit lane, given as the unsigned number.
inline __m128i Every16(std::uint16_t c) { return _mm_set1_epi16(static_cast<short>(c)); }

// Two eight-byte lanes, the first field's in the lower one.
inline __m128i TwoLanes(std::uint64_t first, std::uint64_t second) {
  return _mm_set_epi64x(static_cast<long long>(second), static_cast<long long>(first));
}

inline std::uint64_t LowerLane(__m128i x) {
  return static_cast<std::uint64_t>(_mm_cvtsi128_si64(x));
}
inline std::uint64_t UpperLane(__m128i x) { return LowerLane(_mm_unpackhi_epi64(x, x)); }

// The characters of a field's lane other than the digits' values: '0' (0x30)
// in bytes 0-5, to be or'ed onto the values 0 to 9 (below 0x10), and the
// separator above them; and the bytes that can be lead, 0 in bytes 0-4 and
// 0xFF, which no byte of the lane holds, from byte 5 up (the last digit is
// always kept).
inline constexpr std::uint64_t kFieldCharacters = 0x0020'3030'3030'3030;
inline constexpr std::uint64_t kLastFieldCharacters = 0x0A0D'3030'3030'3030;
inline constexpr std::uint64_t kLeadBytes = 0xFFFF'FF00'0000'0000;

// Steps 1 and 2 for the numbers in the eight 16-bit lanes of v, each
// record's four in lanes 0-3 or 4-7: their signs, and their parts top, high
// and low, m = 10000 top + 100 high + low for the magnitude m.
struct NumberParts {
  __m128i sign, top, high, low;
};

inline NumberParts SplitNumbers(__m128i v) {
  // 1. The signs (-1 for a negative number, else 0) and magnitudes, 0 to
  //    32768 as unsigned lanes (x ^ -1 less -1 is -x).
  __m128i sign = _mm_srai_epi16(v, 15);
  __m128i m = _mm_sub_epi16(_mm_xor_si128(v, sign), sign);

  // 2. m = 10000 top + rest, then rest = 100 high + low.
  //    m / 10000: 53688 / 2^29 exceeds 1 / 10000 by a factor below
  //    1 + 1.7e-5, adding less than 32768 * 1.7e-5 / 10000 < 1e-4.
  //    rest / 100: 5243 / 2^19 exceeds 1 / 100 by a factor below 1 + 2.3e-5,
  //    adding less than 9999 * 2.3e-5 / 100 < 0.003.
  __m128i top = _mm_srli_epi16(_mm_mulhi_epu16(m, Every16(53688)), 13);
  __m128i rest = _mm_sub_epi16(m, _mm_mullo_epi16(top, Opaque(Every16(10000))));
  __m128i high = _mm_srli_epi16(_mm_mulhi_epu16(rest, Every16(5243)), 3);
  __m128i low = _mm_sub_epi16(rest, _mm_mullo_epi16(high, Opaque(Every16(100))));
  return {sign, top, high, low};
}

// Steps 3 to 9 for one record: its line at out from the signs and tops of
// its numbers in lanes 0-3 of sign and top, their highs in lanes 0-3 of
// pairs and lows in lanes 4-7; and the line's length.
[[gnu::always_inline]] inline std::size_t PutLineFromParts(__m128i sign, __m128i top, __m128i pairs,
                                                           char* out) {
  // 3. The eight numbers of 0 to 99, high in lanes 0-3 and low in 4-7, into
  //    tens and ones: x / 10 as x 6554 / 2^16, 6554 / 2^16 exceeding 1 / 10
  //    by less than 6.2e-6, adding less than 99 * 6.2e-6 < 0.001. The tens
  //    in the lower byte of each lane, the ones in the upper: the two digits
  //    in written order.
  __m128i tens = _mm_mulhi_epu16(pairs, Every16(6554));
  __m128i ones = _mm_sub_epi16(pairs, _mm_mullo_epi16(tens, Opaque(Every16(10))));
  __m128i two_digits = _mm_or_si128(tens, _mm_slli_epi16(ones, 8));

  // 4. Each number's five digits into its field's lane: the 16-bit parts of
  //    a lane are (room, top), (high), (low), (zero).
  __m128i zero = _mm_setzero_si128();
  __m128i room_top_high = _mm_unpacklo_epi16(_mm_slli_epi16(top, 8), two_digits);
  __m128i low_zero = _mm_unpackhi_epi16(two_digits, zero);
  __m128i digits_ab = _mm_unpacklo_epi32(room_top_high, low_zero);
  __m128i digits_cd = _mm_unpackhi_epi32(room_top_high, low_zero);

  // 5. The lead of each field: the bytes below the first that cannot be
  //    lead or is not zero, all 0xFF. With n marking those bytes (0xFF), the
  //    lead is ~n & (n - 1) in each lane: the bits below n's lowest set bit.
  __m128i every_bit = _mm_cmpeq_epi8(zero, zero);
  __m128i lead_bytes = TwoLanes(kLeadBytes, kLeadBytes);
  __m128i zero_ab = _mm_cmpeq_epi8(digits_ab, lead_bytes);
  __m128i zero_cd = _mm_cmpeq_epi8(digits_cd, lead_bytes);
  __m128i lead_ab =
      _mm_and_si128(zero_ab, _mm_add_epi64(_mm_xor_si128(zero_ab, every_bit), every_bit));
  __m128i lead_cd =
      _mm_and_si128(zero_cd, _mm_add_epi64(_mm_xor_si128(zero_cd, every_bit), every_bit));

  // 6. The characters: '0' or'ed onto the digits and the separators set;
  //    then the lead, which holds '0's, turned into "-" ('0' ^ '-' is 0x1D).
  __m128i minus = _mm_set1_epi8('0' ^ '-');
  __m128i chars_ab =
      _mm_xor_si128(_mm_or_si128(digits_ab, TwoLanes(kFieldCharacters, kFieldCharacters)),
                    _mm_and_si128(lead_ab, minus));
  __m128i chars_cd =
      _mm_xor_si128(_mm_or_si128(digits_cd, TwoLanes(kFieldCharacters, kLastFieldCharacters)),
                    _mm_and_si128(lead_cd, minus));

  // 7. The lead's length in each lane, 1 to 5, summed over its bytes (each 1
  //    after the mask) by _mm_sad_epu8 into the lane's low 16 bits; then
  //    gathered into 16-bit lanes 0-3, A to D, by two packs.
  __m128i one_each = _mm_set1_epi8(1);
  __m128i lead_length_ab = _mm_sad_epu8(_mm_and_si128(lead_ab, one_each), zero);
  __m128i lead_length_cd = _mm_sad_epu8(_mm_and_si128(lead_cd, one_each), zero);
  __m128i lead_length = _mm_packs_epi32(lead_length_ab, lead_length_cd);
  lead_length = _mm_packs_epi32(lead_length, lead_length);

  // 8. Each field drops its lead, one byte less for a negative number (the
  //    sign is -1), and keeps the rest of its word but for the zero byte 7:
  //    8 - 1 - dropped bytes, 8 - dropped for the last field, whose byte 7 is
  //    LF. The ends of the fields are the sums of the lengths up to each, all
  //    four at once: the lengths in the 16-bit parts of a word times 1 + 2^16
  //    + 2^32 + 2^48 (no part exceeds 29, nothing carries).
  __m128i dropped = _mm_add_epi16(lead_length, sign);
  __m128i length = _mm_sub_epi16(_mm_setr_epi16(7, 7, 7, 8, 0, 0, 0, 0), dropped);
  std::uint64_t dropped_bits = LowerLane(_mm_slli_epi16(dropped, 3));
  std::uint64_t ends = LowerLane(length) * 0x0001'0001'0001'0001;

  // 9. The four words, each shifted down past what it drops, stored where
  //    the field before ends.
  StoreWord(LowerLane(chars_ab) >> (dropped_bits & 63), out);
  StoreWord(UpperLane(chars_ab) >> (dropped_bits >> 16 & 63), out + (ends & 0xFFFF));
  StoreWord(LowerLane(chars_cd) >> (dropped_bits >> 32 & 63), out + (ends >> 16 & 0xFFFF));
  StoreWord(UpperLane(chars_cd) >> (dropped_bits >> 48 & 63), out + (ends >> 32 & 0xFFFF));
  return ends >> 48;
}

// Record k in its line at out, and its length.
inline std::size_t FormatRecordLineInVectors(const RecordTable& t, int k, char* out) {
  __m128i v = _mm_setr_epi16(t.colA[k], t.colB[k], t.colC[k], t.colD[k], 0, 0, 0, 0);
  NumberParts p = SplitNumbers(v);
  return PutLineFromParts(p.sign, p.top, _mm_unpacklo_epi64(p.high, p.low), out);
}

// Entries k and k + 1 of a column, in 16-bit lanes 0 and 1.
inline __m128i TwoEntries(const std::int16_t* column, int k) {
  std::int32_t both;
  std::memcpy(&both, column + k, 4);
  return _mm_cvtsi32_si128(both);
}

// Records k and k + 1 in their lines at out, one after the other, and the
// length of both: the numbers of both split at once, eight lanes at each
// step, record k's in lanes 0-3 and record k + 1's in 4-7; then each line
// from its half. The second line begins where the first ends, at most
// kMaxRecordLine bytes on, and its stores reach as far as one line's.
inline std::size_t FormatTwoRecordLinesInVectors(const RecordTable& t, int k, char* out) {
  static_assert(kMaxRecordLine + kRecordLineReach <= kRecordLineRoom);
  __m128i ab = _mm_unpacklo_epi16(TwoEntries(t.colA, k), TwoEntries(t.colB, k));
  __m128i cd = _mm_unpacklo_epi16(TwoEntries(t.colC, k), TwoEntries(t.colD, k));
  NumberParts p = SplitNumbers(_mm_unpacklo_epi32(ab, cd));
  std::size_t n = PutLineFromParts(p.sign, p.top, _mm_unpacklo_epi64(p.high, p.low), out);
  return n + PutLineFromParts(_mm_unpackhi_epi64(p.sign, p.sign), _mm_unpackhi_epi64(p.top, p.top),
                              _mm_unpackhi_epi64(p.high, p.low), out + n);
}

}  // namespace durvek

#endif
#endif
