// Rescaling for the clock: the header about 16384 by the header gain, the
// record columns about their pivots by the clock ratio, each at the clocks of
// the tables, with the ratio formed the way a run forms it. Every value of
// the 16-bit range is also checked against an independent exact route.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "format/record_line_table.h"
#include "format/rescale.h"
#include "format/text_output.h"
#include "numeric/real6.h"
#include "numeric/shortcuts.h"
#include "numeric/wide.h"
#include "support/real6_support.h"

namespace durvek {
namespace {

constexpr int kRangeError = 201;

using durvek::testing::Bytes;

// The clock text to Real6, limited to 35.8 when greater, divided by 4.77.
Real6 RatioFor(std::string_view clock_text) {
  TextConversion c = TextToReal6(clock_text.data(), clock_text.size());
  EXPECT_TRUE(c.accepted) << clock_text;
  Real6 clock = c.value;
  if (Compare(clock, ClockLimit) == Order::Greater) clock = ClockLimit;
  Real6Result ratio = Div(clock, ReferenceClock);
  EXPECT_TRUE(ratio.ok()) << clock_text;
  return ratio.ok() ? ratio.value() : kReal6Zero;
}

// The outcome of one header rescaling: the new value, or the error number.
struct Outcome {
  bool ok;
  int value;  // the result, or the error number
  friend bool operator==(const Outcome&, const Outcome&) = default;
};
std::ostream& operator<<(std::ostream& os, const Outcome& o) {
  return o.ok ? os << o.value : os << "fails " << o.value;
}
constexpr Outcome Is(int v) { return {true, v}; }
constexpr Outcome kOutside{false, kRangeError};

Outcome Header(Real6 ratio, int value) {
  auto v = static_cast<std::int16_t>(value);
  Status st = RescaleHeader(PrepareClockRatio(ratio), v);
  if (!st.ok()) return {false, st.error};
  return {true, v};
}

// One record in entry k of a table whose neighbouring entries hold markers,
// so that a rescaling that touches anything else shows.
RecordTable g_table;

struct RecordOutcome {
  bool ok;
  int error;
  std::array<int, 3> values;
};

RecordOutcome Record(Real6 ratio, std::array<int, 3> before, int k = 1, int col_d = 4321) {
  for (int j : {k - 1, k, k + 1}) {
    if (j < 0 || j > MaxRecords) continue;
    g_table.colA[j] = g_table.colB[j] = g_table.colC[j] = static_cast<std::int16_t>(1000 + j);
    g_table.colD[j] = static_cast<std::int16_t>(2000 + j);
  }
  g_table.colA[k] = static_cast<std::int16_t>(before[0]);
  g_table.colB[k] = static_cast<std::int16_t>(before[1]);
  g_table.colC[k] = static_cast<std::int16_t>(before[2]);
  g_table.colD[k] = static_cast<std::int16_t>(col_d);
  Status st = RescaleRecord(g_table, k, PrepareClockRatio(ratio));
  EXPECT_EQ(g_table.colD[k], col_d) << "colD changed";
  for (int j : {k - 1, k + 1}) {
    if (j < 0 || j > MaxRecords) continue;
    EXPECT_EQ(g_table.colA[j], 1000 + j);
    EXPECT_EQ(g_table.colB[j], 1000 + j);
    EXPECT_EQ(g_table.colC[j], 1000 + j);
    EXPECT_EQ(g_table.colD[j], 2000 + j);
  }
  return {st.ok(), st.error, {g_table.colA[k], g_table.colB[k], g_table.colC[k]}};
}

// ---- The tables of results ----------------------------------------------------

// The tables are those the model is held against as well.
TEST(RescaleHeader, TableOfResultsAtEveryClock) {
  using durvek::testing::kTableClocks;
  // Every clock from 35.8 up behaves as 35.8.
  const char* const clocks[] = {kTableClocks[0], kTableClocks[1], kTableClocks[2],
                                kTableClocks[3], kTableClocks[4], kTableClocks[5],
                                "36",            "40",            "100"};
  for (int c = 0; c < 9; ++c) {
    Real6 ratio = RatioFor(clocks[c]);
    for (const auto& row : durvek::testing::kHeaderTable) {
      std::optional<int> after = row.after[c < 6 ? c : 5];
      EXPECT_EQ(Header(ratio, row.before), after ? Is(*after) : kOutside)
          << "header " << row.before << " at clock " << clocks[c];
    }
  }
}

TEST(RescaleRecord, TableOfResultsAtEveryClock) {
  using durvek::testing::kTableClocks;
  const char* const clocks[] = {kTableClocks[0], kTableClocks[1], kTableClocks[2],
                                kTableClocks[3], kTableClocks[4], kTableClocks[5],
                                "36",            "40",            "100"};
  for (int c = 0; c < 9; ++c) {
    Real6 ratio = RatioFor(clocks[c]);
    int k = 1;
    for (const auto& row : durvek::testing::kRecordTable) {
      SCOPED_TRACE(std::string("clock ") + clocks[c] + ", record " +
                   std::to_string(row.before[0]) + " " + std::to_string(row.before[1]) + " " +
                   std::to_string(row.before[2]));
      k = k == 1 ? MaxRecords : 1;  // the first entry and the last one in turn
      RecordOutcome r = Record(ratio, row.before, k);
      EXPECT_TRUE(r.ok) << r.error;
      EXPECT_EQ(r.values, row.after[c < 6 ? c : 5]);
    }
  }
}

// ---- The short way of the records -----------------------------------------------

// The ratios of real clocks, and ratios at the edges of the short way: the
// largest and smallest significands, the smallest exponent it takes.
std::vector<Real6> ShortWayRatios() {
  std::vector<Real6> ratios;
  for (const char* clock : {"4.77", "8", "9.54", "12.34", "33.33", "35.8", "5", "4.7", "1", "0.04"})
    ratios.push_back(RatioFor(clock));
  for (int exp : {122, 128, 129, 135}) {
    ratios.push_back(Pack(exp, false, kHiddenBit));
    ratios.push_back(Pack(exp, false, kMantLimit - 1));
    ratios.push_back(Pack(exp, false, kHiddenBit + 0x5A5A5A5A5));
  }
  return ratios;
}

// Every sum a column can form, through the column reciprocal, against
// FromInt, Div and Trunc one after the other.
TEST(RecordShortWay, ColumnReciprocalGivesThePlainQuotientForEverySum) {
  for (Real6 ratio : ShortWayRatios()) {
    ClockRatio prepared = PrepareClockRatio(ratio);
    ASSERT_NE(prepared.column_reciprocal, 0u) << Bytes(ratio);
    for (std::int32_t s = kInt16Min + kColumnOffset[2]; s <= kInt16Max + kColumnOffset[0]; ++s) {
      auto m = static_cast<std::uint64_t>(s < 0 ? -s : s);
      auto q = static_cast<std::int64_t>(ShiftedDown(WideMul(m, prepared.column_reciprocal), 56));
      Real6Result plain = Div(FromInt(s), ratio);
      ASSERT_TRUE(plain.ok()) << s;
      TruncResult t = Trunc(plain.value());
      ASSERT_TRUE(t.ok()) << s;
      ASSERT_EQ(s < 0 ? -q : q, t.value()) << s << " at " << Bytes(ratio);
    }
  }
  // Below 2^-7 the reciprocal would not fit: those ratios take the plain steps.
  EXPECT_EQ(PrepareClockRatio(Pack(121, false, kMantLimit - 1)).column_reciprocal, 0u);
  EXPECT_EQ(PrepareClockRatio(RatioFor("0.01")).column_reciprocal, 0u);
}

// The way without range tests is taken for a ratio of at least 1 and for no
// other: 1 itself, and the ratios either side of it.
TEST(RecordShortWay, InRangeForRatiosFromOne) {
  struct Case {
    Real6 ratio;
    bool in_range;
  };
  const Case cases[] = {
      {RatioFor("4.77"), true},
      {RatioFor("8"), true},
      {RatioFor("35.8"), true},
      {RatioFor("4.7"), false},
      {RatioFor("1"), false},
      {Pack(129, false, kHiddenBit), true},       // exactly 1
      {Pack(129, false, kHiddenBit + 1), true},   // just above 1
      {Pack(128, false, kMantLimit - 1), false},  // just below 1
  };
  for (const Case& c : cases) {
    ClockRatio prepared = PrepareClockRatio(c.ratio);
    EXPECT_EQ(prepared.in_range, kShortcuts && c.in_range) << Bytes(c.ratio);
    EXPECT_EQ(prepared.column_reciprocal <= (std::uint64_t{1} << 56), c.in_range)
        << Bytes(c.ratio);
  }
}

// Every 16-bit value in each column, the record by the short way against the
// plain steps: the same values, or the same failure at the same site.
TEST(RecordShortWay, EveryValueInEachColumnAsThePlainSteps) {
  for (Real6 ratio : ShortWayRatios()) {
    ClockRatio prepared = PrepareClockRatio(ratio);
    for (int column = 0; column < 3; ++column) {
      for (std::int32_t v = kInt16Min; v <= kInt16Max; ++v) {
        std::array<std::int16_t, 3> before = {-1000, 20000, -7};
        before[column] = static_cast<std::int16_t>(v);
        RecordTable& t = g_table;
        t.colA[1] = before[0], t.colB[1] = before[1], t.colC[1] = before[2];
        Status plain = RescaleRecordStepwise(t, 1, prepared);
        std::array<std::int16_t, 3> want = {t.colA[1], t.colB[1], t.colC[1]};
        t.colA[1] = before[0], t.colB[1] = before[1], t.colC[1] = before[2];
        std::uint64_t r = prepared.column_reciprocal;
        Status fast = RescaleRecordShort(t, 1, r);
        std::array<std::int16_t, 3> got = {t.colA[1], t.colB[1], t.colC[1]};
        ASSERT_TRUE(got == want && fast.error == plain.error && fast.site == plain.site)
            << "column " << column << ", value " << v << " at " << Bytes(ratio) << ": error "
            << fast.error << " not " << plain.error;
        // A ratio of at least 1 never fails, and the way without range
        // tests gives the same values.
        if (prepared.column_reciprocal > (std::uint64_t{1} << 56)) continue;
        ASSERT_TRUE(plain.ok()) << "column " << column << ", value " << v << " at " << Bytes(ratio);
        t.colA[1] = before[0], t.colB[1] = before[1], t.colC[1] = before[2];
        RescaleRecordInRange(t, 1, r);
        got = {t.colA[1], t.colB[1], t.colC[1]};
        ASSERT_EQ(got, want) << "column " << column << ", value " << v << " at " << Bytes(ratio);
      }
    }
  }
}

// The tables of the rescaled fields that durvek-batch fills for a ratio of
// at least 1: every value of each column gives the field of what the plain
// steps make of it. A ratio below 1 has none.
TEST(RescaledFieldWords, EveryValueInEachColumnAsThePlainSteps) {
  auto fields = std::make_unique<FieldWords>();
  FillFieldWords(*fields);
  auto tables = std::make_unique<RescaledFieldWords>();
  EXPECT_FALSE(FillRescaledFieldWords(*fields, PrepareClockRatio(RatioFor("4.7")), *tables));
  for (Real6 ratio : ShortWayRatios()) {
    ClockRatio prepared = PrepareClockRatio(ratio);
    if (!FillRescaledFieldWords(*fields, prepared, *tables)) {
      EXPECT_FALSE(prepared.in_range) << Bytes(ratio);
      continue;
    }
    EXPECT_EQ(tables->reciprocal, prepared.column_reciprocal);
    for (int column = 0; column < 3; ++column) {
      for (std::int32_t v = kInt16Min; v <= kInt16Max; ++v) {
        RecordTable& t = g_table;
        t.colA[1] = t.colB[1] = t.colC[1] = static_cast<std::int16_t>(v);
        ASSERT_TRUE(RescaleRecordStepwise(t, 1, prepared).ok()) << Bytes(ratio);
        const std::int16_t* after[3] = {t.colA, t.colB, t.colC};
        char want[6];
        std::size_t n = FormatInt(after[column][1], want);
        std::uint64_t word = tables->word[column][static_cast<std::size_t>(v + 32768)];
        char got[8];
        for (std::size_t i = 0; i < 8; ++i) got[i] = static_cast<char>(word >> (8 * i));
        ASSERT_TRUE(std::string_view(got, n) == std::string_view(want, n) && got[n] == ' ' &&
                    (word >> 56) == n + 1)
            << "column " << column << ", value " << v << " at " << Bytes(ratio);
      }
    }
  }
}

// ---- The worked example at clock 8 ---------------------------------------------

TEST(Rescale, WorkedExampleAtClockEight) {
  Real6 ratio = RatioFor("8");
  EXPECT_EQ(Bytes(ratio), "81 1C 3C D0 AC 56");

  // colA -28768: s = 4000, q just below 2385, t = 2384.
  Real6 s = FromInt(-28768 + 32768);
  EXPECT_EQ(Bytes(s), "8C 00 00 00 00 7A");
  Real6Result q = Div(s, ratio);
  ASSERT_TRUE(q.ok());
  EXPECT_EQ(Bytes(q.value()), durvek::testing::kQuotientOf4000At8);
  EXPECT_EQ(Trunc(q.value()).value(), 2384);
  RecordOutcome r = Record(ratio, {-28768, -24576, -16384});
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.values[0], -30384);

  // colB -32576: s = -8000, q about -4769.99999999, toward zero: -4769.
  r = Record(ratio, {-32768, -32576, -16384});
  EXPECT_EQ(r.values[1], -29345);

  // The header 16484: d = 100, y about 260.078, t = 260.
  Real6Result gain = HeaderGain(ratio);
  ASSERT_TRUE(gain.ok());
  EXPECT_EQ(Bytes(gain.value()), "82 F5 6D 2D 73 26");
  Real6Result y = Mul(FromInt(16484 - 16384), gain.value());
  ASSERT_TRUE(y.ok());
  EXPECT_EQ(Bytes(y.value()), durvek::testing::kProductOf100At8);
  EXPECT_EQ(Trunc(y.value()).value(), 260);
  EXPECT_EQ(Header(ratio, 16484), Is(16644));

  // colD is never changed: 1 2 3 4 becomes -13230 -9922 -6614 4.
  r = Record(ratio, {1, 2, 3}, 7, 4);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.values, (std::array<int, 3>{-13230, -9922, -6614}));
  EXPECT_EQ(g_table.colD[7], 4);
}

// ---- Usable header values and pivots ---------------------------------------

TEST(RescaleHeader, UsableRangeAtEachClock) {
  using Case = durvek::testing::HeaderRange;
  std::vector<Case> cases(std::begin(durvek::testing::kHeaderRanges),
                          std::end(durvek::testing::kHeaderRanges));
  cases.push_back({"36", 13383, 17384});
  cases.push_back({"100", 13383, 17384});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clock);
    Real6 ratio = RatioFor(c.clock);
    EXPECT_TRUE(Header(ratio, c.lowest).ok);
    EXPECT_TRUE(Header(ratio, c.highest).ok);
    EXPECT_EQ(Header(ratio, c.lowest - 1), kOutside);
    EXPECT_EQ(Header(ratio, c.highest + 1), kOutside);
  }
  Real6 top = RatioFor("35.8");
  EXPECT_EQ(Header(top, 13383), Is(-32767));
  EXPECT_EQ(Header(top, 17384), Is(32762));

  // At 4.77 the gain is exactly 1: the whole domain passes unchanged, and so
  // does every value below it, since the moved value is exact in 32 bits.
  Real6 one = RatioFor("4.77");
  for (int v : {-32768, -16385, -16384, 0, 16383, 16384, 32767}) {
    EXPECT_EQ(Header(one, v), Is(v)) << v;
  }
}

TEST(Rescale, PivotsStayPutAtEveryClock) {
  for (const char* clock : {"4.77", "8", "9.54", "12", "25", "33", "35.8", "36", "40", "100", "4"}) {
    SCOPED_TRACE(clock);
    Real6 ratio = RatioFor(clock);
    EXPECT_EQ(Header(ratio, 16384), Is(16384));
    RecordOutcome r = Record(ratio, {-32768, -24576, -16384}, 2, -999);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.values, (std::array<int, 3>{-32768, -24576, -16384}));
  }
}

// ---- Values outside the domains ----------------------------------------------

// Cells worked out by exact rational arithmetic on the bytes of the clock
// ratio and the header gain: the moved value is exact in 32 bits, and only
// the result is held to the 16-bit range.
TEST(Rescale, ValuesOutsideTheDomains) {
  struct RecordCase {
    const char* clock;
    int column;  // 0 colA, 1 colB, 2 colC
    int value;
    std::optional<int> result;  // nullopt: outside the 16-bit range
  };
  const RecordCase records[] = {
      {"8", 1, 32767, 9614},     {"8", 1, 8192, -5039},      {"8", 2, 32767, 12922},
      {"8", 2, 16384, 3153},     {"12", 1, 32767, -1783},    {"12", 2, 32767, 3153},
      {"35.8", 1, 32767, -16936}, {"35.8", 1, 8192, -20210}, {"35.8", 2, 32767, -9836},
      {"35.8", 2, 16384, -12018}, {"4.77", 1, 32767, 32767}, {"4.77", 2, 32767, 32767},
      // Below 4.77 the ratio is below 1 and values leave the 16-bit range.
      {"4", 1, 32767, std::nullopt}, {"4", 1, -32768, std::nullopt},
      {"4", 2, 32767, std::nullopt}, {"4", 0, 32767, std::nullopt},
      {"4", 1, -24576, -24576},
  };
  for (const RecordCase& c : records) {
    SCOPED_TRACE(std::string("clock ") + c.clock + ", column " + std::to_string(c.column) +
                 ", value " + std::to_string(c.value));
    std::array<int, 3> before{-32768, -24576, -16384};
    before[static_cast<std::size_t>(c.column)] = c.value;
    RecordOutcome r = Record(RatioFor(c.clock), before);
    if (c.result) {
      EXPECT_TRUE(r.ok) << r.error;
      EXPECT_EQ(r.values[static_cast<std::size_t>(c.column)], *c.result);
    } else {
      EXPECT_FALSE(r.ok);
      EXPECT_EQ(r.error, kRangeError);
    }
  }

  struct HeaderCase {
    const char* clock;
    int value;
    Outcome result;
  };
  const HeaderCase headers[] = {
      {"4.77", -32768, Is(-32768)}, {"4.77", -16385, Is(-16385)}, {"8", -32768, kOutside},
      {"8", -16385, kOutside},      {"35.8", -32768, kOutside},   {"4", -32768, Is(-14011)},
      {"4", -16385, Is(-3880)},
  };
  for (const HeaderCase& c : headers) {
    EXPECT_EQ(Header(RatioFor(c.clock), c.value), c.result)
        << "header " << c.value << " at clock " << c.clock;
  }
}

// ---- Every 16-bit value against an independent route ---------------------------

// With |q| below 2^40 the whole numbers are exact Real6 values, so cutting a
// quotient or product to 40 bits never moves it across a whole number: the
// truncation of the Real6 result is the truncation of the exact value. With
// the ratio and gain pinned to their bytes, each result follows from whole
// numbers alone:
//   record: t = trunc(s * 2^(168 - er) / Mr)      for the ratio Mr 2^(er - 168)
//   header: t = trunc(d * Mg / 2^(168 - eg))      for the gain  Mg 2^(eg - 168)
struct Pinned {
  std::int64_t mant;
  int shift;  // 168 - e, 30 to 40 for these values
};
Pinned Pin(Real6 r) {
  Real6Parts p = Unpack(r);
  return {static_cast<std::int64_t>(p.mant), 168 - p.exp};
}

Outcome Expected(std::int64_t t, std::int64_t back) {
  std::int64_t result = t + back;
  if (result < -32768 || result > 32767) return kOutside;
  return Is(static_cast<int>(result));
}

TEST(Rescale, EverySixteenBitValueMatchesExactArithmetic) {
  constexpr std::int64_t kOffset[3] = {32768, 24576, 16384};
  for (const auto& clock : durvek::testing::kClockTable) {
    SCOPED_TRACE(clock.clock);
    Real6 ratio = RatioFor(clock.clock);
    const ClockRatio prepared = PrepareClockRatio(ratio);
    ASSERT_EQ(Bytes(ratio), clock.ratio);
    Real6Result gain = HeaderGain(ratio);
    ASSERT_TRUE(gain.ok());
    ASSERT_EQ(Bytes(gain.value()), clock.gain);
    Pinned pr = Pin(ratio), pg = Pin(gain.value());

    int mismatches = 0;
    for (int v = -32768; v <= 32767 && mismatches < 10; ++v) {
      // Header: d = v - 16384, exact, also below -16384.
      std::int64_t d = v - 16384;
      Outcome want = Expected(d * pg.mant / (std::int64_t{1} << pg.shift), 16384);
      Outcome got = Header(ratio, v);
      if (!(got == want)) {
        ++mismatches;
        ADD_FAILURE() << "header " << v << ": " << got << ", exact route " << want;
      }
      // Each column alone, the other two at their pivots.
      for (int col = 0; col < 3; ++col) {
        std::int64_t s = v + kOffset[col];
        Outcome wc = Expected(s * (std::int64_t{1} << pr.shift) / pr.mant, -kOffset[col]);
        std::array<int, 3> before{-32768, -24576, -16384};
        before[static_cast<std::size_t>(col)] = v;
        g_table.colA[1] = static_cast<std::int16_t>(before[0]);
        g_table.colB[1] = static_cast<std::int16_t>(before[1]);
        g_table.colC[1] = static_cast<std::int16_t>(before[2]);
        Status st = RescaleRecord(g_table, 1, prepared);
        std::int16_t* cols[3] = {g_table.colA, g_table.colB, g_table.colC};
        Outcome gc = st.ok() ? Is(cols[col][1]) : Outcome{false, st.error};
        if (!(gc == wc)) {
          ++mismatches;
          ADD_FAILURE() << "column " << col << " value " << v << ": " << gc << ", exact route "
                        << wc;
        }
      }
    }
  }
}

}  // namespace
}  // namespace durvek
