// The Real6 operations that are not built into their callers: the addition,
// the comparison, the preparation of a divisor, and the stepwise forms of the
// others. The addition works on the operands' words (ToWord) like the fast
// forms; the stepwise forms on the unpacked exponent, sign and significand.
#include "numeric/real6.h"

#include <bit>

#include "numeric/wide.h"

namespace durvek {
namespace {

constexpr int kMaxExp = 255;

}  // namespace

Real6 Negate(Real6 a) {
  if (a.is_zero()) return a;
  a.b[5] ^= 0x80;
  return a;
}

// 1. A zero operand hands the other one on unchanged.
// 2. y is the operand with the greater exponent byte, x the other; on a tie
//    y is b.
// 3. If the exponents lie 40 or more apart, the result is y.
// 4. M(x) is shifted right by the difference; the bits shifted out are lost.
// 5. The same signs: the sum, with y's sign.
// 6. Different signs: the difference, with y's sign, or the opposite one when
//    it is negative (only for equal exponents); zero gives zero.
// 7. The sum or difference normalised to 40 bits, and the exponent moved by
//    as many bits: overflow above 255, zero at 0 and below.
Real6Result AddWords(std::uint64_t wa, std::uint64_t wb) {
  std::uint64_t ea = wa & 0xFF;
  std::uint64_t eb = wb & 0xFF;
  // 1.
  if (eb == 0) return Real6Result::OfWord(wa);
  if (ea == 0) return Real6Result::OfWord(wb);

  // 2.
  bool a_greater = ea > eb;
  std::uint64_t wy = a_greater ? wa : wb;
  std::uint64_t wx = a_greater ? wb : wa;
  std::uint64_t ey = a_greater ? ea : eb;

  // 3.
  std::uint64_t d = ey - (a_greater ? eb : ea);
  if (d >= 40) return Real6Result::OfWord(wy);

  // 4. The word less its exponent byte holds the sign in bit 39, where the
  // leading 1 goes instead.
  auto my = static_cast<std::int64_t>((wy >> 8) | kHiddenBit);
  auto mx = static_cast<std::int64_t>(((wx >> 8) | kHiddenBit) >> d);

  // 5-6. In one signed addition: from 2^39 to below 2^41 for a sum, above
  // -2^40 and below 2^40 for a difference.
  bool same = ((wx ^ wy) & kSignBit) == 0;
  std::int64_t sum = my + (same ? mx : -mx);
  if (sum == 0) return Real6Result::Of(kReal6Zero);
  bool negative = ((wy & kSignBit) != 0) != (sum < 0);
  auto mag = static_cast<std::uint64_t>(sum < 0 ? -sum : sum);

  // 7. A 41-bit sum loses its lowest bit; a difference below 2^39 is shifted
  // left, filling with zeros. Both are the leading 1 moved to bit 63 and the
  // top 40 bits taken.
  int bits = std::bit_width(mag);
  std::uint64_t mant = (mag << (64 - bits)) >> 24;
  auto exp = static_cast<std::int64_t>(ey) + bits - 40;
  if (exp > kMaxExp) return Real6Result::Failed(Real6Fault::Overflow);
  if (exp <= 0) return Real6Result::Of(kReal6Zero);
  return Real6Result::Of(Pack(static_cast<int>(exp), negative, mant));
}

// 1. A zero operand gives zero.
// 2. t = e(a) + e(b): zero below 128, overflow from 384 on.
// 3. P = M(a) * M(b), from 2^78 to below 2^80.
// 4. The significand P / 2^40 with exponent t - 128 when P >= 2^79, else
//    P / 2^39 with exponent t - 129.
// 5. Zero for an exponent of 0 or below; the sign is the exclusive or.
Real6Result MulStepwise(std::uint64_t wa, std::uint64_t wb) {
  Real6Parts pa = Unpack(FromWord(wa));
  Real6Parts pb = Unpack(FromWord(wb));
  // 1.
  if (pa.exp == 0 || pb.exp == 0) return Real6Result::Of(kReal6Zero);

  // 2.
  int t = pa.exp + pb.exp;
  if (t < 128) return Real6Result::Of(kReal6Zero);
  if (t >= 384) return Real6Result::Failed(Real6Fault::Overflow);

  // 3-4. P / 2^39 has 40 or 41 bits, and one more shift when it has 41.
  std::uint64_t top41 = ShiftedDown(WideMul(pa.mant, pb.mant), 39);
  int wide = static_cast<int>(top41 >> 40);  // 1 when P >= 2^79
  int exp = t - 129 + wide;

  // 5.
  if (exp <= 0) return Real6Result::Of(kReal6Zero);
  return Real6Result::Of(Pack(exp, pa.negative != pb.negative, top41 >> wide));
}

// 1. A zero b fails first, zero / zero too; then a zero a gives zero.
// 2. t = e(a) - e(b): overflow from 128 on, zero below -128.
// 3. The significand M(a) * 2^39 / M(b) with exponent t + 129 when
//    M(a) >= M(b), else M(a) * 2^40 / M(b) with exponent t + 128;
//    overflow at 256.
// 4. Zero for an exponent of 0; the sign is the exclusive or.
Real6Result DivStepwise(std::uint64_t wa, std::uint64_t wb) {
  Real6Parts pa = Unpack(FromWord(wa));
  Real6Parts pb = Unpack(FromWord(wb));
  // 1.
  if (pb.exp == 0) return Real6Result::Failed(Real6Fault::DivisionByZero);
  if (pa.exp == 0) return Real6Result::Of(kReal6Zero);

  // 2.
  int t = pa.exp - pb.exp;
  if (t >= 128) return Real6Result::Failed(Real6Fault::Overflow);
  if (t < -128) return Real6Result::Of(kReal6Zero);

  // 3. A 40-bit quotient of an 80-bit dividend.
  int not_less = pa.mant >= pb.mant ? 1 : 0;
  std::uint64_t mant = QuotientShifted(pa.mant, 40 - not_less, pb.mant);
  int exp = t + 128 + not_less;
  if (exp == 256) return Real6Result::Failed(Real6Fault::Overflow);

  // 4.
  if (exp == 0) return Real6Result::Of(kReal6Zero);
  return Real6Result::Of(Pack(exp, pa.negative != pb.negative, mant));
}

// Zero gives zero. Otherwise the magnitude, 1 to 2^31, is shifted left until
// its highest set bit is M's leading 1, and the exponent byte is 128 plus its
// number of bits.
Real6 FromIntStepwise(std::int32_t v) {
  if (v == 0) return kReal6Zero;
  std::uint64_t mag = v < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(std::int64_t{v})
                            : static_cast<std::uint64_t>(v);
  int bits = std::bit_width(mag);
  return Pack(128 + bits, v < 0, mag << (40 - bits));
}

// Out of range above exponent byte 159; 0 below 128 (a magnitude below 0.5,
// zero included); otherwise the integer part of M / 2^(168 - e), with the
// sign.
TruncResult TruncStepwise(Real6 a) {
  Real6Parts p = Unpack(a);
  if (p.exp > 159) return TruncResult::Failed(Real6Fault::OutOfRange);
  if (p.exp < 128) return TruncResult::Of(0);
  auto mag = static_cast<std::int32_t>(p.mant >> (168 - p.exp));
  return TruncResult::Of(p.negative ? -mag : mag);
}

Order Compare(Real6 a, Real6 b) {
  bool na = a.is_negative();
  bool nb = b.is_negative();
  // Signs first: negative < zero < positive.
  int sa = a.is_zero() ? 0 : (na ? -1 : 1);
  int sb = b.is_zero() ? 0 : (nb ? -1 : 1);
  if (sa != sb) return sa < sb ? Order::Less : Order::Greater;
  if (sa == 0) return Order::Equal;

  // Same sign: magnitude by exponent byte, then significand.
  Real6Parts pa = Unpack(a);
  Real6Parts pb = Unpack(b);
  int mag = 0;
  if (pa.exp != pb.exp) {
    mag = pa.exp < pb.exp ? -1 : 1;
  } else if (pa.mant != pb.mant) {
    mag = pa.mant < pb.mant ? -1 : 1;
  }
  if (sa < 0) mag = -mag;
  return static_cast<Order>(mag);
}

}  // namespace durvek
