// The short way of the rescaling's division: a whole number divided by a
// prepared Real6 and truncated must give exactly what FromInt, Div and Trunc
// give one after the other, and the reciprocal quotient exactly the integer
// part of the quotient.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "numeric/real6.h"
#include "numeric/real6_divisor.h"
#include "numeric/shortcuts.h"
#include "numeric/wide.h"

namespace durvek {
namespace {

struct Lcg {
  std::uint64_t state;
  std::uint64_t Next() {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return state ^ (state >> 29);
  }
};

// The plain steps; false when one of them fails.
bool PlainSteps(std::int32_t n, Real6 d, std::int32_t& result) {
  Real6Result q = Div(FromInt(n), d);
  if (!q.ok()) return false;
  TruncResult t = Trunc(q.value());
  if (!t.ok()) return false;
  result = t.value();
  return true;
}

// The short way into result, and true, where it applies, whichever way the
// shortcuts are switched; TruncatedQuotient must take it just where they are
// on, with the same result.
bool ShortWay(std::int32_t n, const Real6Divisor& d, std::int32_t& result) {
  bool applies = ShortWayApplies(n, d);
  std::int32_t switched = 0;
  EXPECT_EQ(TruncatedQuotient(n, d, switched), kShortcuts && applies) << n;
  if (!applies) return false;
  result = ShortTruncatedQuotient(n, d);
  if (kShortcuts) {
    EXPECT_EQ(switched, result) << n;
  }
  return true;
}

Real6 RatioOf(const char* clock_text) {
  Real6 clock = TextToReal6(clock_text, std::char_traits<char>::length(clock_text)).value;
  return Div(clock, ReferenceClock).value();
}

// Every value the rescaling can form (v + c for a 16-bit v and the offsets
// 16384 to 32768, with room on both sides) against the plain steps, for the
// ratios of real clocks and for divisors at the edges of the short way.
TEST(FastDivision, EveryRescalableValueMatchesThePlainSteps) {
  std::vector<Real6> divisors = {
      RatioOf("4.77"),  RatioOf("8"),     RatioOf("9.54"), RatioOf("35.8"), RatioOf("5"),
      RatioOf("12.34"), RatioOf("33.33"), RatioOf("4.7"),  RatioOf("1"),    RatioOf("0.01"),
      kReal6One,
      Pack(129, false, kMantLimit - 1),  // just below 2
      Pack(168, false, kHiddenBit),      // 2^39: shift 0
      Pack(105, false, kHiddenBit + 1),  // shift 63
      Pack(110, false, kMantLimit - 1),
  };
  int short_way = 0;
  for (Real6 d : divisors) {
    Real6Divisor prepared = PrepareDivisor(d);
    for (std::int32_t n = -70000; n <= 70000; ++n) {
      std::int32_t fast = 0;
      if (!ShortWay(n, prepared, fast)) continue;
      ++short_way;
      std::int32_t plain = 0;
      ASSERT_TRUE(PlainSteps(n, d, plain)) << n;
      ASSERT_EQ(fast, plain) << "n " << n << " divisor exponent " << int{d.b[0]};
    }
  }
  // The ratios of real clocks (exponent 129 to 131) always take the short
  // way over this range, so the comparison above is not an empty one.
  EXPECT_GE(short_way, 11 * 140001);
}

// Whole numbers over the 32-bit range, against random positive divisors of
// every exponent the short way takes.
TEST(FastDivision, RandomNumbersAndDivisorsMatchThePlainSteps) {
  Lcg rng{2024};
  for (int i = 0; i < 2000; ++i) {
    int exp = 105 + static_cast<int>(rng.Next() % 64);
    Real6 d = Pack(exp, false, kHiddenBit | (rng.Next() & kFractionMask));
    Real6Divisor prepared = PrepareDivisor(d);
    for (int j = 0; j < 200; ++j) {
      auto n = static_cast<std::int32_t>(rng.Next() >> (32 + rng.Next() % 32));
      if (rng.Next() & 1) n = -n;
      std::int32_t fast = 0;
      if (!ShortWay(n, prepared, fast)) continue;
      std::int32_t plain = 0;
      ASSERT_TRUE(PlainSteps(n, d, plain)) << n;
      ASSERT_EQ(fast, plain) << "n " << n << " divisor exponent " << exp;
    }
  }
}

// Divisors the short way must refuse: the plain steps fail or change sign.
TEST(FastDivision, RefusesDivisorsItCannotTake) {
  const Real6 refused[] = {
      kReal6Zero,                        // division by zero
      Negate(RatioOf("8")),              // negative
      Pack(104, false, kHiddenBit),      // shift 64
      Pack(169, false, kHiddenBit),      // shift below 0
  };
  for (Real6 d : refused) {
    std::int32_t result = 0;
    EXPECT_FALSE(ShortWay(1000, PrepareDivisor(d), result)) << int{d.b[0]};
  }
  // A number whose shifted magnitude would not fit in 64 bits is refused too.
  std::int32_t result = 0;
  Real6Divisor tiny = PrepareDivisor(Pack(105, false, kHiddenBit));
  EXPECT_TRUE(ShortWay(1, tiny, result));
  EXPECT_FALSE(ShortWay(2, tiny, result));
  EXPECT_FALSE(ShortWay(std::numeric_limits<std::int32_t>::min(), tiny, result));
}

// The reciprocal quotient against the machine's division, for divisors at
// the ends of the significand range and random ones, and dividends at the
// edges: 0, multiples of the divisor and one less, and the largest.
TEST(FastDivision, ReciprocalQuotientIsTheIntegerPart) {
  Lcg rng{77};
  std::vector<std::uint64_t> divisors = {kHiddenBit, kHiddenBit + 1, kMantLimit - 1,
                                         kMantLimit - 2};
  for (int i = 0; i < 500; ++i) divisors.push_back(kHiddenBit | (rng.Next() & kFractionMask));
  const std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  for (std::uint64_t d : divisors) {
    std::uint64_t r = ReciprocalOf(d);
    std::vector<std::uint64_t> dividends = {0, 1, d - 1, d, d + 1, kMax, kMax - 1, kMax / d * d,
                                            kMax / d * d - 1};
    for (int j = 0; j < 200; ++j) {
      std::uint64_t k = rng.Next() >> (rng.Next() % 40);
      if (k <= kMax / d) {
        dividends.push_back(k * d);
        dividends.push_back(k * d - 1);
      }
      dividends.push_back(rng.Next() >> (rng.Next() % 64));
    }
    for (std::uint64_t n : dividends) ASSERT_EQ(QuotientByReciprocal(n, d, r), n / d) << n << " / " << d;
  }
}

}  // namespace
}  // namespace durvek
