// The reference model held against the worked examples of the conversion:
// the text conversion, the arithmetic at its edges, the clock ratio and the
// header gain, the rescaling tables, the line reader and its fields, whole
// files and the ways a run ends. The tables are those the tool's own tests
// use, so that the model and the tool answer to the same examples.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "model/model.h"
#include "support/e2e.h"
#include "support/fixtures.h"
#include "support/harness.h"
#include "support/worked_examples.h"

namespace durvek::testing {
namespace {

namespace m = durvek::model;

TEST(DifferentialModel, TextConversionGivesTheListedBytes) {
  // The tables the tool's text conversion is held against.
  for (const AcceptedText& c : kAcceptedTexts) {
    std::optional<m::Real> r = m::TextToReal(c.text);
    // The assertion ends the test here on a rejected text, so the next line never dereferences an
    // empty optional.
    ASSERT_TRUE(r.has_value()) << "[" << c.text << "] rejected";
    EXPECT_EQ(m::BytesText(*r), c.bytes) << "[" << c.text << "]";
  }
  for (const RejectedText& c : kRejectedTexts) {
    std::optional<m::Real> r = m::TextToReal(c.text);
    // The message after << is evaluated only when the expectation fails, that is when r holds a
    // value, so *r is not reached for a text that was rejected as it should be.
    EXPECT_FALSE(r.has_value()) << "[" << c.text << "] gives " << m::BytesText(*r);
  }
  // Thirty-eight nines fit the range, but the accumulator then has the
  // exponent byte 255 and its scaling by 10^0, a multiplication by one,
  // overflows before normalisation, as 1e38 does; 5 * 10^37 is taken.
  EXPECT_FALSE(m::TextToReal(std::string(38, '9')).has_value());
  std::optional<m::Real> big = m::TextToReal("5" + std::string(37, '0'));
  ASSERT_TRUE(big.has_value());
  // A real with exponent byte e lies from 2^(e-129) up to 2^(e-128). 5 * 10^37 lies between 2^125
  // (about 4.25 * 10^37) and 2^126, so its byte is 125 + 129 = 254, one below the largest.
  EXPECT_EQ(big->exp, 254);
  EXPECT_GT(m::Compare(*big, m::ClockLimit()), 0);
}

TEST(DifferentialModel, ArithmeticEdgeCases) {
  // The bytes run from the exponent, through the significand lowest byte first, to a last byte
  // whose top bit holds the sign in place of the leading 1. 81 is 129, so "81 00 00 00 00 00" is
  // 2^39 * 2^(129-168) = 1, and a last byte of 80 makes it -1.
  auto R = [](const char* bytes) { return m::FromBytesText(bytes); };
  const m::Real one = R("81 00 00 00 00 00");
  EXPECT_EQ(m::BytesText(m::Sub(m::Const2364(), m::Const1364()).value), "81 00 00 00 00 00");
  EXPECT_EQ(m::BytesText(m::Sub(m::Const1364(), m::Const2364()).value), "81 00 00 00 00 80");
  EXPECT_EQ(m::BytesText(m::Div(m::ReferenceClock(), m::ReferenceClock()).value),
            "81 00 00 00 00 00");
  EXPECT_EQ(m::BytesText(m::Div(m::FromInt(358), m::FromInt(10)).value), "86 33 33 33 33 0F");
  EXPECT_EQ(m::BytesText(m::Div(m::FromInt(477), m::FromInt(100)).value), "83 3D 0A D7 A3 18");
  EXPECT_EQ(m::BytesText(m::Div(m::FromInt(8), m::ReferenceClock()).value), "81 1C 3C D0 AC 56");
  EXPECT_EQ(m::BytesText(m::Sub(m::Const2364(), m::Const2364()).value), "00 00 00 00 00 00");
  EXPECT_EQ(m::BytesText(m::Sub(m::Real{}, one).value), "81 00 00 00 00 80");
  // A9 is 169, so p40 is 2^40, and p39 is 2^39. 2^40 + 1 needs 41 bits and the added one is cut
  // away; 2^39 + 1 just fits in 40 bits and shows as 01 in the lowest significand byte.
  const m::Real p40 = R("A9 00 00 00 00 00");
  const m::Real p39 = R("A8 00 00 00 00 00");
  EXPECT_EQ(m::BytesText(m::Add(p40, one).value), "A9 00 00 00 00 00");
  EXPECT_EQ(m::BytesText(m::Add(p39, one).value), "A8 01 00 00 00 00");
  const m::Real largest = R("FF FF FF FF FF 7F");
  EXPECT_EQ(m::Add(largest, largest).error, m::kOverflow);
  // The divisor is 2^-1, so this quotient doubles the largest real just as the sum above does, and
  // would need exponent byte 256.
  EXPECT_EQ(m::Div(largest, R("80 00 00 00 00 00")).error, m::kOverflow);
  // 2^63 has exponent byte 192 and 2^62 has 191. The product 2^126 would fit as byte 255, yet it
  // must fail: the byte sum 192 + 192 = 384 is already over the limit before normalisation. A sum
  // of 383 passes and gives 2^125, byte 254.
  const m::Real p63 = R("C0 00 00 00 00 00");
  const m::Real p62 = R("BF 00 00 00 00 00");
  EXPECT_EQ(m::Mul(p63, p63).error, m::kOverflow);
  EXPECT_EQ(m::BytesText(m::Mul(p63, p62).value), "FE 00 00 00 00 00");
  EXPECT_EQ(m::Div(one, m::Real{}).error, m::kDivByZero);
  // Zero over zero is a division by zero too: the zero divisor decides before a zero dividend can
  // give zero.
  EXPECT_EQ(m::Div(m::Real{}, m::Real{}).error, m::kDivByZero);
  // 2^-128, the smallest magnitude, divided by 2 would need exponent byte 0, so the result becomes
  // plain zero with every byte cleared.
  EXPECT_EQ(m::BytesText(m::Div(R("01 00 00 00 00 00"), R("82 00 00 00 00 00")).value),
            "00 00 00 00 00 00");
  EXPECT_EQ(m::BytesText(m::FromInt(255)), "88 00 00 00 00 7F");
  EXPECT_EQ(m::BytesText(m::FromInt(2147483647)), "9F 00 FE FF FF 7F");
  EXPECT_EQ(m::BytesText(m::FromInt(-2147483648LL)), "A0 00 00 00 00 80");
  // 5 is 1.25 * 2^2, so the exponent byte is 2 + 129 = 131, or 83 in hex. The top significand byte
  // is A0, and its leading 1 gives way to the sign bit, which is also 1 here; +5 would end in 20.
  EXPECT_EQ(m::BytesText(m::FromInt(-5)), "83 00 00 00 00 A0");

  struct TruncCase {
    std::string text;
    std::int64_t value;
    int error;
  };
  // Truncation goes toward zero, so -2.9 gives -2 and not -3. The range is symmetric: a magnitude
  // of 2^31 fails even for -2147483648, which a 32-bit integer could hold. The 0 in that row is a
  // filler, since the loop compares values only where no error is expected.
  const TruncCase truncs[] = {
      {"2.9", 2, 0},
      {"-2.9", -2, 0},
      {"-0.5", 0, 0},
      {"0.9999", 0, 0},
      {"2147483647", 2147483647, 0},
      {"-2147483647", -2147483647, 0},
      {"-2147483648", 0, m::kTruncRange},
  };
  for (const TruncCase& t : truncs) {
    // The result of TextToReal is dereferenced unchecked, so a text added to this table must be
    // one the conversion accepts.
    m::IntOr r = m::Trunc(*m::TextToReal(t.text));
    EXPECT_EQ(r.error, t.error) << t.text;
    if (t.error == 0) {
      EXPECT_EQ(r.value, t.value) << t.text;
    }
  }
}

TEST(DifferentialModel, RatioAndGainOfEachListedClock) {
  using Row = ClockRow;
  // The table is copied into a vector so that the row above the limit can join it and go through
  // the same checks.
  std::vector<Row> rows(std::begin(kClockTable), std::end(kClockTable));
  rows.push_back(kAboveTheLimit);  // limited to 35.8
  for (const Row& row : rows) {
    m::Real ratio = m::ClockRatio(row.clock);
    EXPECT_EQ(m::BytesText(ratio), row.ratio) << row.clock;
    EXPECT_EQ(m::BytesText(m::HeaderGainOf(ratio)), row.gain) << row.clock;
  }
  // The worked record and header steps at 8.
  m::Real ratio8 = m::ClockRatio("8");
  m::RealOr q = m::Div(m::FromInt(4000), ratio8);
  EXPECT_EQ(m::BytesText(q.value), kQuotientOf4000At8);
  m::RealOr y = m::Mul(m::FromInt(100), m::HeaderGainOf(ratio8));
  EXPECT_EQ(m::BytesText(y.value), kProductOf100At8);
}

TEST(DifferentialModel, HeaderRescalingTable) {
  for (const HeaderRow& row : kHeaderTable) {
    // after[i] belongs to kTableClocks[i], so a row and the clock list must keep the same order
    // and at least six entries each.
    for (int i = 0; i < 6; ++i) {
      m::HeaderStepResult r = m::RescaleHeader(row.before, m::ClockRatio(kTableClocks[i]));
      // An empty entry in the table means that the header leaves the 16-bit range at this clock,
      // which must fail with 201 at the header step's own place, 0003:0050.
      if (!row.after[i]) {
        ASSERT_TRUE(r.failure.has_value()) << row.before << " at " << kTableClocks[i];
        EXPECT_EQ(r.failure->error, 201);
        EXPECT_EQ(m::ReportLine(*r.failure), "Runtime error 201 at 0003:0050.\r\n");
      } else {
        EXPECT_FALSE(r.failure.has_value()) << row.before << " at " << kTableClocks[i];
        EXPECT_EQ(r.value, *row.after[i]) << row.before << " at " << kTableClocks[i];
      }
    }
  }
  // The usable header range at each clock.
  for (const HeaderRange& e : kHeaderRanges) {
    m::Real ratio = m::ClockRatio(e.clock);
    EXPECT_FALSE(m::RescaleHeader(e.lowest, ratio).failure) << e.clock;
    EXPECT_FALSE(m::RescaleHeader(e.highest, ratio).failure) << e.clock;
    EXPECT_TRUE(m::RescaleHeader(e.lowest - 1, ratio).failure) << e.clock;
    EXPECT_TRUE(m::RescaleHeader(e.highest + 1, ratio).failure) << e.clock;
  }
  // These two headers are 4001 apart and their results 65529 apart, about 16.38 for each header
  // step. One step further would give about -32783 or 32778, both outside the 16-bit range, so the
  // results stop short of the limits themselves.
  EXPECT_EQ(m::RescaleHeader(13383, m::ClockRatio("35.8")).value, -32767);
  EXPECT_EQ(m::RescaleHeader(17384, m::ClockRatio("35.8")).value, 32762);
}

TEST(DifferentialModel, RecordRescalingTable) {
  for (const RecordRow& row : kRecordTable) {
    const m::Record before{row.before[0], row.before[1], row.before[2], row.d};
    for (int i = 0; i < 6; ++i) {
      const std::array<int, 3>& a = row.after[i];
      // RescaleRecord works in place, so each clock needs a fresh copy; reusing one record would
      // rescale values already rescaled.
      m::Record r = before;
      EXPECT_FALSE(m::RescaleRecord(r, m::ClockRatio(kTableClocks[i]))) << before.a << " at " << kTableClocks[i];
      // Column d is expected back as it went in. The parentheses around the braced record keep the
      // macro from splitting its arguments at the commas.
      EXPECT_EQ(r, (m::Record{a[0], a[1], a[2], row.d}))
          << before.a << " " << before.b << " " << before.c << " at " << kTableClocks[i];
    }
  }
  // Below 4.77 a record can leave the range: at 4, colB of -32768.
  m::Record low{-32768, -32768, -32768, 0};
  std::optional<m::Failure> f = m::RescaleRecord(low, m::ClockRatio("4"));
  ASSERT_TRUE(f.has_value());
  EXPECT_EQ(m::ReportLine(*f), "Runtime error 201 at 0003:00B0.\r\n");
  // Inputs that differ by one come out thousands apart, since a, b and c are each rescaled
  // differently; mixing up two columns would therefore be caught. d stays 4.
  m::Record four{1, 2, 3, 4};
  EXPECT_FALSE(m::RescaleRecord(four, m::ClockRatio("8")));
  EXPECT_EQ(four, (m::Record{-13230, -9922, -6614, 4}));
}

TEST(DifferentialModel, LineReaderAndFields) {
  struct LinesCase {
    std::string bytes;
    std::vector<std::string> lines;  // the first reads; then only empty lines
  };
  // A CR ends a line and takes one directly following LF with it, while an LF elsewhere is
  // ordinary data. Byte 1A ends the input for good. A line keeps its first 255 bytes and the rest
  // up to its end is dropped. Some literals are split after \x1a because a following c, d or a
  // would be read as a further hex digit.
  const LinesCase cases[] = {
      {"a\r\nb\rc\r\n\r\nd", {"a", "b", "c", "", "d"}},
      {"a\nb\nc", {"a\nb\nc"}},
      {"ab\r\r\ncd", {"ab", "", "cd"}},
      {"ab\x1a"
       "cd\r\nef",
       {"ab"}},
      {"x\r\ny\x1az\r\n", {"x", "y"}},
      {std::string(300, 'x') + "\r\nnext", {std::string(255, 'x'), "next"}},
      {std::string(255, 'y') + "\r\nnext", {std::string(255, 'y'), "next"}},
      {std::string(260, 'z') + "\x1a"
                               "after",
       {std::string(255, 'z')}},
      {std::string(256, 'w') + "\r\n\nnext", {std::string(255, 'w'), "\nnext"}},
  };
  for (const LinesCase& c : cases) {
    // The reader holds a view and not a copy, so c.bytes has to outlive it.
    m::LineReader reader(c.bytes);
    for (const std::string& expected : c.lines) EXPECT_EQ(reader.Next(), expected);
    // Reading past the end keeps giving empty lines, which a caller cannot tell from real ones;
    // the second read checks that this state lasts.
    EXPECT_EQ(reader.Next(), "");
    EXPECT_EQ(reader.Next(), "");
  }

  struct FieldCase {
    std::string text;
    std::int64_t value;
  };
  // Leading spaces, then one optional sign, then an optional $ for hex digits of either case. A
  // tab, a trailing or inner space, a point or a sign after the $ makes the whole field 0. Values
  // are not held to 16 bits, as 99999 shows.
  const FieldCase fields[] = {
      {"  1200", 1200},     {"   -50", -50},
      {"   +15", 15},       {"-32768", -32768},
      {"  $7FF", 2047},     {"  $7ff", 2047},
      {" -$10", -16},       {"000123", 123},
      {"    -0", 0},        {"123   ", 0},
      {" 1 2", 0},          {"    x1", 0},
      {"   1.5", 0},        {"", 0},
      {"      ", 0},        {"     -", 0},
      {"     $", 0},        {" $-10", 0},
      {"\t12", 0},          {" 99999", 99999},
      {" $8000", 32768},    {"-$8000", -32768},
      {"+$fFfFf", 1048575},
  };
  for (const FieldCase& f : fields) EXPECT_EQ(m::ParseIntField(f.text), f.value) << f.text;
}

TEST(DifferentialModel, SourceReaderWorkedExample) {
  const std::string source = kReaderWorkedExample;
  // Clock 4.77 gives the ratio 1, so the header step must return the 20000 it was given.
  m::SourceRead read = m::ReadSource(source, m::ClockRatio("4.77"));
  EXPECT_FALSE(read.failure.has_value());
  EXPECT_EQ(read.title, "Sample title");
  EXPECT_EQ(read.header_line, "AB 20000 rest");
  EXPECT_EQ(read.header_value, 20000);
  EXPECT_EQ(read.rescaled_header, 20000);
  const std::vector<m::Record> expected = {
      {1200, -50, 3000, 12}, {-32768, 32767, 0, 9999},
      {15, 2047, 0, 7},      {0, 123, 0, 0},
      {0, -5, 0, 12},        {0, 0, 0, 0},
      {42, 0, 0, 0},         {1, 2, 3, 4},
      {5, 0, 0, 0},
  };
  // Comparing whole vectors also checks the count: nine records, and none read beyond the last.
  EXPECT_EQ(read.records, expected);
}

TEST(DifferentialModel, RoadOfOneFileAndTheFiftyEightByteResult) {
  const OneFileExample& ex = kRoadOfOneFile;
  m::Outcome at8 = m::Run({{ex.source_name, m::Entry::Kind::File, ex.source, false}}, {ex.clock});
  EXPECT_EQ(at8.exit_code, 0);
  EXPECT_EQ(at8.output, ex.console);
  ASSERT_EQ(at8.entries.size(), 2u);
  EXPECT_EQ(at8.entries[0].name, ex.source_name);
  EXPECT_EQ(at8.entries[0].bytes, ex.source);
  EXPECT_EQ(at8.entries[1].name, ex.result_name);
  EXPECT_EQ(at8.entries[1].bytes, ex.result);
  EXPECT_EQ(m::BytesText(*m::TextToReal("8")), "84 00 00 00 00 00");
  EXPECT_EQ(m::BytesText(m::ClockRatio("8")), "81 1C 3C D0 AC 56");

  m::Outcome at477 =
      m::Run({{"T.SI1", m::Entry::Kind::File, kFiftyEightBytes.source, false}}, {"4.77"});
  EXPECT_EQ(at477.exit_code, 0);
  EXPECT_EQ(at477.output, kFiftyEightBytes.console);
  // Entries come back sorted by name, and '1' sorts before 'G', so T.SI1 is entry 0 and its result
  // T.SIG entry 1.
  ASSERT_EQ(at477.entries.size(), 2u);
  EXPECT_EQ(Hex(at477.entries[1].bytes), kFiftyEightBytes.result_hex);
  EXPECT_EQ(at477.entries[1].bytes.size(), 58u);
}

TEST(DifferentialModel, RunEndings) {
  const m::Entry source{"RUN01.SI1", m::Entry::Kind::File, kRoadOfOneFile.source, false};
  const m::Entry old{"RUN01.SIG", m::Entry::Kind::File, "old", false};
  struct Case {
    std::vector<m::Entry> dir;
    std::vector<std::string> args;
    std::string output;
    int exit_code;
    std::size_t entries;
  };
  // A usage text or an empty directory ends with 0; a failure ends with the number its report
  // shows, padded there to three digits. An entry count of 1 after a failed conversion means that
  // no partial result stays behind. Without an end marker, the empty lines past the end read as
  // records of zeros until the 5001st breaks the limit.
  const Case cases[] = {
      {{source}, {}, "SYNTAX: DURVEK clock(MHz)\r\n", 0, 1},
      {{source}, {" \t "}, "SYNTAX: DURVEK clock(MHz)\r\n", 0, 1},
      {{},
       {"36"},
       "WARNING : Clock speed too high, limiting to 35.8 ...\r\nERROR : No Files To Process!\r\n",
       0,
       0},
      {{source, old}, {"36MHz"}, "Runtime error 106 at 0001:0040.\r\n", 106, 2},
      {{source}, {"1e-38"}, "Runtime error 106 at 0001:0040.\r\n", 106, 1},
      {{source}, {"-8"}, "Runtime error 106 at 0001:0040.\r\n", 106, 1},
      // The first record leaves the range at 4: the result is removed.
      {{{"A.SI1", m::Entry::Kind::File,
         CrLf({"t", "HD 16384", Rec(-32768, -32768, -32768, 0), " 0"}), false}},
       {"4"},
       "Processing t\r\nRuntime error 201 at 0003:00B0.\r\n",
       201,
       1},
      // No end marker: the 5001st record of zeros.
      {{{"A.SI1", m::Entry::Kind::File, "t\r\nHD 16384\r\n", false}},
       {"8"},
       "Processing t\r\nRuntime error 201 at 0002:00A0.\r\n",
       201,
       1},
      {{{"A.SI1", m::Entry::Kind::Directory, "", false}},
       {"8"},
       "Runtime error 005 at 0002:0010.\r\n",
       5,
       1},
  };
  for (const Case& c : cases) {
    m::Outcome o = m::Run(c.dir, c.args);
    EXPECT_EQ(o.output, c.output);
    EXPECT_EQ(o.exit_code, c.exit_code);
    EXPECT_EQ(o.entries.size(), c.entries) << c.output;
  }
}

}  // namespace
}  // namespace durvek::testing
