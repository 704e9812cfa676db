// Arithmetic on six-byte reals, each operation on the unpacked form: exponent
// byte, sign and 40-bit significand, worked on as whole numbers.
#include "numeric/real6.h"

#include <bit>

#include "numeric/wide.h"

namespace durvek {
namespace {

constexpr int kMaxExp = 255;

// Shifts a non-zero significand below 2^39 up until bit 39 is set and lowers
// the exponent once per bit; zero when the exponent would reach 0 or below.
Real6 NormaliseUp(int exp, bool negative, std::uint64_t mant) {
  int shift = std::countl_zero(mant) - 24;  // 64 - 40 leading bits are free
  if (exp <= shift) return kReal6Zero;
  return Pack(exp - shift, negative, mant << shift);
}

}  // namespace

Real6 Negate(Real6 a) {
  if (a.is_zero()) return a;
  a.b[5] ^= 0x80;
  return a;
}

Real6Result Add(Real6 a, Real6 b) {
  // 1. A zero operand hands the other one on unchanged.
  if (b.is_zero()) return Real6Result::Of(a);
  if (a.is_zero()) return Real6Result::Of(b);

  // 2. y has the greater exponent byte; on a tie y is b.
  Real6 ry = b;
  Real6 rx = a;
  if (a.b[0] > b.b[0]) {
    ry = a;
    rx = b;
  }
  Real6Parts y = Unpack(ry);
  Real6Parts x = Unpack(rx);

  // 3. Too far apart: x lies wholly below y's last bit.
  int d = y.exp - x.exp;
  if (d >= 40) return Real6Result::Of(ry);

  // 4. Align x to y; the bits shifted out are lost.
  std::uint64_t mx = x.mant >> d;

  // 5. Same signs: the sum, cut to 40 bits.
  if (x.negative == y.negative) {
    std::uint64_t s = y.mant + mx;
    int exp = y.exp;
    if (s >= kMantLimit) {
      s >>= 1;
      ++exp;
      if (exp > kMaxExp) return Real6Result::Failed(Real6Fault::Overflow);
    }
    return Real6Result::Of(Pack(exp, y.negative, s));
  }

  // 6. Different signs: the difference, normalised by shifting in zeros.
  bool negative = y.negative;
  std::uint64_t diff;
  if (y.mant >= mx) {
    diff = y.mant - mx;
  } else {
    diff = mx - y.mant;
    negative = !negative;
  }
  if (diff == 0) return Real6Result::Of(kReal6Zero);
  return Real6Result::Of(NormaliseUp(y.exp, negative, diff));
}

Real6Result Sub(Real6 a, Real6 b) { return Add(a, Negate(b)); }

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
