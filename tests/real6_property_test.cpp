// Six-byte reals against exact arithmetic. Every operand is a whole number
// times a power of two, so each result can be checked exactly on wide whole
// numbers: the candidate R must bracket the exact value, R <= exact < R + ulp,
// by cross-multiplication. The exact side never calls the code under test.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <random>
#include <string>
#include <utility>

#include "numeric/real6.h"

namespace durvek {
namespace {

// ---- A small unsigned whole number of fixed width -------------------------

// 24 words of 32 bits: 768 bits, well above the 600 or so that the largest
// cross-product below needs. A carry off the top ends the test binary.
class Big {
 public:
  static constexpr int kWords = 24;

  static Big Of(std::uint64_t v) {
    Big b;
    b.w_[0] = static_cast<std::uint32_t>(v);
    b.w_[1] = static_cast<std::uint32_t>(v >> 32);
    return b;
  }

  Big Shl(int n) const {
    Big r;
    int words = n / 32, bits = n % 32;
    for (int i = kWords - 1; i >= 0; --i) {
      std::uint64_t v = 0;
      int src = i - words;
      if (src >= 0) v = std::uint64_t{w_[src]} << bits;
      if (bits != 0 && src - 1 >= 0) v |= w_[src - 1] >> (32 - bits);
      r.w_[i] = static_cast<std::uint32_t>(v);
    }
    if (BitLength() + n > 32 * kWords) std::abort();
    return r;
  }

  Big Times(std::uint32_t m) const {
    Big r;
    std::uint64_t carry = 0;
    for (int i = 0; i < kWords; ++i) {
      std::uint64_t v = std::uint64_t{w_[i]} * m + carry;
      r.w_[i] = static_cast<std::uint32_t>(v);
      carry = v >> 32;
    }
    if (carry != 0) std::abort();
    return r;
  }

  Big Times(std::uint64_t m) const {
    return Times(static_cast<std::uint32_t>(m)) +
           Times(static_cast<std::uint32_t>(m >> 32)).Shl(32);
  }

  friend Big operator+(const Big& a, const Big& b) {
    Big r;
    std::uint64_t carry = 0;
    for (int i = 0; i < kWords; ++i) {
      std::uint64_t v = std::uint64_t{a.w_[i]} + b.w_[i] + carry;
      r.w_[i] = static_cast<std::uint32_t>(v);
      carry = v >> 32;
    }
    if (carry != 0) std::abort();
    return r;
  }

  // a - b for a >= b.
  friend Big operator-(const Big& a, const Big& b) {
    Big r;
    std::int64_t borrow = 0;
    for (int i = 0; i < kWords; ++i) {
      std::int64_t v = std::int64_t{a.w_[i]} - b.w_[i] - borrow;
      borrow = v < 0 ? 1 : 0;
      r.w_[i] = static_cast<std::uint32_t>(v + (borrow << 32));
    }
    if (borrow != 0) std::abort();
    return r;
  }

  friend int Cmp(const Big& a, const Big& b) {
    for (int i = kWords - 1; i >= 0; --i) {
      if (a.w_[i] != b.w_[i]) return a.w_[i] < b.w_[i] ? -1 : 1;
    }
    return 0;
  }
  friend bool operator<(const Big& a, const Big& b) { return Cmp(a, b) < 0; }
  friend bool operator<=(const Big& a, const Big& b) { return Cmp(a, b) <= 0; }
  friend bool operator==(const Big& a, const Big& b) { return Cmp(a, b) == 0; }

  bool IsZero() const { return BitLength() == 0; }

  int BitLength() const {
    for (int i = kWords - 1; i >= 0; --i) {
      if (w_[i] != 0) {
        int n = 32;
        while ((w_[i] >> (n - 1)) == 0) --n;
        return 32 * i + n;
      }
    }
    return 0;
  }

 private:
  std::array<std::uint32_t, kWords> w_{};
};

// ---- Operands ---------------------------------------------------------------

// The fields of a Real6 read straight from its bytes, independently of the
// unpacking of the code under test.
struct Fields {
  int e;           // exponent byte, 0 for zero
  bool negative;
  std::uint64_t m; // significand with its leading 1, 2^39..2^40-1
};

Fields Read(Real6 r) {
  std::uint64_t f = 0;
  for (int i = 5; i >= 1; --i) f = (f << 8) | (i == 5 ? r.b[i] & 0x7F : r.b[i]);
  return {r.b[0], r.b[0] != 0 && (r.b[5] & 0x80) != 0, (std::uint64_t{1} << 39) | f};
}

Real6 Make(int e, bool negative, std::uint64_t m) {
  Real6 r{};
  r.b[0] = static_cast<std::uint8_t>(e);
  for (int i = 1; i <= 5; ++i) r.b[i] = static_cast<std::uint8_t>(m >> (8 * (i - 1)));
  r.b[5] = static_cast<std::uint8_t>((r.b[5] & 0x7F) | (negative ? 0x80 : 0));
  return r;
}

// |value| * 2^168 = M * 2^e, a whole number for every non-zero Real6.
Big Magnitude(const Fields& f) { return Big::Of(f.m).Shl(f.e); }

std::string Show(Real6 r) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string s;
  for (int i = 0; i < 6; ++i) {
    if (i) s += ' ';
    s += kDigits[r.b[i] >> 4];
    s += kDigits[r.b[i] & 15];
  }
  return s;
}

constexpr std::uint64_t kTop = std::uint64_t{1} << 39;
constexpr std::uint64_t kAll = (std::uint64_t{1} << 40) - 1;

class Operands {
 public:
  explicit Operands(std::uint64_t seed) : rng_(seed) {}

  std::uint64_t Below(std::uint64_t n) { return rng_() % n; }

  // Significands: the boundaries 2^39 and 2^40 - 1, their neighbours,
  // alternating patterns, sparse and dense bit runs, and plain random ones.
  std::uint64_t Significand() {
    static constexpr std::uint64_t kPatterns[] = {
        kTop,         kAll,         kTop + 1,     kAll - 1,     0xAAAAAAAAAAu, 0xD555555555u,
        0xFFFFF00000u, 0x80000FFFFFu, 0xCCCCCCCCCCu, 0xB333333333u, 0xF0F0F0F0F0u, 0x8F0F0F0F0Fu,
    };
    switch (Below(4)) {
      case 0: return kPatterns[Below(std::size(kPatterns))];
      case 1: {  // a random run of ones below the leading bit
        int lo = static_cast<int>(Below(40)), hi = static_cast<int>(Below(40));
        if (lo > hi) std::swap(lo, hi);
        std::uint64_t run = ((std::uint64_t{1} << hi) - 1) & ~((std::uint64_t{1} << lo) - 1);
        return kTop | run;
      }
      default: return kTop | (rng_() & (kTop - 1));
    }
  }

  int Exponent() {
    static constexpr int kEdges[] = {1, 2, 3, 39, 40, 41, 126, 127, 128, 129, 130, 131,
                                     159, 160, 191, 192, 253, 254, 255};
    if (Below(3) == 0) return kEdges[Below(std::size(kEdges))];
    return 1 + static_cast<int>(Below(255));
  }

  bool Sign() { return (rng_() & 1) != 0; }

  Real6 Any() { return Make(Exponent(), Sign(), Significand()); }

  // A second operand whose exponent lies near the first one's, or at a
  // distance that puts a sum, product or quotient near its limits.
  Real6 Partner(Real6 a, int limit_sum) {
    int e = Read(a).e, pe;
    switch (Below(4)) {
      case 0: pe = e + static_cast<int>(Below(83)) - 41; break;     // sums: within 41
      case 1: pe = limit_sum - e + static_cast<int>(Below(5)) - 2; break;
      case 2: pe = e + static_cast<int>(Below(5)) - 2; break;
      default: pe = Exponent();
    }
    if (pe < 1) pe = 1;
    if (pe > 255) pe = 255;
    return Make(pe, Sign(), Significand());
  }

 private:
  std::mt19937_64 rng_;
};

// floor(log2(n / d)) for non-zero n and d.
int FloorLog2Ratio(const Big& n, const Big& d) {
  int k = n.BitLength() - d.BitLength();
  bool at_least = k >= 0 ? d.Shl(k) <= n : d <= n.Shl(-k);
  return at_least ? k : k - 1;
}

// Each operation in both its forms: the one the build takes (the shortcut
// where the shortcuts are on) and the steps, which every build keeps.
struct BinaryForm {
  const char* name;
  Real6Result (*op)(Real6, Real6);
};
const BinaryForm kMulForms[] = {
    {"Mul", Mul},
    {"MulStepwise", [](Real6 a, Real6 b) { return MulStepwise(ToWord(a), ToWord(b)); }},
};
const BinaryForm kDivForms[] = {
    {"Div", Div},
    {"DivStepwise", [](Real6 a, Real6 b) { return DivStepwise(ToWord(a), ToWord(b)); }},
};
struct IntegerForm {
  const char* name;
  Real6 (*from_int)(std::int32_t);
  TruncResult (*trunc)(Real6);
};
const IntegerForm kIntegerForms[] = {
    {"FromInt, Trunc", FromInt, Trunc},
    {"FromIntStepwise, TruncStepwise", FromIntStepwise, TruncStepwise},
};

// ---- Multiplication ---------------------------------------------------------

TEST(Real6Property, ProductIsTheExactProductCutTo40Bits) {
  for (const auto& form : kMulForms) {
    SCOPED_TRACE(form.name);
    Operands gen(0x6D756C);
    for (int i = 0; i < 60000; ++i) {
      Real6 a = gen.Any();
      Real6 b = gen.Partner(a, i % 2 == 0 ? 128 : 384);  // exponent sums near the limits
      Fields fa = Read(a), fb = Read(b);
      Real6Result r = form.op(a, b);
      SCOPED_TRACE(Show(a) + " * " + Show(b));

      // |a| |b| 2^336 = Ma Mb 2^(ea + eb); its exponent byte when normalised.
      Big exact = Big::Of(fa.m).Times(fb.m).Shl(fa.e + fb.e);
      int e = exact.BitLength() - 1 - 336 + 129;
      if (fa.e + fb.e >= 384) {  // tested before the normalisation
        ASSERT_FALSE(r.ok());
        ASSERT_EQ(r.fault(), Real6Fault::Overflow);
        continue;
      }
      ASSERT_TRUE(r.ok());
      if (e <= 0) {
        ASSERT_EQ(Show(r.value()), "00 00 00 00 00 00");
        continue;
      }
      Fields fr = Read(r.value());
      ASSERT_EQ(fr.e, e);
      ASSERT_EQ(fr.negative, fa.negative != fb.negative);
      // R 2^336 = Mr 2^(er + 168) must bracket the exact product.
      ASSERT_TRUE(Big::Of(fr.m).Shl(fr.e + 168) <= exact);
      ASSERT_TRUE(exact < Big::Of(fr.m + 1).Shl(fr.e + 168));
    }
  }
}

// ---- Division ---------------------------------------------------------------

TEST(Real6Property, QuotientIsTheExactQuotientCutTo40Bits) {
  for (const auto& form : kDivForms) {
    SCOPED_TRACE(form.name);
    Operands gen(0x646976);
    for (int i = 0; i < 60000; ++i) {
      Real6 a = gen.Any();
      // b's exponent near e(a) - 128 or e(a) + 128, or anywhere.
      Real6 b = gen.Partner(a, 0);
      if (i % 3 == 1) {
        int e = std::clamp(Read(a).e - 127 + static_cast<int>(gen.Below(5)) - 2, 1, 255);
        b = Make(e, gen.Sign(), gen.Significand());
      }
      if (i % 3 == 2) {
        int e = std::clamp(Read(a).e + 128 + static_cast<int>(gen.Below(5)) - 2, 1, 255);
        b = Make(e, gen.Sign(), gen.Significand());
      }
      Fields fa = Read(a), fb = Read(b);
      Real6Result r = form.op(a, b);
      SCOPED_TRACE(Show(a) + " / " + Show(b));

      // The exponent byte of the exact quotient: 2^(e - 129) <= |a| / |b| < 2^(e - 128).
      Big num = Magnitude(fa), den = Magnitude(fb);
      int e = FloorLog2Ratio(num, den) + 129;
      if (e >= 256) {
        ASSERT_FALSE(r.ok());
        ASSERT_EQ(r.fault(), Real6Fault::Overflow);
        continue;
      }
      ASSERT_TRUE(r.ok());
      if (e <= 0) {
        ASSERT_EQ(Show(r.value()), "00 00 00 00 00 00");
        continue;
      }
      Fields fr = Read(r.value());
      ASSERT_EQ(fr.e, e);
      ASSERT_EQ(fr.negative, fa.negative != fb.negative);
      // Mr 2^(er - 168) <= |a| / |b| < (Mr + 1) 2^(er - 168), multiplied out:
      // Mr Mb 2^(er + eb) <= Ma 2^(ea + 168) < (Mr + 1) Mb 2^(er + eb).
      Big lhs = Big::Of(fa.m).Shl(fa.e + 168);
      ASSERT_TRUE(Big::Of(fr.m).Times(fb.m).Shl(fr.e + fb.e) <= lhs);
      ASSERT_TRUE(lhs < Big::Of(fr.m + 1).Times(fb.m).Shl(fr.e + fb.e));
    }
  }
}

TEST(Real6Property, DivisionByZeroFailsFirst) {
  for (const auto& form : kDivForms) {
    SCOPED_TRACE(form.name);
    Operands gen(0x7A65726F);
    for (int i = 0; i < 1000; ++i) {
      Real6 zero = Make(0, false, 0);
      Real6Result r = form.op(i % 2 == 0 ? gen.Any() : zero, zero);
      ASSERT_FALSE(r.ok());
      ASSERT_EQ(r.fault(), Real6Fault::DivisionByZero);
      r = form.op(zero, gen.Any());
      ASSERT_TRUE(r.ok());
      ASSERT_EQ(Show(r.value()), "00 00 00 00 00 00");
    }
  }
}

// ---- Addition ---------------------------------------------------------------

TEST(Real6Property, SameSignSumIsTheExactSumCutTo40Bits) {
  Operands gen(0x616464);
  for (int i = 0; i < 60000; ++i) {
    Real6 a = gen.Any();
    Real6 b = gen.Partner(a, 2 * Read(a).e);  // case 1 lands near e(a)
    b.b[5] = static_cast<std::uint8_t>((b.b[5] & 0x7F) | (a.b[5] & 0x80));
    Fields fa = Read(a), fb = Read(b);
    Real6Result r = Add(a, b);
    SCOPED_TRACE(Show(a) + " + " + Show(b));

    Big exact = Magnitude(fa) + Magnitude(fb);
    int e = exact.BitLength() - 40;  // 2^(e - 129) <= sum < 2^(e - 128)
    if (e > 255) {
      ASSERT_FALSE(r.ok());
      ASSERT_EQ(r.fault(), Real6Fault::Overflow);
      continue;
    }
    ASSERT_TRUE(r.ok());
    Fields fr = Read(r.value());
    ASSERT_EQ(fr.e, e);
    ASSERT_EQ(fr.negative, fa.negative);
    ASSERT_TRUE(Big::Of(fr.m).Shl(fr.e) <= exact);
    ASSERT_TRUE(exact < Big::Of(fr.m + 1).Shl(fr.e));
  }
}

// A difference is not cut from the exact value: the operand with the smaller
// exponent loses its low bits first. Its magnitude lies from the exact one up
// to less than one unit in the last place of the operand with the greater
// exponent, and its sign is that of the exact difference.
TEST(Real6Property, DifferenceLiesWithinOneUnitAboveTheExactDifference) {
  Operands gen(0x737562);
  for (int i = 0; i < 60000; ++i) {
    Real6 a = gen.Any();
    Real6 b = gen.Partner(a, 2 * Read(a).e);
    if (i % 4 == 0) b = Make(Read(a).e, !Read(a).negative, Read(a).m ^ gen.Below(1 << 12));
    b.b[5] = static_cast<std::uint8_t>((b.b[5] & 0x7F) | (~a.b[5] & 0x80));
    Fields fa = Read(a), fb = Read(b);
    Real6Result r = Add(a, b);
    SCOPED_TRACE(Show(a) + " + " + Show(b));
    ASSERT_TRUE(r.ok());

    Big ma = Magnitude(fa), mb = Magnitude(fb);
    bool a_larger = mb < ma;
    Big exact = a_larger ? ma - mb : mb - ma;
    Big ulp = Big::Of(1).Shl(std::max(fa.e, fb.e));
    Fields fr = Read(r.value());
    if (fr.e == 0) {  // zero: exactly, or below the smallest magnitude 2^-128
      ASSERT_EQ(Show(r.value()), "00 00 00 00 00 00");
      ASSERT_TRUE(exact < Big::Of(1).Shl(40));
      continue;
    }
    ASSERT_EQ(fr.negative, a_larger ? fa.negative : fb.negative);
    Big got = Magnitude(fr);
    ASSERT_TRUE(exact <= got);
    ASSERT_TRUE(got < exact + ulp);
  }
}

TEST(Real6Property, ZeroOperandIsHandedOnUnchanged) {
  Operands gen(0x6E756C);
  const Real6 zero = Make(0, false, 0);
  for (int i = 0; i < 1000; ++i) {
    Real6 a = gen.Any();
    ASSERT_EQ(Show(Add(a, zero).value()), Show(a));
    ASSERT_EQ(Show(Add(zero, a).value()), Show(a));
    ASSERT_EQ(Show(Sub(a, zero).value()), Show(a));
    Real6 minus = a;
    minus.b[5] ^= 0x80;
    ASSERT_EQ(Show(Sub(zero, a).value()), Show(minus));
    ASSERT_EQ(Show(Sub(a, a).value()), "00 00 00 00 00 00");
    ASSERT_EQ(Show(Mul(a, zero).value()), "00 00 00 00 00 00");
    ASSERT_EQ(Show(Mul(zero, a).value()), "00 00 00 00 00 00");
  }
}

// ---- Multiplication by ten (text conversion) -----------------------------

// 1.25 M with the two lowest bits of M lost from the quarter, then the whole
// of it times 8 cut to 40 bits; positive, whatever the sign.
TEST(Real6Property, TimesTenIsTheCutOfMPlusAQuarter) {
  Operands gen(0x74656E);
  for (int i = 0; i < 30000; ++i) {
    Real6 a = gen.Any();
    Fields fa = Read(a);
    Real6Result r = MulTen(a);
    SCOPED_TRACE(Show(a));
    // (M + floor(M / 4)) 2^(e + 3) = 10 |a| 2^168, less the lost quarter bits.
    Big exact = (Big::Of(fa.m) + Big::Of(fa.m >> 2)).Shl(fa.e + 3);
    int e = exact.BitLength() - 40;
    if (e > 255) {
      ASSERT_FALSE(r.ok());
      continue;
    }
    ASSERT_TRUE(r.ok());
    Fields fr = Read(r.value());
    ASSERT_EQ(fr.e, e);
    ASSERT_FALSE(fr.negative);
    ASSERT_TRUE(Big::Of(fr.m).Shl(fr.e) <= exact);
    ASSERT_TRUE(exact < Big::Of(fr.m + 1).Shl(fr.e));
  }
}

// ---- Comparison -------------------------------------------------------------

TEST(Real6Property, ComparisonFollowsTheExactOrder) {
  Operands gen(0x636D70);
  for (int i = 0; i < 60000; ++i) {
    Real6 a = gen.Any();
    Real6 b;
    switch (i % 5) {
      case 0: b = a; break;
      case 1: {  // the same magnitude, or one unit away, either sign
        Fields f = Read(a);
        std::uint64_t m = f.m;
        if (gen.Below(2) && m < kAll) ++m;
        b = Make(f.e, gen.Sign(), m);
        break;
      }
      case 2: b = Make(0, false, 0); break;
      case 3:  // a zero whose other bytes are not zero is zero all the same
        b = Make(0, gen.Sign(), gen.Significand());
        break;
      default: b = gen.Partner(a, 0);
    }
    if (i % 7 == 0) std::swap(a, b);
    Fields fa = Read(a), fb = Read(b);
    SCOPED_TRACE(Show(a) + " <=> " + Show(b));

    auto signum = [](const Fields& f) { return f.e == 0 ? 0 : (f.negative ? -1 : 1); };
    int sa = signum(fa), sb = signum(fb);
    int want;
    if (sa != sb) {
      want = sa < sb ? -1 : 1;
    } else if (sa == 0) {
      want = 0;
    } else {
      want = Cmp(Magnitude(fa), Magnitude(fb)) * sa;
    }
    ASSERT_EQ(static_cast<int>(Compare(a, b)), want);
  }
}

// ---- Truncation and integers -------------------------------------------------

TEST(Real6Property, TruncationIsTheIntegerPartTowardZero) {
  for (const auto& form : kIntegerForms) {
    SCOPED_TRACE(form.name);
    Operands gen(0x74726E);
    const Big two31 = Big::Of(std::uint64_t{1} << 31).Shl(168);
    for (int i = 0; i < 60000; ++i) {
      Real6 a = gen.Any();
      if (i % 2 == 0) {  // mostly magnitudes around 2^-1 .. 2^32
        a = Make(126 + static_cast<int>(gen.Below(36)), gen.Sign(), gen.Significand());
      }
      if (i % 50 == 0) a = Make(0, gen.Sign(), gen.Significand());
      Fields f = Read(a);
      TruncResult t = form.trunc(a);
      SCOPED_TRACE(Show(a));
      if (f.e == 0) {
        ASSERT_TRUE(t.ok());
        ASSERT_EQ(t.value(), 0);
        continue;
      }
      Big exact = Magnitude(f);  // |a| 2^168
      if (two31 <= exact) {      // a magnitude of 2^31 or more, -2^31 included
        ASSERT_FALSE(t.ok());
        ASSERT_EQ(t.fault(), Real6Fault::OutOfRange);
        continue;
      }
      ASSERT_TRUE(t.ok());
      std::int64_t v = t.value();
      ASSERT_TRUE(v == 0 || (v < 0) == f.negative);
      std::uint64_t mag = static_cast<std::uint64_t>(v < 0 ? -v : v);
      ASSERT_TRUE(Big::Of(mag).Shl(168) <= exact);
      ASSERT_TRUE(exact < Big::Of(mag + 1).Shl(168));
    }
  }
}

TEST(Real6Property, IntegerConversionIsExactAndTruncatesBack) {
  for (const auto& form : kIntegerForms) {
    SCOPED_TRACE(form.name);
    std::mt19937_64 rng(0x696E74);
    for (int i = 0; i < 60000; ++i) {
      std::int32_t v;
      switch (i % 6) {
        case 0: v = static_cast<std::int32_t>(i / 6) - 5000; break;  // -5000 .. 4999
        case 1: {  // +-2^k and its neighbours
          int k = static_cast<int>(rng() % 32);
          std::int64_t p = (std::int64_t{1} << k) + static_cast<std::int64_t>(rng() % 3) - 1;
          if (rng() & 1) p = -p;
          v = static_cast<std::int32_t>(std::clamp<std::int64_t>(p, INT32_MIN, INT32_MAX));
          break;
        }
        case 2: v = (rng() & 1) ? INT32_MAX - static_cast<std::int32_t>(rng() % 4)
                                : INT32_MIN + static_cast<std::int32_t>(rng() % 4);
          break;
        default: v = static_cast<std::int32_t>(static_cast<std::uint32_t>(rng()));
      }
      Real6 r = form.from_int(v);
      Fields f = Read(r);
      SCOPED_TRACE(std::to_string(v) + " -> " + Show(r));
      if (v == 0) {
        ASSERT_EQ(Show(r), "00 00 00 00 00 00");
      } else {
        std::uint64_t mag = v < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(std::int64_t{v})
                                  : static_cast<std::uint64_t>(v);
        ASSERT_EQ(f.negative, v < 0);
        ASSERT_TRUE(Magnitude(f) == Big::Of(mag).Shl(168));
      }
      TruncResult t = form.trunc(r);
      if (v == INT32_MIN) {
        ASSERT_FALSE(t.ok());
        ASSERT_EQ(t.fault(), Real6Fault::OutOfRange);
      } else {
        ASSERT_TRUE(t.ok());
        ASSERT_EQ(t.value(), v);
      }
    }
  }
}

// ---- Decimal text of at most twelve significant digits ------------------------

// Such a text is its digits read as a whole number N, times or divided once by
// an exact power of ten, cut to 40 bits: the same bracket as a product or a
// quotient of whole numbers.
TEST(Real6Property, ShortDecimalTextIsItsExactValueCutTo40Bits) {
  std::mt19937_64 rng(0x747874);
  static constexpr std::uint64_t kPow10[] = {1,           10,           100,           1000,
                                             10000,       100000,       1000000,       10000000,
                                             100000000,   1000000000,   10000000000,   100000000000,
                                             1000000000000, 10000000000000, 100000000000000,
                                             1000000000000000, 10000000000000000,
                                             100000000000000000};
  for (int i = 0; i < 20000; ++i) {
    int digits = 1 + static_cast<int>(rng() % 12);
    std::uint64_t n = rng() % kPow10[digits];
    bool negative = (rng() & 1) != 0;
    std::string text;
    int scale;  // the value is n * 10^scale
    std::string body = std::to_string(n);
    if (i % 2 == 0) {  // a point: f fraction digits
      int f = static_cast<int>(rng() % 13);
      // The texts are built by appending, never by inserting at the front
      // (as "x" + s does): there g++ 12 at -O3 warns of an overlap that
      // cannot happen (-Wrestrict).
      auto width = static_cast<std::size_t>(f) + 1;
      if (body.size() < width) body = std::string(width - body.size(), '0').append(body);
      std::size_t point = body.size() - static_cast<std::size_t>(f);
      body = body.substr(0, point).append(f > 0 ? "." : "").append(body.substr(point));
      scale = -f;
    } else {  // an exponent from -17 to 17
      scale = static_cast<int>(rng() % 35) - 17;
      body.append("e").append(std::to_string(scale));
    }
    text = std::string(negative ? "-" : (rng() % 4 == 0 ? "+" : "")).append(body);
    SCOPED_TRACE(text);

    TextConversion c = TextToReal6(text.data(), text.size());
    ASSERT_TRUE(c.accepted);
    Fields f = Read(c.value);
    if (n == 0) {
      ASSERT_EQ(Show(c.value), "00 00 00 00 00 00");
      continue;
    }
    ASSERT_EQ(f.negative, negative);
    // R = Mr 2^(er - 168) and the exact value n 10^scale:
    // Mr 2^er 10^-scale <= n 2^168 < (Mr + 1) 2^er 10^-scale   (scale < 0), or
    // Mr 2^er <= n 10^scale 2^168 < (Mr + 1) 2^er             (scale >= 0).
    std::uint64_t p = kPow10[scale < 0 ? -scale : scale];
    Big exact = Big::Of(n).Shl(168);
    Big low = Big::Of(f.m).Shl(f.e), high = Big::Of(f.m + 1).Shl(f.e);
    if (scale < 0) {
      low = low.Times(p);
      high = high.Times(p);
    } else {
      exact = exact.Times(p);
    }
    ASSERT_TRUE(low <= exact);
    ASSERT_TRUE(exact < high);
  }
}

}  // namespace
}  // namespace durvek
