// Six-byte reals, case by case: the constants, the table of powers of ten,
// the layout, the integer conversions, every operation and the text
// conversion, each against its exact bytes; and the clock ratio and header
// gain of each clock, formed the way a run forms them.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "format/rescale.h"
#include "numeric/real6.h"
#include "support/harness.h"
#include "support/real6_support.h"
#include "support/wide_number.h"

namespace durvek {
namespace {

using durvek::testing::WideNumber;

using durvek::testing::Bytes;

// Reads six two-digit hex bytes with one character between them, exponent byte first, so the
// tables can give exact layouts. The text must hold all six pairs: a shorter one makes substr or
// stoul throw.
Real6 R(std::string_view hex) {
  Real6 r{};
  for (int i = 0; i < 6; ++i) {
    // Byte i starts at character 3 * i, so byte 5 is read from characters 15 and 16.
    r.b[i] = static_cast<std::uint8_t>(std::stoul(std::string(hex.substr(3 * i, 2)), nullptr, 16));
  }
  return r;
}

// An outcome as text, so that a table cell names a value or a failure kind.
std::string Show(Real6Result r) {
  // The fault appears as its decimal number, so an overflow reads "fails 205". No byte string
  // starts with "fails", so a failure cannot match a cell that expects a value.
  if (!r.ok()) return "fails " + std::to_string(static_cast<int>(r.fault()));
  return Bytes(r.value());
}
std::string Show(TruncResult r) {
  // Failures read as in the overload above, but a success is a decimal integer, not six bytes.
  if (!r.ok()) return "fails " + std::to_string(static_cast<int>(r.fault()));
  return std::to_string(r.value());
}

// Pointer and length are passed together, so the view needs no terminating zero.
TextConversion Convert(std::string_view text) { return TextToReal6(text.data(), text.size()); }

// The value of an accepted text; a rejection fails the test.
Real6 Text(std::string_view text) {
  // EXPECT and not ASSERT, because a fatal assertion returns without a value and this function
  // must return one. After a rejection the caller goes on with the value of the failed conversion.
  TextConversion c = Convert(text);
  EXPECT_TRUE(c.accepted) << "rejected: \"" << text << "\"";
  return c.value;
}

// An exponent byte of 0 means zero, so the smallest exponent of a nonzero value is 1.
const Real6 kZero = R("00 00 00 00 00 00");
// A power of two has its significand bits clear, leaving only the exponent byte: 2^n is stored as
// 129 + n. Thus 81 (129) is 2^0 and A8 (168) is 2^39.
const Real6 kOne = R("81 00 00 00 00 00");
const Real6 kTwo = R("82 00 00 00 00 00");
const Real6 kHalf = R("80 00 00 00 00 00");
const Real6 kSmallest = R("01 00 00 00 00 00");  // 2^-128
const Real6 kLargest = R("FF FF FF FF FF 7F");   // (2 - 2^-39) * 2^126
// Against one, these two lie on either side of the alignment limit: exponent 168 is 39 above 129
// and the one still counts, 169 is 40 above and it is dropped.
const Real6 k2p39 = R("A8 00 00 00 00 00");
const Real6 k2p40 = R("A9 00 00 00 00 00");
// With k2p63 this probes the overflow limit of a product: exponents 192 + 191 = 383 pass, while
// 192 + 192 = 384 fails.
const Real6 k2p62 = R("BF 00 00 00 00 00");
const Real6 k2p63 = R("C0 00 00 00 00 00");

// ---- Constants and the table of powers of ten -----------------------------

// value = M * 2^(e - 168), with M the significand with its hidden bit.
struct ExactValue {
  // For a nonzero value this lies from 2^39 to 2^40 - 1, as the hidden bit is bit 39.
  std::uint64_t mant;
  int shift;  // e - 168
};
// The sign is dropped, so this serves positive values only. The 168 is 129 + 39: one has exponent
// 129 and M = 2^39, which gives 2^39 * 2^-39 = 1.
ExactValue Exact(Real6 r) {
  Real6Parts p = Unpack(r);
  return {p.mant, p.exp - 168};
}

TEST(Real6Constants, BytesExactValuesAndTextAgree) {
  struct Case {
    const char* text;
    Real6 constant;
    const char* bytes;
    std::uint64_t numerator;  // exact value = numerator / 2^denominator_bits
    int denominator_bits;
    std::uint64_t dec_num, dec_den;  // the decimal as a fraction
  };
  const Case cases[] = {
      {"35.8", ClockLimit, "86 33 33 33 33 0F", 615039316787u, 34, 358, 10},
      {"4.77", ReferenceClock, "83 3D 0A D7 A3 18", 655583808061u, 37, 477, 100},
      {"2.364", kGainFactor, "82 EF A7 C6 4B 17", 649811372015u, 38, 2364, 1000},
      {"1.364", kGainOffset, "81 DF 4F 8D 97 2E", 749866930143u, 39, 1364, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Bytes(c.constant), c.bytes);
    // The text conversion must reach the same bytes as the constant, or a clock typed as "35.8"
    // would not compare equal to the limit.
    EXPECT_EQ(Bytes(Text(c.text)), c.bytes);
    ExactValue v = Exact(c.constant);
    EXPECT_EQ(v.mant, c.numerator);
    EXPECT_EQ(v.shift, -c.denominator_bits);
    // The largest Real6 not above the decimal: M <= decimal * 2^k < M + 1.
    WideNumber scaled = WideNumber{c.dec_num} << c.denominator_bits;
    // Both sides are multiplied by the denominator to stay in whole numbers. For 35.8, M * 10 =
    // 6150393167870 and 358 * 2^34 = 6150393167872, while (M + 1) * 10 = 6150393167880. The
    // constant is therefore cut off and not rounded up.
    EXPECT_LE(WideNumber{v.mant} * c.dec_den, scaled);
    EXPECT_LT(scaled, WideNumber{v.mant + 1} * c.dec_den);
  }
}

// Unlike the decimal constants, which are cut off, the table entries are rounded to nearest, so an
// entry may lie above its power. The side is pinned as well as the distance.
TEST(Real6Constants, PowerTableIsNearestToEachPowerOfTen) {
  struct Case {
    const char* bytes;
    int side;  // 0 exact, +1 above the power, -1 below it
  };
  const Case cases[10] = {
      {"81 00 00 00 00 00", 0},  {"8E 00 00 00 40 1C", 0},  {"9B 00 00 20 BC 3E", 0},
      {"A8 00 10 A5 D4 68", 0},  {"B6 04 BF C9 1B 0E", 0},  {"C3 AC C5 EB 78 2D", -1},
      {"D0 CD CE 1B C2 53", +1}, {"DE F9 78 39 3F 01", +1}, {"EB 2B A8 AD C5 1D", -1},
      {"F8 C9 7B CE 97 40", -1},
  };
  WideNumber power = 1;
  // The power advances by 10000 with each entry, since entry j stands for 10^(4j).
  for (int j = 0; j < 10; ++j, power *= 10000) {
    SCOPED_TRACE("T(" + std::to_string(j) + ")");
    EXPECT_EQ(Bytes(kPowerTable[j]), cases[j].bytes);
    EXPECT_EQ(Bytes(PowerOfTen(4 * j)), cases[j].bytes);
    // Compare M * 2^s with 10^(4j) in whole units of min(1, 2^s).
    ExactValue v = Exact(kPowerTable[j]);
    // A negative shift would leave a fraction, so then the power is scaled up instead. For j = 0,
    // M = 2^39 and the shift is -39, so 2^39 is compared with 1 << 39.
    WideNumber table = v.shift >= 0 ? WideNumber{v.mant} << v.shift : WideNumber{v.mant};
    WideNumber exact = v.shift >= 0 ? power : power << -v.shift;
    // One step of M in the scaled units: 2^shift when the table value was shifted, otherwise 1.
    WideNumber ulp = v.shift >= 0 ? WideNumber{1} << v.shift : 1;
    int side = table == exact ? 0 : (table > exact ? 1 : -1);
    EXPECT_EQ(side, cases[j].side);
    // The smaller is taken from the greater, so the difference is never below zero.
    WideNumber distance = table > exact ? table - exact : exact - table;
    // Nearest means at most half a step away; doubling the distance avoids halving the step.
    EXPECT_LE(2 * distance, ulp) << "not the nearest Real6";
  }
}

// Seventeen is the last exact power: 10^k needs 5^k to fit in 40 bits, and 5^17 = 762939453125 is
// below 2^40 while 5^18 is above it.
TEST(Real6Constants, PowersOfTenUpToSeventeenAreExact) {
  WideNumber power = 1;
  for (int k = 0; k <= 17; ++k, power *= 10) {
    SCOPED_TRACE("P(" + std::to_string(k) + ")");
    ExactValue v = Exact(PowerOfTen(k));
    // Fatal, so that a wrong exponent ends the test before its shift is used; the shift can reach
    // 255 - 168 = 87.
    ASSERT_LE(v.shift, 64);
    if (v.shift >= 0) {
      EXPECT_EQ(WideNumber{v.mant} << v.shift, power);
    } else {
      // M counts fractions of a unit here, so the power is scaled to match it.
      EXPECT_EQ(WideNumber{v.mant}, power << -v.shift);
    }
  }
}

// P(k) for every k: T(k div 4) multiplied by ten (k mod 4) times, each step
// 1.25 M with the two lowest bits of M lost from the quarter.
TEST(Real6Constants, PowersOfTenFromTheTableAndMultiplicationByTen) {
  // P(18) shows the loss: P(17) has M = 762939453125, its quarter is cut to 190734863281, and the
  // sum is 953674316406 with the exponent up by 3, from B9 to BC. Where 1.25 M reaches 2^40 the
  // sum is halved and the exponent rises by 4, as from P(6), 94, to P(7), 98. Errors do not build
  // up beyond three steps, because every fourth power comes from the table.
  const char* const bytes[39] = {
      "81 00 00 00 00 00",  // P(0)
      "84 00 00 00 00 20",
      "87 00 00 00 00 48",
      "8A 00 00 00 00 7A",
      "8E 00 00 00 40 1C",  // P(4)
      "91 00 00 00 50 43",
      "94 00 00 00 24 74",
      "98 00 00 80 96 18",
      "9B 00 00 20 BC 3E",  // P(8)
      "9E 00 00 28 6B 6E",
      "A2 00 00 F9 02 15",
      "A5 00 40 B7 43 3A",
      "A8 00 10 A5 D4 68",  // P(12)
      "AC 00 2A E7 84 11",
      "AF 80 F4 20 E6 35",
      "B2 A0 31 A9 5F 63",
      "B6 04 BF C9 1B 0E",  // P(16)
      "B9 C5 2E BC A2 31",
      "BC 76 3A 6B 0B 5E",
      "C0 89 04 23 C7 0A",
      "C3 AC C5 EB 78 2D",  // P(20)
      "C6 17 B7 26 D7 58",
      "CA 6E 32 78 86 07",
      "CD 09 3F 16 68 29",
      "D0 CD CE 1B C2 53",  // P(24)
      "D4 40 61 51 59 04",
      "D7 90 B9 A5 6F 25",
      "DA F4 27 8F CB 4E",
      "DE F9 78 39 3F 01",  // P(28)
      "E1 37 D7 07 8F 21",
      "E4 04 CD C9 F2 49",
      "E7 45 40 7C 6F 7C",
      "EB 2B A8 AD C5 1D",  // P(32)
      "EE 35 12 19 37 45",
      "F1 C2 56 DF 84 76",
      "F5 39 96 0B 13 1A",
      "F8 C9 7B CE 97 40",  // P(36)
      "FB BB 1A C2 BD 70",
      "FF B4 50 99 76 16",
  };
  for (int k = 0; k <= 38; ++k) EXPECT_EQ(Bytes(PowerOfTen(k)), bytes[k]) << "P(" << k << ")";
  // Zero has to be caught apart, since adding to its exponent would make it a nonzero number.
  EXPECT_EQ(Show(MulTen(kZero)), "00 00 00 00 00 00");
  EXPECT_EQ(Show(MulTen(FromInt(-7))), "87 00 00 00 00 0C");  // the result is positive
  // Close to the top of the range but still inside it: 2^122 * 10 is 1.25 * 2^125, exponent FE.
  EXPECT_EQ(Show(MulTen(R("FB 00 00 00 00 00"))), "FE 00 00 00 00 20");
  // Only the word is compared, so the fault number is left open here.
  EXPECT_EQ(Show(MulTen(kLargest)).substr(0, 5), "fails");
}

// ---- Layout and integers ----------------------------------------------------

TEST(Real6Layout, ExamplesAndIntegerConversions) {
  struct Case {
    const char* what;
    Real6 value;
    const char* bytes;
  };
  // The sign takes the place of the hidden bit in the last byte. For -35 the exponent is 86 (134),
  // giving 2^5, and 35 / 32 = 1.09375 leaves 0C in the last byte; the sign adds 80, which makes
  // 8C. The 31 bits of 2^31 - 1 fit in the 40-bit significand, so it is held exactly.
  const Case cases[] = {
      {"1", FromInt(1), "81 00 00 00 00 00"},
      {"0.5", Text("0.5"), "80 00 00 00 00 00"},
      {"1 / 2", Div(kOne, kTwo).value(), "80 00 00 00 00 00"},
      {"10", FromInt(10), "84 00 00 00 00 20"},
      {"-5", FromInt(-5), "83 00 00 00 00 A0"},
      {"7", FromInt(7), "83 00 00 00 00 60"},
      {"0", FromInt(0), "00 00 00 00 00 00"},
      {"255", FromInt(255), "88 00 00 00 00 7F"},
      {"2^31 - 1", FromInt(2147483647), "9F 00 FE FF FF 7F"},
      {"-2^31", FromInt(INT32_MIN), "A0 00 00 00 00 80"},
      {"-35", FromInt(-35), "86 00 00 00 00 8C"},
  };
  for (const Case& c : cases) EXPECT_EQ(Bytes(c.value), c.bytes) << c.what;

  // The extremes of the range and the working form.
  EXPECT_EQ(Unpack(kSmallest).mant, std::uint64_t{1} << 39);
  EXPECT_EQ(Unpack(kSmallest).exp, 1);
  // All 40 bits are set: 39 stored ones and the hidden bit that Unpack puts back.
  EXPECT_EQ(Unpack(kLargest).mant, (std::uint64_t{1} << 40) - 1);
  EXPECT_FALSE(Unpack(kLargest).negative);
  EXPECT_EQ(Bytes(Pack(255, false, (std::uint64_t{1} << 40) - 1)), "FF FF FF FF FF 7F");
  // Pack expects the hidden bit in the significand and writes the sign over it. 5 << 37 is 1.25 *
  // 2^39, and exponent 131 gives 2^2, so the value is -5.
  EXPECT_EQ(Bytes(Pack(131, true, std::uint64_t{5} << 37)), "83 00 00 00 00 A0");
}

// ---- Arithmetic -----------------------------------------------------------

TEST(Real6Arithmetic, ExamplesAndEdgeCases) {
  struct Case {
    const char* what;
    // A callable and not a result, so each operation runs in the loop at the end, beside the
    // message that names it.
    std::function<Real6Result()> op;
    const char* expected;  // the bytes, or "fails N" with the fault's number
  };
  // Locals, so the cases that use them capture by copy with [=]; the constants at namespace scope
  // need no capture.
  const Real6 k358 = FromInt(358), k477 = FromInt(477), k10 = FromInt(10), k100 = FromInt(100);
  // In 2.364 - 1.364 the smaller operand is halved to align it: 749866930143 becomes 374933465071,
  // and 649811372015 less that is exactly 2^38, which normalises to 1. Without the lost bit the
  // result would fall just short. At the top, one step of the largest value is 2^87: adding 2^87
  // carries out and overflows, while 2^86 is 40 exponents lower and is dropped. Results too small
  // for exponent 1 become zero without a fault. Quotients are cut off, so 1 / 3 ends in AA and not
  // AB.
  const Case cases[] = {
      // Subtraction: the operand with the smaller exponent loses its low bit first.
      {"2.364 - 1.364", [] { return Sub(kGainFactor, kGainOffset); }, "81 00 00 00 00 00"},
      {"1.364 - 2.364", [] { return Sub(kGainOffset, kGainFactor); }, "81 00 00 00 00 80"},
      {"2.364 + -1.364", [] { return Add(kGainFactor, Negate(kGainOffset)); },
       "81 00 00 00 00 00"},
      {"1 - 1", [] { return Sub(kOne, kOne); }, "00 00 00 00 00 00"},
      {"35.8 - 35.8", [] { return Sub(ClockLimit, ClockLimit); }, "00 00 00 00 00 00"},
      {"-5 - -5", [] { return Sub(FromInt(-5), FromInt(-5)); }, "00 00 00 00 00 00"},
      {"largest - largest", [] { return Sub(kLargest, kLargest); }, "00 00 00 00 00 00"},
      {"smallest - smallest", [] { return Sub(kSmallest, kSmallest); }, "00 00 00 00 00 00"},
      {"0 - 1", [] { return Sub(kZero, kOne); }, "81 00 00 00 00 80"},
      {"0 - -5", [] { return Sub(kZero, FromInt(-5)); }, "83 00 00 00 00 20"},
      {"4.77 - 0", [] { return Sub(ReferenceClock, kZero); }, "83 3D 0A D7 A3 18"},
      {"4.77 + 0", [] { return Add(ReferenceClock, kZero); }, "83 3D 0A D7 A3 18"},
      {"0 + 4.77", [] { return Add(kZero, ReferenceClock); }, "83 3D 0A D7 A3 18"},
      {"0 + 0", [] { return Add(kZero, kZero); }, "00 00 00 00 00 00"},
      // Cancellation down to the smallest exponent, and below it.
      {"3 * 2^-128 - 2^-127", [] { return Sub(R("02 00 00 00 00 40"), R("02 00 00 00 00 00")); },
       "01 00 00 00 00 00"},
      {"(1 + 2^-39) * 2^-127 - 2^-127",
       [] { return Sub(R("02 01 00 00 00 00"), R("02 00 00 00 00 00")); }, "00 00 00 00 00 00"},
      // Exponents 40 apart hand the greater operand on; 39 apart still count.
      {"2^40 + 1", [] { return Add(k2p40, kOne); }, "A9 00 00 00 00 00"},
      {"1 + 2^40", [] { return Add(kOne, k2p40); }, "A9 00 00 00 00 00"},
      {"2^40 - 1", [] { return Sub(k2p40, kOne); }, "A9 00 00 00 00 00"},
      {"2^39 + 1", [] { return Add(k2p39, kOne); }, "A8 01 00 00 00 00"},
      {"1 + 2^39", [] { return Add(kOne, k2p39); }, "A8 01 00 00 00 00"},
      {"2^39 - 1", [] { return Sub(k2p39, kOne); }, "A7 FE FF FF FF 7F"},
      {"7 + -5", [] { return Add(FromInt(7), FromInt(-5)); }, "82 00 00 00 00 00"},
      {"-5 + 7", [] { return Add(FromInt(-5), FromInt(7)); }, "82 00 00 00 00 00"},
      {"5 + -7", [] { return Add(FromInt(5), FromInt(-7)); }, "82 00 00 00 00 80"},
      // Overflow of a sum.
      {"largest + largest", [] { return Add(kLargest, kLargest); }, "fails 205"},
      {"-largest - largest", [] { return Sub(Negate(kLargest), kLargest); }, "fails 205"},
      {"largest + 2^87", [] { return Add(kLargest, R("D8 00 00 00 00 00")); }, "fails 205"},
      {"largest + 2^86", [] { return Add(kLargest, R("D7 00 00 00 00 00")); },
       "FF FF FF FF FF 7F"},
      // Multiplication.
      {"7 * -5", [] { return Mul(FromInt(7), FromInt(-5)); }, "86 00 00 00 00 8C"},
      {"-5 * -5", [] { return Mul(FromInt(-5), FromInt(-5)); }, "85 00 00 00 00 48"},
      {"0 * 7", [] { return Mul(kZero, FromInt(7)); }, "00 00 00 00 00 00"},
      {"-7 * 0", [] { return Mul(FromInt(-7), kZero); }, "00 00 00 00 00 00"},
      {"2^63 * 2^63", [] { return Mul(k2p63, k2p63); }, "fails 205"},
      {"2^63 * 2^62 = 2^125", [] { return Mul(k2p63, k2p62); }, "FE 00 00 00 00 00"},
      {"2^62 * 2^63", [] { return Mul(k2p62, k2p63); }, "FE 00 00 00 00 00"},
      // The exponent sum is tested before normalising: 384 overflows even here.
      {"largest * 1", [] { return Mul(kLargest, kOne); }, "fails 205"},
      {"largest * 0.5", [] { return Mul(kLargest, kHalf); }, "FE FF FF FF FF 7F"},
      {"largest * 2", [] { return Mul(kLargest, kTwo); }, "fails 205"},
      {"smallest * 1", [] { return Mul(kSmallest, kOne); }, "01 00 00 00 00 00"},
      {"smallest * 0.5", [] { return Mul(kSmallest, kHalf); }, "00 00 00 00 00 00"},
      {"smallest * smallest", [] { return Mul(kSmallest, kSmallest); }, "00 00 00 00 00 00"},
      // Division.
      {"4.77 / 4.77", [] { return Div(ReferenceClock, ReferenceClock); }, "81 00 00 00 00 00"},
      {"358 / 10", [=] { return Div(k358, k10); }, "86 33 33 33 33 0F"},
      {"477 / 100", [=] { return Div(k477, k100); }, "83 3D 0A D7 A3 18"},
      {"8 / 4.77", [] { return Div(FromInt(8), ReferenceClock); }, "81 1C 3C D0 AC 56"},
      {"-8 / 4.77", [] { return Div(FromInt(-8), ReferenceClock); }, "81 1C 3C D0 AC D6"},
      {"7 / -7", [] { return Div(FromInt(7), FromInt(-7)); }, "81 00 00 00 00 80"},
      {"1 / 0", [] { return Div(kOne, kZero); }, "fails 200"},
      {"0 / 0", [] { return Div(kZero, kZero); }, "fails 200"},
      {"0 / 7", [] { return Div(kZero, FromInt(7)); }, "00 00 00 00 00 00"},
      {"largest / 0.5", [] { return Div(kLargest, kHalf); }, "fails 205"},
      {"largest / 1", [] { return Div(kLargest, kOne); }, "FF FF FF FF FF 7F"},
      {"largest / smallest", [] { return Div(kLargest, kSmallest); }, "fails 205"},
      {"smallest / 2", [] { return Div(kSmallest, kTwo); }, "00 00 00 00 00 00"},
      {"smallest / largest", [] { return Div(kSmallest, kLargest); }, "00 00 00 00 00 00"},
      {"smallest / 1", [] { return Div(kSmallest, kOne); }, "01 00 00 00 00 00"},
      {"1 / 3", [] { return Div(kOne, FromInt(3)); }, "7F AA AA AA AA 2A"},
      {"-2 / 3", [] { return Div(FromInt(-2), FromInt(3)); }, "80 AA AA AA AA AA"},
  };
  for (const Case& c : cases) EXPECT_EQ(Show(c.op()), c.expected) << c.what;
}

TEST(Real6Arithmetic, ComparisonOrdersByValue) {
  struct Case {
    Real6 a, b;
    Order expected;
  };
  // For negative values the order of the magnitudes turns round, so -1 is greater than the next
  // value away from zero. One step at 35.8 is 2^-34, about 5.8e-11, so the text 35.8000000001 is
  // far enough above the limit to differ from it.
  const Case cases[] = {
      {Text("35.8000000001"), ClockLimit, Order::Greater},
      {Text("35.8"), ClockLimit, Order::Equal},
      {Text("35.79"), ClockLimit, Order::Less},
      {FromInt(36), ClockLimit, Order::Greater},
      {kZero, kZero, Order::Equal},
      {R("00 12 34 56 78 9A"), kZero, Order::Equal},  // e = 0 is zero, whatever follows
      {kZero, kSmallest, Order::Less},
      {Negate(kSmallest), kZero, Order::Less},
      {Negate(kLargest), kSmallest, Order::Less},
      {FromInt(-5), FromInt(-7), Order::Greater},
      {FromInt(-7), FromInt(-5), Order::Less},
      {R("81 00 00 00 00 00"), R("81 01 00 00 00 00"), Order::Less},
      {R("81 00 00 00 00 80"), R("81 01 00 00 00 80"), Order::Greater},
      {R("82 00 00 00 00 00"), R("81 FF FF FF FF 7F"), Order::Greater},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Compare(c.a, c.b), c.expected) << Bytes(c.a) << " vs " << Bytes(c.b);
    // Swapping the operands must reverse the answer. This relies on Less and Greater having
    // opposite numeric values and on Equal being 0.
    EXPECT_EQ(static_cast<int>(Compare(c.b, c.a)), -static_cast<int>(c.expected));
  }
}

TEST(Real6Arithmetic, TruncationGoesTowardZero) {
  struct Case {
    const char* what;
    Real6 value;
    const char* expected;
  };
  // The limit is set by the exponent: at A0, which is 2^31 and up, the conversion fails for either
  // sign, so -2^31 fails although FromInt accepts it. Just below, 9F 80 FF FF FF 7F has M = 2^40 -
  // 128 in steps of 2^-9, which is 2^31 - 0.25 and is cut to 2147483647.
  const Case cases[] = {
      {"2.9", Text("2.9"), "2"},
      {"-2.9", Text("-2.9"), "-2"},
      {"-0.5", Text("-0.5"), "0"},
      {"0.9999", Text("0.9999"), "0"},
      {"0.5", kHalf, "0"},
      {"zero", kZero, "0"},
      {"1", kOne, "1"},
      {"-1", FromInt(-1), "-1"},
      {"smallest", kSmallest, "0"},
      {"2^31 - 1", FromInt(2147483647), "2147483647"},
      {"-(2^31 - 1)", FromInt(-2147483647), "-2147483647"},
      {"2^31 - 0.25", R("9F 80 FF FF FF 7F"), "2147483647"},
      {"-2^31", FromInt(INT32_MIN), "fails 207"},
      {"2^31", R("A0 00 00 00 00 00"), "fails 207"},
      {"largest", kLargest, "fails 207"},
      {"-largest", Negate(kLargest), "fails 207"},
  };
  for (const Case& c : cases) EXPECT_EQ(Show(Trunc(c.value)), c.expected) << c.what;
}

// ---- Text -------------------------------------------------------------------

// The tables of texts are those the model is held against as well.
TEST(Real6Text, AcceptedTextsGiveTheirBytes) {
  for (const auto& c : durvek::testing::kAcceptedTexts) {
    // Convert is used and not Text, so the bytes are compared by the row's own check and a failure
    // names the text.
    TextConversion r = Convert(c.text);
    EXPECT_TRUE(r.accepted) << "\"" << c.text << "\"";
    EXPECT_EQ(Bytes(r.value), c.bytes) << "\"" << c.text << "\"";
  }
}

TEST(Real6Text, RejectedTextsGiveZeroAndThePosition) {
  for (const auto& c : durvek::testing::kRejectedTexts) {
    SCOPED_TRACE("\"" + c.text + "\"");
    TextConversion r = Convert(c.text);
    EXPECT_FALSE(r.accepted);
    // A rejected text must leave zero behind, not the part converted before the bad character.
    EXPECT_EQ(Bytes(r.value), "00 00 00 00 00 00");
    // Rows marked with kPositionOpen still have to be rejected with zero, but their position is
    // not asserted.
    if (c.position != durvek::testing::kPositionOpen) {
      EXPECT_EQ(r.position, c.position);
    }
  }
}

// ---- Clock ratio and header gain ---------------------------------------------

// As the run forms them: the clock text, limited to 35.8 when greater, divided
// by 4.77; the gain from that ratio.
TEST(Real6Clock, RatioAndGainOfEachClock) {
  using Case = durvek::testing::ClockRow;
  // Copied into a vector so that the rows above the limit can be added and pass through the same
  // loop.
  std::vector<Case> cases(std::begin(durvek::testing::kClockTable), std::end(durvek::testing::kClockTable));
  // Every clock above the limit gives the row of 35.8.
  for (const char* above : {"35.8000000001", "36", "40", "100"})
    cases.push_back({above, durvek::testing::kAboveTheLimit.ratio, durvek::testing::kAboveTheLimit.gain});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clock);
    Real6 clock = Text(c.clock);
    // The limit is applied before the division, so 36 and 100 both give 35.8 / 4.77, about 7.5. A
    // clock equal to the limit stays as it is.
    if (Compare(clock, ClockLimit) == Order::Greater) clock = ClockLimit;
    Real6Result ratio = Div(clock, ReferenceClock);
    // Fatal, because the ratio is read on the next lines and a failed result has no value to read.
    ASSERT_TRUE(ratio.ok());
    EXPECT_EQ(Bytes(ratio.value()), c.ratio);
    // The gain is computed from the rounded six-byte ratio, not from the clock, so an error in the
    // ratio's last bit can carry over into it. Show lets a gain that fails appear as text in the
    // comparison.
    EXPECT_EQ(Show(HeaderGain(ratio.value())), c.gain);
  }
}

}  // namespace
}  // namespace durvek
