// Six-byte real numbers and their operations. Every operation keeps the bits
// that fit and drops the rest: none rounds, none keeps guard bits. The
// arithmetic is done on whole numbers only, never on the machine's floating
// point, so that every result is the same to the bit on every machine.
//
// The type itself is in real6_type.h, the outcome of an operation that can
// fail in checked.h. The operations built into their callers have their
// bodies in real6_inline.h, the others in real6.cpp and real6_text.cpp.
#ifndef DURVEK_NUMERIC_REAL6_H
#define DURVEK_NUMERIC_REAL6_H

#include <cstddef>
#include <cstdint>

#include "numeric/checked.h"
#include "numeric/real6_type.h"

namespace durvek {

// ---- Constants ------------------------------------------------------------

// The constants of the tool, each the largest Real6 not above its decimal.
inline constexpr Real6 kReal6Zero{{0x00, 0x00, 0x00, 0x00, 0x00, 0x00}};
inline constexpr Real6 kReal6One{{0x81, 0x00, 0x00, 0x00, 0x00, 0x00}};
inline constexpr Real6 ClockLimit{{0x86, 0x33, 0x33, 0x33, 0x33, 0x0F}};      // 35.8
inline constexpr Real6 ReferenceClock{{0x83, 0x3D, 0x0A, 0xD7, 0xA3, 0x18}};  // 4.77
inline constexpr Real6 kGainFactor{{0x82, 0xEF, 0xA7, 0xC6, 0x4B, 0x17}};     // 2.364
inline constexpr Real6 kGainOffset{{0x81, 0xDF, 0x4F, 0x8D, 0x97, 0x2E}};     // 1.364

// T(j), the Real6 nearest to 10^(4j), for j = 0..9: the table the text
// conversion takes its powers of ten from.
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

// ---- Operations -----------------------------------------------------------
//
// e(a) is the exponent byte of a, M(a) its significand: 2^39 + its fraction,
// a 40-bit whole number.
// "Cut" means the exact result with its significand cut to 40 bits; a result
// below the smallest magnitude 2^-128 is zero, never a failure.

// a + b: a zero operand hands the other on unchanged; the sum of two numbers
// of one sign is cut; a difference is taken after the operand with the
// smaller exponent has lost its low bits. Fails on overflow.
inline Real6Result Add(Real6 a, Real6 b);

// a - b, the addition of a and of b with its sign inverted.
inline Real6Result Sub(Real6 a, Real6 b);

// a with its sign inverted; zero stays six zero bytes.
Real6 Negate(Real6 a);

// The order of the values: negative < zero < positive.
enum class Order : std::int8_t { Less = -1, Equal = 0, Greater = 1 };
Order Compare(Real6 a, Real6 b);

// a * b, cut. Zero when an operand is zero or e(a) + e(b) < 128; fails on
// overflow when e(a) + e(b) >= 384, a test made before normalising.
inline Real6Result Mul(Real6 a, Real6 b);

// a / b, cut. Fails first for a zero b (zero / zero too), then on overflow;
// zero for a zero a or an underflow.
inline Real6Result Div(Real6 a, Real6 b);

// v as a Real6, always exact.
inline Real6 FromInt(std::int32_t v);

// The integer part of a, toward zero. Fails for a magnitude of 2^31 or more
// (-2^31 included): out of range.
inline TruncResult Trunc(Real6 a);

// ---- The same operations step by step ---------------------------------------
//
// Each is complete: the operation above for every operand, zero and the
// edges of the range included, by the plain steps. The operation above takes
// a shorter way where the shortcuts are on (shortcuts.h) and hands the
// operands it does not take to these.

// Mul and Div on the operands as words (ToWord), which stay in registers on
// the way in.
Real6Result MulStepwise(std::uint64_t wa, std::uint64_t wb);
Real6Result DivStepwise(std::uint64_t wa, std::uint64_t wb);
Real6 FromIntStepwise(std::int32_t v);
TruncResult TruncStepwise(Real6 a);

// The addition on the operands as words; Add and Sub hand them over so.
Real6Result AddWords(std::uint64_t wa, std::uint64_t wb);

// ---- Text to Real6 ----------------------------------------------------------

// Text to Real6. A rejected text gives zero with accepted == false and the
// position (from 1) at which the reading stopped, or length + 1 when it
// stopped after the last character.
struct TextConversion {
  Real6 value;
  bool accepted;
  int position;
};
TextConversion TextToReal6(const char* text, std::size_t length);

// Its steps, exposed for the tests:
// 10 * a as 1.25 * M(a) (the quarter losing M's two lowest bits) times 8,
// cut, and positive. Fails on overflow.
Real6Result MulTen(Real6 a);
// P(k), 10^k for k = 0..38: T(k / 4), multiplied by ten k mod 4 times.
Real6 PowerOfTen(int k);
// a * P(n) for n >= 0, a / P(-n) below; fails for n outside -38..38 or on
// overflow.
Real6Result ScaleByPowerOfTen(Real6 a, int n);

// ---- The working form ---------------------------------------------------

// Exponent byte, sign and significand M; exp == 0 stands for zero.
struct Real6Parts {
  int exp;
  bool negative;
  std::uint64_t mant;
};

inline constexpr std::uint64_t kHiddenBit = std::uint64_t{1} << 39;  // M's leading 1
inline constexpr std::uint64_t kMantLimit = std::uint64_t{1} << 40;
inline constexpr std::uint64_t kFractionMask = kHiddenBit - 1;
inline constexpr std::uint64_t kSignBit = std::uint64_t{1} << 47;  // in the word

constexpr Real6Parts Unpack(Real6 r);

// The Real6 of exp (1..255), negative and mant (2^39..2^40 - 1).
constexpr Real6 Pack(int exp, bool negative, std::uint64_t mant);

// The same as a word, with the sign given as the word's sign bit (0 or
// kSignBit) and the exponent and significand as whole numbers.
constexpr std::uint64_t PackWord(std::uint64_t exp, std::uint64_t sign, std::uint64_t mant);

}  // namespace durvek

#include "numeric/real6_inline.h"

#endif
