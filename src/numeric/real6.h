// Six-byte real numbers: an exponent byte biased by 129 (0 means zero), then a
// 39-bit fraction below an implicit leading 1, the sign in the top bit of the
// last byte. Every operation keeps the bits that fit and drops the rest; no
// operation rounds. The arithmetic is done on whole numbers only, never on the
// machine's floating point, so that every result is exact to the bit.
#ifndef DURVEK_NUMERIC_REAL6_H
#define DURVEK_NUMERIC_REAL6_H

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "numeric/wide.h"

namespace durvek {

struct Real6 {
  std::uint8_t b[6];

  constexpr bool is_zero() const { return b[0] == 0; }
  constexpr bool is_negative() const { return b[0] != 0 && (b[5] & 0x80) != 0; }
  friend constexpr bool operator==(const Real6&, const Real6&) = default;
};

// The six bytes as one 48-bit whole number, byte 0 lowest: the exponent byte
// in bits 0-7, the fraction in bits 8-46, the sign in bit 47. At run time the
// bytes are moved as one piece, so that a Real6 stays in a register; built
// byte by byte, it went through memory and the wide reload of narrow stores
// stalled every operation.
constexpr std::uint64_t ToWord(Real6 r) {
  if (!std::is_constant_evaluated() && std::endian::native == std::endian::little) {
    // Two loads of the widths that a copy of the six bytes stores, so that
    // each is served from a store the processor has not yet written out.
    std::uint32_t low;
    std::uint16_t high;
    std::memcpy(&low, r.b, 4);
    std::memcpy(&high, r.b + 4, 2);
    return std::uint64_t{low} | std::uint64_t{high} << 32;
  }
  std::uint64_t w = 0;
  for (int i = 5; i >= 0; --i) w = w << 8 | r.b[i];
  return w;
}

constexpr Real6 FromWord(std::uint64_t w) {
  Real6 r{};
  if (!std::is_constant_evaluated() && std::endian::native == std::endian::little) {
    auto low = static_cast<std::uint32_t>(w);
    auto high = static_cast<std::uint16_t>(w >> 32);
    std::memcpy(r.b, &low, 4);
    std::memcpy(r.b + 4, &high, 2);
    return r;
  }
  for (int i = 0; i < 6; ++i) r.b[i] = static_cast<std::uint8_t>(w >> (8 * i));
  return r;
}

// Why an operation yielded no value. The error number is the one the tool
// reports when a failure of that kind stops the run.
enum class Real6Fault : std::uint8_t {
  None = 0,
  DivisionByZero = 200,
  Overflow = 205,
  OutOfRange = 207,
};

// The outcome of an operation that can fail. A failed outcome holds no
// value: value() on it ends the process, so a caller cannot go on with a
// made-up number by accident. The test of ok() that the caller makes anyway
// is the only cost; the compiler folds the second one inside value().
template <typename T>
class [[nodiscard]] Checked {
 public:
  static constexpr Checked Of(T v) { return Checked(v, Real6Fault::None); }
  static constexpr Checked Failed(Real6Fault f) { return Checked(T{}, f); }

  constexpr bool ok() const { return fault_ == Real6Fault::None; }
  constexpr Real6Fault fault() const { return fault_; }
  constexpr T value() const {
    if (!ok()) std::abort();
    return value_;
  }

 private:
  constexpr Checked(T v, Real6Fault f) : value_(v), fault_(f) {}
  T value_;
  Real6Fault fault_;
};

// A Real6 outcome in one 64-bit word: the six bytes in bits 0-47 and the
// fault in bits 48-55. As one whole number it travels in a register; as a
// seven-byte pair of value and fault the compilers built it in memory byte
// by byte on every return, which cost more than the arithmetic.
template <>
class [[nodiscard]] Checked<Real6> {
 public:
  static constexpr Checked Of(Real6 v) { return Checked(ToWord(v)); }
  // The value given as its word (ToWord), which must lie below 2^48: an
  // operation that builds its result as a word hands it on as it is.
  static constexpr Checked OfWord(std::uint64_t w) { return Checked(w); }
  static constexpr Checked Failed(Real6Fault f) {
    return Checked(std::uint64_t{static_cast<std::uint8_t>(f)} << 48);
  }

  constexpr bool ok() const { return (word_ >> 48) == 0; }
  constexpr Real6Fault fault() const { return static_cast<Real6Fault>(word_ >> 48); }
  constexpr Real6 value() const {
    if (!ok()) std::abort();
    return FromWord(word_);
  }

 private:
  explicit constexpr Checked(std::uint64_t word) : word_(word) {}
  std::uint64_t word_;
};

// A truncated whole number in one 64-bit word the same way: the value's 32
// bits in bits 0-31, the fault in bits 32-39. Built as a pair of fields, the
// result was merged into the caller's copy field by field, and each merge
// waited for the last one.
template <>
class [[nodiscard]] Checked<std::int32_t> {
 public:
  static constexpr Checked Of(std::int32_t v) { return Checked(static_cast<std::uint32_t>(v)); }
  static constexpr Checked Failed(Real6Fault f) {
    return Checked(std::uint64_t{static_cast<std::uint8_t>(f)} << 32);
  }

  constexpr bool ok() const { return (word_ >> 32) == 0; }
  constexpr Real6Fault fault() const { return static_cast<Real6Fault>(word_ >> 32); }
  constexpr std::int32_t value() const {
    if (!ok()) std::abort();
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(word_));
  }

 private:
  explicit constexpr Checked(std::uint64_t word) : word_(word) {}
  std::uint64_t word_;
};

using Real6Result = Checked<Real6>;
using TruncResult = Checked<std::int32_t>;

// The constants of the tool, each the largest Real6 not above its decimal.
inline constexpr Real6 kReal6Zero{{0x00, 0x00, 0x00, 0x00, 0x00, 0x00}};
inline constexpr Real6 kReal6One{{0x81, 0x00, 0x00, 0x00, 0x00, 0x00}};
inline constexpr Real6 ClockLimit{{0x86, 0x33, 0x33, 0x33, 0x33, 0x0F}};      // 35.8
inline constexpr Real6 ReferenceClock{{0x83, 0x3D, 0x0A, 0xD7, 0xA3, 0x18}};  // 4.77
inline constexpr Real6 kGainFactor{{0x82, 0xEF, 0xA7, 0xC6, 0x4B, 0x17}};     // 2.364
inline constexpr Real6 kGainOffset{{0x81, 0xDF, 0x4F, 0x8D, 0x97, 0x2E}};     // 1.364

// T(j): the Real6 nearest to 10^(4j), j = 0..9, used by the text conversion.
inline constexpr Real6 kPowerTable[10] = {
    {{0x81, 0x00, 0x00, 0x00, 0x00, 0x00}},  // 10^0
    {{0x8E, 0x00, 0x00, 0x00, 0x40, 0x1C}},  // 10^4
    {{0x9B, 0x00, 0x00, 0x20, 0xBC, 0x3E}},  // 10^8
    {{0xA8, 0x00, 0x10, 0xA5, 0xD4, 0x68}},  // 10^12
    {{0xB6, 0x04, 0xBF, 0xC9, 0x1B, 0x0E}},  // 10^16
    {{0xC3, 0xAC, 0xC5, 0xEB, 0x78, 0x2D}},  // 10^20
    {{0xD0, 0xCD, 0xCE, 0x1B, 0xC2, 0x53}},  // 10^24
    {{0xDE, 0xF9, 0x78, 0x39, 0x3F, 0x01}},  // 10^28
    {{0xEB, 0x2B, 0xA8, 0xAD, 0xC5, 0x1D}},  // 10^32
    {{0xF8, 0xC9, 0x7B, 0xCE, 0x97, 0x40}},  // 10^36
};

// ---- The unpacked working form -------------------------------------------

// Exponent byte, sign and 40-bit significand M = 2^39 + fraction. The value
// is (-1)^negative * M * 2^(exp - 168); exp == 0 stands for zero.
struct Real6Parts {
  int exp;
  bool negative;
  std::uint64_t mant;
};

inline constexpr std::uint64_t kHiddenBit = std::uint64_t{1} << 39;
inline constexpr std::uint64_t kMantLimit = std::uint64_t{1} << 40;

inline constexpr std::uint64_t kFractionMask = kHiddenBit - 1;

constexpr Real6Parts Unpack(Real6 r) {
  std::uint64_t w = ToWord(r);
  return {static_cast<int>(w & 0xFF), (w >> 47) != 0, kHiddenBit | ((w >> 8) & kFractionMask)};
}

// exp must be 1..255 and mant within 2^39..2^40-1.
constexpr Real6 Pack(int exp, bool negative, std::uint64_t mant) {
  return FromWord(static_cast<std::uint64_t>(exp & 0xFF) | (mant & kFractionMask) << 8 |
                  std::uint64_t{negative} << 47);
}

// ---- Operations -----------------------------------------------------------

// The addition on the operands as words (ToWord), defined in real6.cpp; Add
// and Sub hand their operands over in registers.
Real6Result AddWords(std::uint64_t wa, std::uint64_t wb);

inline constexpr std::uint64_t kSignBit = std::uint64_t{1} << 47;

inline Real6Result Add(Real6 a, Real6 b) { return AddWords(ToWord(a), ToWord(b)); }

// a - b is a + b with the sign bit of b inverted; a zero b is never looked at
// beyond its exponent byte, so its sign bit may be inverted too.
inline Real6Result Sub(Real6 a, Real6 b) { return AddWords(ToWord(a), ToWord(b) ^ kSignBit); }

Real6 Negate(Real6 a);

enum class Order : std::int8_t { Less = -1, Equal = 0, Greater = 1 };
Order Compare(Real6 a, Real6 b);

// The multiplication, the division and the two conversions between whole
// numbers and Real6 are defined here so that they are built into their
// callers: g++ passes a Real6 to and from a call byte by byte through
// memory, which cost more than the arithmetic itself.

// Mul's steps for the operands that the usual way below does not take: a
// zero operand, an exponent sum below 130 (where the result may underflow)
// or of 384 and more (where it overflows); the operands as words (ToWord),
// which stay in registers on the way. Defined in real6.cpp.
Real6Result MulEdge(std::uint64_t wa, std::uint64_t wb);

inline Real6Result Mul(Real6 a, Real6 b) {
  std::uint64_t wa = ToWord(a);
  std::uint64_t wb = ToWord(b);
  std::uint64_t ea = wa & 0xFF;
  std::uint64_t eb = wb & 0xFF;
  std::uint64_t t = ea + eb;

  // 1-2. The zero operands and the exponent sums at the edges of the range
  // take the full steps, in one test: a run's products never meet them. A
  // product of exponent bytes is 0 just when one of them is. From t = 130
  // up the exponent below is at least t - 129 >= 1, so it cannot underflow;
  // below 384 it is at most 255. t - 130 wraps to a huge number below 130.
  if (ea * eb == 0 || t - 130 >= 384 - 130) return MulEdge(wa, wb);

  // 3. The significands M = 2^39 + fraction as whole numbers in words:
  // M(a) * 2^24 (bit 63 set) and M(b) * 2^8 (bit 47 set), each the word
  // with the sign bit made the leading 1 and the exponent byte cleared.
  // The high word of their 128-bit product is then the integer part of
  // P * 2^32 / 2^64 = P / 2^32, P = M(a) * M(b) being from 2^78 to below
  // 2^80: a number of 47 or 48 bits.
  constexpr std::uint64_t kFraction = kFractionMask << 8;
  std::uint64_t ma = ((wa & kFraction) | kSignBit) << 16;
  std::uint64_t mb = (wb & kFraction) | kSignBit;
  auto high = static_cast<std::uint64_t>(WideMul(ma, mb) >> 64);

  // 4. Its top 40 bits: the integer part of P / 2^40 when P >= 2^79 (bit 47
  // of high set), else of P / 2^39; the integer part of the integer part
  // of P / 2^32, divided by 2^8 or 2^7, is just that. Taken without a
  // branch, as the two cases come in no order a predictor could learn.
  std::uint64_t wide = high >> 47;
  std::uint64_t mant = high >> (7 + wide);
  std::uint64_t exp = t - 129 + wide;

  // 5. Packed: the significand's leading 1 stands at bit 47 once shifted to
  // the fraction's place, just where the sign goes; it is replaced by the
  // exclusive or of the two signs. mant < 2^40, so the word is below 2^48.
  std::uint64_t sign = (wa ^ wb) & kSignBit;
  return Real6Result::OfWord(((mant << 8) ^ kSignBit ^ sign) | exp);
}

// Div's steps for the operands that the usual way below does not take: a
// zero operand, or an exponent difference below -127 or above 126 (where the
// result may underflow or overflow); the operands as words. Defined in
// real6.cpp.
Real6Result DivEdge(std::uint64_t wa, std::uint64_t wb);

inline Real6Result Div(Real6 a, Real6 b) {
  std::uint64_t wa = ToWord(a);
  std::uint64_t wb = ToWord(b);
  std::uint64_t ea = wa & 0xFF;
  std::uint64_t eb = wb & 0xFF;

  // 1-2. The zero operands (a zero divisor fails) and the exponent
  // differences t = ea - eb at the edges of the range take the full steps,
  // in one test: the run's quotients never meet them. From t = -127 to 126
  // the exponent below lies from 1 to 255, so the quotient can neither
  // underflow nor overflow. ea + 127 - eb wraps to a huge number for
  // t below -127.
  if (ea * eb == 0 || ea + 127 - eb >= 254) return DivEdge(wa, wb);

  // 3. The significands M = 2^39 + fraction: the word less its exponent
  // byte holds the fraction in bits 0-38 and the sign in bit 39, where the
  // leading 1 goes in its stead. A 40-bit quotient from an 80-bit dividend:
  // M(a) * 2^39 when M(a) >= M(b), else M(a) * 2^40, chosen without a
  // branch.
  std::uint64_t ma = (wa >> 8) | kHiddenBit;
  std::uint64_t mb = (wb >> 8) | kHiddenBit;
  std::uint64_t not_less = ma >= mb ? 1 : 0;
  std::uint64_t mant = QuotientShifted(ma, 40 - static_cast<int>(not_less), mb);
  std::uint64_t exp = ea + 128 + not_less - eb;

  // 4. Packed as Mul packs: the leading 1 at bit 47 replaced by the
  // exclusive or of the two signs.
  std::uint64_t sign = (wa ^ wb) & kSignBit;
  return Real6Result::OfWord(((mant << 8) ^ kSignBit ^ sign) | exp);
}

inline Real6 FromInt(std::int32_t v) {
  // The magnitude 1..2^31, taken in 64 bits so that -2^31 is no special case,
  // without a branch on the sign: with s all ones for a negative v and 0
  // otherwise, (v ^ s) - s is -v or v.
  auto wide_v = static_cast<std::uint64_t>(std::int64_t{v});
  std::uint64_t s = std::uint64_t{0} - (wide_v >> 63);
  std::uint64_t mag = (wide_v ^ s) - s;
  // Its highest set bit moved to bit 47, the place of the significand's
  // leading 1 in the word, and cleared there, so that the bits below it are
  // the fraction in bits 8-46; the sign then goes into bit 47 and the
  // exponent byte, 128 plus the number of bits, into bits 0-7. Zero gives
  // nothing useful here (its bits taken as those of 1, so that the count
  // needs no test for zero) and becomes six zero bytes at the end.
  int bits = std::bit_width(mag | 1);
  std::uint64_t word = ((mag << (48 - bits)) & (kSignBit - 1)) | (s & kSignBit) |
                       static_cast<std::uint64_t>(128 + bits);
  return FromWord(v == 0 ? 0 : word);
}

inline TruncResult Trunc(Real6 a) {
  std::uint64_t w = ToWord(a);
  std::uint64_t e = w & 0xFF;
  // 1. A magnitude of 2^31 or more does not fit.
  if (e > 159) return TruncResult::Failed(Real6Fault::OutOfRange);
  // 2-3. Drop the fraction: toward zero on both sides. The word shifted
  // left by 15 holds the fraction in bits 23-61 and the sign in bit 62,
  // where the leading 1 goes in its stead: M * 2^23, with the exponent
  // byte below bit 23. Shifted right by 191 - e, that is M / 2^(168 - e),
  // and a shift of 32 or more drops the exponent byte. Below 1 (an exponent
  // byte of 128 or less, zero included) the shift is 63 or more, which
  // leaves nothing of m, a number below 2^63; capped at 63 it stays
  // defined. No branch on the size: values just above and below 1 are
  // common.
  std::uint64_t m = (w << 15) | (std::uint64_t{1} << 62);
  std::uint64_t mag = m >> std::min<std::uint64_t>(191 - e, 63);
  // The sign without a branch: with s all ones for a negative number and 0
  // otherwise, (mag ^ s) - s is -mag or mag.
  std::uint64_t s = std::uint64_t{0} - (w >> 47);
  return TruncResult::Of(static_cast<std::int32_t>(static_cast<std::uint32_t>((mag ^ s) - s)));
}

// ---- Whole numbers divided by one fixed Real6 ----------------------------
//
// The rescaling divides every value of a run by the same ClockRatio and
// truncates the quotient. For a whole number n and a positive divisor
// d = M(d) * 2^(e - 168), Trunc(Div(FromInt(n), d)) is the integer part of
// |n| * 2^(168 - e) / M(d), with the sign of n. The division cuts its exact
// quotient to 40 bits, that is to a multiple of a power of two, and the
// truncation then cuts it to a whole number; two such cuts are one, as the
// integer part of (the integer part of x) / 2^j is the integer part of
// x / 2^j. The same holds where the quotient's exponent byte is below 128:
// the value is below 0.5 and both ways give 0. The quotient of whole numbers
// is then taken with a reciprocal of M(d) prepared once, as one
// multiplication and at most one correction step.

struct Real6Divisor {
  std::uint64_t word;        // the six bytes of the divisor it was prepared for
  bool usable;               // positive, with 0 <= shift <= 63
  int shift;                 // 168 - e
  std::uint64_t mant;        // M(d)
  std::uint64_t reciprocal;  // the integer part of 2^64 / M(d)
};

Real6Divisor PrepareDivisor(Real6 d);

// |n| in 64 bits, -2^31 included.
inline std::uint64_t MagnitudeOf(std::int32_t n) {
  return n < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(std::int64_t{n})
               : static_cast<std::uint64_t>(n);
}

// Trunc(Div(FromInt(n), d)) by the short way, for a caller that knows that
// it applies: d is usable and |n| * 2^shift fits in 64 bits.
inline std::int32_t ShortTruncatedQuotient(std::int32_t n, const Real6Divisor& d) {
  std::uint64_t q = QuotientByReciprocal(MagnitudeOf(n) << d.shift, d.mant, d.reciprocal);
  auto mag = static_cast<std::int32_t>(q);
  return n < 0 ? -mag : mag;
}

// Trunc(Div(FromInt(n), d)) into result, and true, when the short way
// applies: d is usable and |n| * 2^shift fits in 64 bits. The quotient then
// lies below 2^25, so neither the division nor the truncation can fail.
// Otherwise false, and the caller takes the plain steps, which also tell
// which of them fails.
inline bool TruncatedQuotient(std::int32_t n, const Real6Divisor& d, std::int32_t& result) {
  if (!d.usable || std::bit_width(MagnitudeOf(n)) + d.shift > 64) return false;
  result = ShortTruncatedQuotient(n, d);
  return true;
}

// Steps of the text conversion, exposed for its tests.
Real6Result MulTen(Real6 a);
Real6 PowerOfTen(int k);  // k = 0..38
Real6Result ScaleByPowerOfTen(Real6 a, int n);

// Text to Real6. A rejected text gives zero with accepted == false and the
// position (from 1) at which the reading stopped, or length + 1 when it
// stopped after the last character.
struct TextConversion {
  Real6 value;
  bool accepted;
  int position;
};
TextConversion TextToReal6(const char* text, std::size_t length);

}  // namespace durvek

#endif
