// Decimal text to six-byte real. The digits are gathered into an accumulator
// with the type's own multiplication by ten and addition, then scaled once by
// a power of ten taken from a small table: the same steps, and so the same
// cut bits, for every text.
#include <cstddef>
#include <cstdint>

#include "numeric/digits.h"
#include "numeric/real6.h"

namespace durvek {
namespace {

constexpr int kMaxPower = 38;      // the largest k of P(k) = PowerOfTen(k)
constexpr int kMaxExponent = 63;   // the written exponent lies within +-63
constexpr int kLowestScale = -74;  // n below this is rejected
constexpr int kSplitScale = -36;   // n below this is scaled in two steps

// accumulator * 10 + digit. A text whose digits reach the top of the number
// range fails here and is rejected.
Real6Result AppendDigit(Real6 acc, char digit) {
  Real6Result times_ten = MulTen(acc);
  if (!times_ten.ok()) return times_ten;
  return Add(times_ten.value(), FromInt(digit - '0'));
}

TextConversion Rejected(std::size_t index) {
  return TextConversion{kReal6Zero, false, static_cast<int>(index) + 1};
}

// Reads the exponent after its mark: an optional sign, then decimal digits or
// "$" and hexadecimal digits, formed as a 32-bit two's-complement number.
// Returns false when the digits are missing or do not fit.
bool ReadExponent(const char* text, std::size_t length, std::size_t& i, std::int32_t& exponent) {
  bool minus = false;
  if (i < length && (text[i] == '+' || text[i] == '-')) {
    minus = text[i] == '-';
    ++i;
  }
  std::uint32_t pattern = 0;
  std::size_t first;
  if (i < length && text[i] == '$') {
    ++i;
    first = i;
    std::uint64_t value = 0;
    for (; i < length && HexDigitValue(text[i]) >= 0; ++i) {
      value = value * 16 + static_cast<std::uint64_t>(HexDigitValue(text[i]));
      if (value > 0xFFFFFFFFu) return false;  // needs more than 32 bits
    }
    pattern = static_cast<std::uint32_t>(value);
  } else {
    first = i;
    std::uint64_t value = 0;
    for (; i < length && IsDecimalDigit(text[i]); ++i) {
      value = value * 10 + static_cast<std::uint64_t>(text[i] - '0');
      if (value >= std::uint64_t{1} << 31) return false;  // reaches 2^31
    }
    pattern = static_cast<std::uint32_t>(value);
  }
  if (i == first) return false;
  if (minus) pattern = 0u - pattern;  // negation in 32 bits
  exponent = static_cast<std::int32_t>(pattern);
  return true;
}

}  // namespace

Real6Result MulTen(Real6 a) {
  if (a.is_zero()) return Real6Result::Of(kReal6Zero);
  Real6Parts p = Unpack(a);
  // 1.25 * M, the two lowest bits of M lost from the quarter.
  std::uint64_t s = p.mant + (p.mant >> 2);
  int exp = p.exp;
  if (s >= kMantLimit) {
    s >>= 1;
    ++exp;
  }
  // Times 8.
  exp += 3;
  if (exp > 255) return Real6Result::Failed(Real6Fault::Overflow);
  return Real6Result::Of(Pack(exp, false, s));
}

Real6 PowerOfTen(int k) {
  Real6 p = kPowerTable[k / 4];
  // T(j) times ten up to three times stays below 10^39, inside the range.
  for (int i = 0; i < k % 4; ++i) p = MulTen(p).value();
  return p;
}

Real6Result ScaleByPowerOfTen(Real6 a, int n) {
  if (n < -kMaxPower || n > kMaxPower) return Real6Result::Failed(Real6Fault::Overflow);
  if (n >= 0) return Mul(a, PowerOfTen(n));
  return Div(a, PowerOfTen(-n));
}

// The text is read in this order, and rejected where it departs from it:
//  1. blanks (only the space is one), then at least one more character;
//  2. an optional sign, "+" or "-";
//  3. one or more integer digits;
//  4. optionally a point and one or more fraction digits;
//  5. optionally "E" or "e" and the exponent (ReadExponent), within +-63;
//  6. the end of the text.
// The value is then formed in three more steps:
//  7. n = the exponent - the number of fraction digits, rejected outside
//     -74..38;
//  8. for n below -36 the digits are first divided by P(36) and n raised
//     by 36;
//  9. the digits scaled by 10^n, rejected on overflow, and given the sign;
//     zero stays six zero bytes after a "-" too.
// The digits of steps 3 and 4, integer digits first, form one whole number
// in the accumulator as they are read.
TextConversion TextToReal6(const char* text, std::size_t length) {
  std::size_t i = 0;

  // 1.
  while (i < length && text[i] == ' ') ++i;
  if (i == length) return Rejected(i);

  // 2.
  bool minus = false;
  if (text[i] == '+' || text[i] == '-') {
    minus = text[i] == '-';
    ++i;
  }

  // 3.
  Real6 acc = kReal6Zero;
  std::size_t first = i;
  for (; i < length && IsDecimalDigit(text[i]); ++i) {
    Real6Result next = AppendDigit(acc, text[i]);
    if (!next.ok()) return Rejected(i);
    acc = next.value();
  }
  if (i == first) return Rejected(i);

  // 4.
  long fraction_digits = 0;
  if (i < length && text[i] == '.') {
    ++i;
    first = i;
    for (; i < length && IsDecimalDigit(text[i]); ++i) {
      Real6Result next = AppendDigit(acc, text[i]);
      if (!next.ok()) return Rejected(i);
      acc = next.value();
    }
    if (i == first) return Rejected(i);
    fraction_digits = static_cast<long>(i - first);
  }

  // 5.
  std::int32_t exponent = 0;
  if (i < length && (text[i] == 'E' || text[i] == 'e')) {
    ++i;
    if (!ReadExponent(text, length, i, exponent)) return Rejected(i);
    if (exponent < -kMaxExponent || exponent > kMaxExponent) return Rejected(i);
  }

  // 6.
  if (i < length) return Rejected(i);

  // 7.
  long n = exponent - fraction_digits;
  if (n < kLowestScale || n > kMaxPower) return Rejected(length);

  // 8. A division: it cannot fail.
  if (n < kSplitScale) {
    acc = ScaleByPowerOfTen(acc, kSplitScale).value();
    n -= kSplitScale;
  }

  // 9.
  Real6Result scaled = ScaleByPowerOfTen(acc, static_cast<int>(n));
  if (!scaled.ok()) return Rejected(length);
  acc = scaled.value();
  if (acc.is_zero()) return TextConversion{kReal6Zero, true, 0};
  return TextConversion{minus ? Negate(acc) : acc, true, 0};
}

}  // namespace durvek
