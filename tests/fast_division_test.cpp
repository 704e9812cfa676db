// The reciprocal quotient of the wide steps: exactly the integer part of the
// quotient.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "numeric/real6.h"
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
