// The wide whole-number steps of the significand arithmetic: the portable
// form (64-bit words and their 32-bit halves), built on every machine, and
// the form this build takes (the 128-bit integer and, on x86-64, the
// division instruction, where they exist), each against the exact results
// of the tests' own wide numbers and against each other.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "numeric/wide.h"
#include "support/wide_number.h"

namespace durvek {
namespace {

using testing::WideNumber;

constexpr std::uint64_t kMax = ~std::uint64_t{0};

WideNumber Exact(WideWords w) { return {w.high, w.low}; }

// Words at the edges of the 32-bit halves and of the significands.
const std::vector<std::uint64_t>& EdgeWords() {
  static const std::vector<std::uint64_t> words = {
      0,
      1,
      2,
      3,
      0x7FFFFFFF,
      0x80000000,
      0xFFFFFFFF,
      0x100000000,
      0x100000001,
      0x1FFFFFFFF,
      std::uint64_t{1} << 39,
      (std::uint64_t{1} << 40) - 1,
      0x7FFFFFFFFFFFFFFF,
      0x8000000000000000,
      0x8000000000000001,
      0x80000000FFFFFFFF,
      0xFFFFFFFF00000000,
      0xFFFFFFFF80000000,
      kMax - 1,
      kMax,
  };
  return words;
}

// A random word of a random length, so that short and long words come alike.
std::uint64_t RandomWord(std::mt19937_64& rng) {
  std::uint64_t w = rng();
  return w >> (rng() % 64);
}

void ExpectProduct(std::uint64_t a, std::uint64_t b) {
  WideNumber exact = WideNumber(a) * b;
  ASSERT_EQ(Exact(portable::WideMul(a, b)), exact) << a << " * " << b;
  ASSERT_EQ(Exact(WordsOf(WideMul(a, b))), exact) << a << " * " << b;
}

TEST(WideForms, ProductsAreExact) {
  for (std::uint64_t a : EdgeWords())
    for (std::uint64_t b : EdgeWords()) ExpectProduct(a, b);
  std::mt19937_64 rng(1);
  for (int i = 0; i < 100000; ++i) ExpectProduct(RandomWord(rng), RandomWord(rng));
}

// The rescaling's product: every magnitude a column sum can have (below
// 2^16) by reciprocals at the edges and random ones, then cut by 2^56 as the
// rescaling cuts it.
TEST(WideForms, SmallFactorProductForEverySixteenBitMagnitude) {
  std::vector<std::uint64_t> reciprocals = {std::uint64_t{1} << 56, (std::uint64_t{1} << 56) + 1,
                                            0x00FFFFFFFFFFFFFF, 0x8000000000000000, kMax};
  std::mt19937_64 rng(2);
  for (int i = 0; i < 4; ++i) reciprocals.push_back(rng());
  for (std::uint64_t r : reciprocals) {
    for (std::uint32_t m = 0; m <= 0xFFFF; ++m) {
      std::uint64_t exact = static_cast<std::uint64_t>(WideNumber(r) * m >> 56);
      ASSERT_EQ(ShiftedDown(WideMulSmall(m, r), 56), exact) << m << " * " << r;
      ASSERT_EQ(portable::ShiftedDown(portable::WideMul(m, r), 56), exact) << m << " * " << r;
    }
  }
}

// Products at the edges and random ones, shifted down by every distance.
TEST(WideForms, ShiftedDownByEveryDistance) {
  std::mt19937_64 rng(3);
  std::vector<std::uint64_t> factors = {0, 1, 0x8000000000000000, kMax};
  for (int i = 0; i < 6; ++i) factors.push_back(rng());
  for (std::uint64_t a : factors) {
    for (std::uint64_t b : factors) {
      WideNumber exact = WideNumber(a) * b;
      for (int n = 1; n < 128; ++n) {
        auto expected = static_cast<std::uint64_t>(exact >> n);
        ASSERT_EQ(portable::ShiftedDown(portable::WideMul(a, b), n), expected)
            << exact << " >> " << n;
        ASSERT_EQ(ShiftedDown(WideMul(a, b), n), expected) << exact << " >> " << n;
      }
    }
  }
  ASSERT_EQ(HighWord(WideMul(kMax, kMax)), kMax - 1);
}

void ExpectQuotient(std::uint64_t high, std::uint64_t low, std::uint64_t d) {
  auto exact = static_cast<std::uint64_t>(WideNumber(high, low) / d);
  ASSERT_EQ(portable::Divide128(high, low, d), exact) << WideNumber(high, low) << " / " << d;
  ASSERT_EQ(Divide128(high, low, d), exact) << WideNumber(high, low) << " / " << d;
}

// Dividends whose high word lies below the divisor, so that the quotient
// fits: at the edges (0, 1, d - 1 and halves) and random, for divisors of
// every length from 1 to 64 bits (every normalising shift) and at the edges
// of the 32-bit halves, where the digit estimates are most often too large.
TEST(WideForms, QuotientsAreExact) {
  std::mt19937_64 rng(4);
  std::vector<std::uint64_t> divisors;
  for (std::uint64_t d : EdgeWords())
    if (d != 0) divisors.push_back(d);
  for (int bits = 1; bits <= 64; ++bits) {
    std::uint64_t top = std::uint64_t{1} << (bits - 1);
    divisors.push_back(top);
    divisors.push_back(top | (rng() & (top - 1)));
    divisors.push_back(top | (top - 1));
  }
  for (std::uint64_t d : divisors) {
    std::vector<std::uint64_t> highs = {0, d - 1, d / 2, (d - 1) & 0xFFFFFFFF00000000};
    for (int i = 0; i < 20; ++i) highs.push_back(rng() % d);
    for (std::uint64_t high : highs) {
      if (high >= d) continue;
      for (std::uint64_t low : EdgeWords()) ExpectQuotient(high, low, d);
      for (int i = 0; i < 20; ++i) ExpectQuotient(high, rng(), d);
    }
  }
  for (int i = 0; i < 100000; ++i) {
    std::uint64_t d = RandomWord(rng) | 1;
    ExpectQuotient(RandomWord(rng) % d, rng(), d);
  }
}

// The two uses of the division: the 40-bit quotient of two significands and
// the reciprocal of one, at the edges of the significand range and random.
TEST(WideForms, SignificandQuotientsAndReciprocals) {
  const std::uint64_t lowest = std::uint64_t{1} << 39;
  const std::uint64_t highest = (std::uint64_t{1} << 40) - 1;
  std::mt19937_64 rng(5);
  std::vector<std::uint64_t> significands = {lowest, lowest + 1, highest - 1, highest};
  for (int i = 0; i < 2000; ++i) significands.push_back(lowest | (rng() & (lowest - 1)));
  for (std::uint64_t d : significands) {
    auto reciprocal = static_cast<std::uint64_t>((WideNumber(1) << 64) / d);
    ASSERT_EQ(Divide128(1, 0, d), reciprocal) << d;
    ASSERT_EQ(portable::Divide128(1, 0, d), reciprocal) << d;
    std::uint64_t n = significands[rng() % significands.size()];
    for (int shift : {39, 40}) {
      auto exact = static_cast<std::uint64_t>((WideNumber(n) << shift) / d);
      ASSERT_EQ(QuotientShifted(n, shift, d), exact) << n << " * 2^" << shift << " / " << d;
    }
  }
}

}  // namespace
}  // namespace durvek
