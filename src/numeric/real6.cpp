// Arithmetic on six-byte reals, each operation on the unpacked form: exponent
// byte, sign and 40-bit significand, worked on as whole numbers.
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

Real6Result AddWords(std::uint64_t wa, std::uint64_t wb) {
  std::uint64_t ea = wa & 0xFF;
  std::uint64_t eb = wb & 0xFF;
  // 1. A zero operand hands the other one on unchanged.
  if (eb == 0) return Real6Result::OfWord(wa);
  if (ea == 0) return Real6Result::OfWord(wb);

  // 2. y has the greater exponent byte; on a tie y is b.
  bool a_greater = ea > eb;
  std::uint64_t wy = a_greater ? wa : wb;
  std::uint64_t wx = a_greater ? wb : wa;
  std::uint64_t ey = a_greater ? ea : eb;

  // 3. Too far apart: x lies wholly below y's last bit.
  std::uint64_t d = ey - (a_greater ? eb : ea);
  if (d >= 40) return Real6Result::OfWord(wy);

  // 4. The significands M = 2^39 + fraction (the word less its exponent
  // byte holds the sign in bit 39, where the leading 1 goes in its stead),
  // x aligned to y; the bits shifted out are lost.
  auto my = static_cast<std::int64_t>((wy >> 8) | kHiddenBit);
  auto mx = static_cast<std::int64_t>(((wx >> 8) | kHiddenBit) >> d);

  // 5-6. The sum for the same signs, the difference for different ones, in
  // one signed addition: from 2^39 to below 2^41 for a sum, above -2^40 and
  // below 2^40 for a difference. A negative difference (only when d = 0)
  // gives the sign opposite to y's.
  bool same = ((wx ^ wy) & kSignBit) == 0;
  std::int64_t sum = my + (same ? mx : -mx);
  if (sum == 0) return Real6Result::Of(kReal6Zero);
  bool negative = ((wy & kSignBit) != 0) != (sum < 0);
  auto mag = static_cast<std::uint64_t>(sum < 0 ? -sum : sum);

  // Normalised to 40 bits: a sum of 41 bits loses its lowest bit and raises
  // the exponent by one; a difference below 2^39 is shifted left, filling
  // with zeros, and lowers it by one for each bit. Both are the leading 1
  // moved to bit 63 and the top 40 bits taken.
  int bits = std::bit_width(mag);
  std::uint64_t mant = (mag << (64 - bits)) >> 24;
  auto exp = static_cast<std::int64_t>(ey) + bits - 40;
  if (exp > kMaxExp) return Real6Result::Failed(Real6Fault::Overflow);
  if (exp <= 0) return Real6Result::Of(kReal6Zero);
  return Real6Result::Of(Pack(static_cast<int>(exp), negative, mant));
}

Real6Result MulEdge(std::uint64_t wa, std::uint64_t wb) {
  Real6 a = FromWord(wa);
  Real6 b = FromWord(wb);
  // 1. Zero times anything is zero.
  if (a.is_zero() || b.is_zero()) return Real6Result::Of(kReal6Zero);
  Real6Parts pa = Unpack(a);
  Real6Parts pb = Unpack(b);

  // 2. The exponent sum decides underflow and overflow before normalising.
  int t = pa.exp + pb.exp;
  if (t < 128) return Real6Result::Of(kReal6Zero);
  if (t >= 384) return Real6Result::Failed(Real6Fault::Overflow);

  // 3-4. The 80-bit product and its top 40 bits: P / 2^39 has 40 or 41
  // bits, and one more shift when it has 41.
  U128 p = WideMul(pa.mant, pb.mant);
  auto top41 = static_cast<std::uint64_t>(p >> 39);
  int wide = static_cast<int>(top41 >> 40);  // 1 when P >= 2^79
  int exp = t - 129 + wide;

  // 5. Underflow gives zero.
  if (exp <= 0) return Real6Result::Of(kReal6Zero);
  return Real6Result::Of(Pack(exp, pa.negative != pb.negative, top41 >> wide));
}

Real6Result DivEdge(std::uint64_t wa, std::uint64_t wb) {
  Real6Parts pa = Unpack(FromWord(wa));
  Real6Parts pb = Unpack(FromWord(wb));
  // 1. A zero divisor fails first, also for zero / zero.
  if (pb.exp == 0) return Real6Result::Failed(Real6Fault::DivisionByZero);
  if (pa.exp == 0) return Real6Result::Of(kReal6Zero);
  bool negative = pa.negative != pb.negative;

  // 2. The exponent difference decides overflow and underflow.
  int t = pa.exp - pb.exp;
  if (t >= 128) return Real6Result::Failed(Real6Fault::Overflow);
  if (t < -128) return Real6Result::Of(kReal6Zero);

  // 3. A 40-bit quotient from an 80-bit dividend: M(a) * 2^39 when
  // M(a) >= M(b), else M(a) * 2^40.
  int not_less = pa.mant >= pb.mant ? 1 : 0;
  std::uint64_t mant = QuotientShifted(pa.mant, 40 - not_less, pb.mant);
  int exp = t + 128 + not_less;
  if (exp == 256) return Real6Result::Failed(Real6Fault::Overflow);

  // 4. Underflow gives zero.
  if (exp == 0) return Real6Result::Of(kReal6Zero);
  return Real6Result::Of(Pack(exp, negative, mant));
}

Real6Divisor PrepareDivisor(Real6 d) {
  Real6Divisor prepared{ToWord(d), false, 0, 0, 0};
  Real6Parts p = Unpack(d);
  prepared.shift = 168 - p.exp;
  if (d.is_zero() || p.negative || prepared.shift < 0 || prepared.shift > 63) return prepared;
  prepared.usable = true;
  prepared.mant = p.mant;
  prepared.reciprocal = ReciprocalOf(p.mant);
  return prepared;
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
