// Differential test: random directories and clocks run through the built
// durvek and through the reference model in tests/model, compared byte for
// byte (console, exit code, every file left behind). The model is first held
// against the worked examples of the conversion.
//
// DURVEK_DIFF_SEED and DURVEK_DIFF_ROUNDS run other or more rounds by hand;
// round r of seed s is round 0 of seed s + r, so one failing round is
// reproduced alone with DURVEK_DIFF_SEED=<s + r> DURVEK_DIFF_ROUNDS=1.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "files/records.h"
#include "files/source_reader.h"
#include "model/model.h"
#include "support/harness.h"
#include "support/real6_support.h"

namespace durvek::testing {
namespace {

namespace m = durvek::model;

std::string CrLf(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\r\n";
  return s;
}

std::string Rec(int a, int b, int c, int d) {
  char line[64];
  std::snprintf(line, sizeof line, "%6d %6d %6d %4d", a, b, c, d);
  return line;
}

m::Real Ratio(const std::string& clock) {
  m::Real c = m::TextToReal(clock).value_or(m::Real{});
  if (m::Compare(c, m::ClockLimit()) > 0) c = m::ClockLimit();
  return m::Div(c, m::ReferenceClock()).value;
}

// ============================================== the model against the examples

TEST(DifferentialModel, TextConversionGivesTheListedBytes) {
  struct Case {
    std::string text;
    const char* bytes;  // nullptr: rejected
  };
  const Case cases[] = {
      {"35.8", "86 33 33 33 33 0F"},
      {"35.80", "86 33 33 33 33 0F"},
      {"358E-1", "86 33 33 33 33 0F"},
      {"3.58E1", "86 33 33 33 33 0F"},
      {"4.77", "83 3D 0A D7 A3 18"},
      {"4.770", "83 3D 0A D7 A3 18"},
      {"477e-2", "83 3D 0A D7 A3 18"},
      {"0.477E1", "83 3D 0A D7 A3 18"},
      {"2.364", "82 EF A7 C6 4B 17"},
      {"1.364", "81 DF 4F 8D 97 2E"},
      {"8", "84 00 00 00 00 00"},
      {"12", "84 00 00 00 00 40"},
      {"25", "85 00 00 00 00 48"},
      {"33", "86 00 00 00 00 04"},
      {" 7", "83 00 00 00 00 60"},
      {"+7", "83 00 00 00 00 60"},
      {"1.5E-1", "7E 99 99 99 99 19"},
      {"35.8000000001", "86 34 33 33 33 0F"},
      {"-35.8", "86 33 33 33 33 8F"},
      {"-0", "00 00 00 00 00 00"},
      {"1e$A", "A2 00 00 F9 02 15"},
      {"1e$FFFFFFFF", "7D CC CC CC CC 4C"},
      {"0.1", "7D CC CC CC CC 4C"},
      {"1e38", nullptr},
      {"10e37", "FF B4 50 99 76 16"},
      {"1.0e38", "FF B4 50 99 76 16"},
      {"0e39", nullptr},
      {"0e38", "00 00 00 00 00 00"},
      {"1e-63", "00 00 00 00 00 00"},
      {"1e-64", nullptr},
      {"1e-39", "00 00 00 00 00 00"},
      {"3e-39", "01 FE 27 1E AB 02"},
      {"0." + std::string(73, '0') + "1", "00 00 00 00 00 00"},
      {"0." + std::string(74, '0') + "1", nullptr},
      {"", nullptr},
      {"   ", nullptr},
      {" 7 ", nullptr},
      {"\t7", nullptr},
      {".5", nullptr},
      {"5.", nullptr},
      {"1e+", nullptr},
      {"1e", nullptr},
      {"1E$", nullptr},
      {"+-5", nullptr},
      {"- 5", nullptr},
      {"\"8\"", nullptr},
      {"7,16", nullptr},
      {"36MHz", nullptr},
      {"1e2147483648", nullptr},
      {"1e$100000000", nullptr},
      {std::string(39, '9'), nullptr},  // the digits reach the top of the range
  };
  // Thirty-eight nines fit the range, but the accumulator then has the
  // exponent byte 255 and its scaling by 10^0, a multiplication by one,
  // overflows before normalisation, as 1e38 does; 5 * 10^37 is taken.
  EXPECT_FALSE(m::TextToReal(std::string(38, '9')).has_value());
  std::optional<m::Real> big = m::TextToReal("5" + std::string(37, '0'));
  ASSERT_TRUE(big.has_value());
  EXPECT_EQ(big->exp, 254);
  EXPECT_GT(m::Compare(*big, m::ClockLimit()), 0);
  for (const Case& c : cases) {
    std::optional<m::Real> r = m::TextToReal(c.text);
    if (c.bytes == nullptr) {
      EXPECT_FALSE(r.has_value()) << "[" << c.text << "] gives " << m::BytesText(*r);
    } else {
      ASSERT_TRUE(r.has_value()) << "[" << c.text << "] rejected";
      EXPECT_EQ(m::BytesText(*r), c.bytes) << "[" << c.text << "]";
    }
  }
}

TEST(DifferentialModel, ArithmeticEdgeCases) {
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
  const m::Real p40 = R("A9 00 00 00 00 00");
  const m::Real p39 = R("A8 00 00 00 00 00");
  EXPECT_EQ(m::BytesText(m::Add(p40, one).value), "A9 00 00 00 00 00");
  EXPECT_EQ(m::BytesText(m::Add(p39, one).value), "A8 01 00 00 00 00");
  const m::Real largest = R("FF FF FF FF FF 7F");
  EXPECT_EQ(m::Add(largest, largest).error, m::kOverflow);
  EXPECT_EQ(m::Div(largest, R("80 00 00 00 00 00")).error, m::kOverflow);
  const m::Real p63 = R("C0 00 00 00 00 00");
  const m::Real p62 = R("BF 00 00 00 00 00");
  EXPECT_EQ(m::Mul(p63, p63).error, m::kOverflow);
  EXPECT_EQ(m::BytesText(m::Mul(p63, p62).value), "FE 00 00 00 00 00");
  EXPECT_EQ(m::Div(one, m::Real{}).error, m::kDivByZero);
  EXPECT_EQ(m::Div(m::Real{}, m::Real{}).error, m::kDivByZero);
  EXPECT_EQ(m::BytesText(m::Div(R("01 00 00 00 00 00"), R("82 00 00 00 00 00")).value),
            "00 00 00 00 00 00");
  EXPECT_EQ(m::BytesText(m::FromInt(255)), "88 00 00 00 00 7F");
  EXPECT_EQ(m::BytesText(m::FromInt(2147483647)), "9F 00 FE FF FF 7F");
  EXPECT_EQ(m::BytesText(m::FromInt(-2147483648LL)), "A0 00 00 00 00 80");
  EXPECT_EQ(m::BytesText(m::FromInt(-5)), "83 00 00 00 00 A0");

  struct TruncCase {
    std::string text;
    std::int64_t value;
    int error;
  };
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
    m::IntOr r = m::Trunc(*m::TextToReal(t.text));
    EXPECT_EQ(r.error, t.error) << t.text;
    if (t.error == 0) {
      EXPECT_EQ(r.value, t.value) << t.text;
    }
  }
}

// The tool's operations against the model's on random operands, bit for
// bit, failures included: exponent bytes over the whole range and close to
// each other (alignment, cancellation, ties, the edges of underflow and
// overflow), fractions random or at their extremes, both signs, zeros.
TEST(Differential, Real6OperationsAgreeWithTheModelOnRandomOperands) {
  std::uint64_t state = 20261222;
  auto next = [&state] {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return state >> 17;
  };
  auto random_real = [&next](int near_exp) {
    std::uint64_t pick = next() % 16;
    if (pick == 0) return Real6{};
    int exp = near_exp > 0 ? std::clamp(near_exp + static_cast<int>(next() % 91) - 45, 1, 255)
                           : static_cast<int>(1 + next() % 255);
    std::uint64_t fraction = next() & kFractionMask;
    if (pick == 1) fraction = 0;
    if (pick == 2) fraction = kFractionMask;
    return Pack(exp, (next() & 1) != 0, kHiddenBit | fraction);
  };
  auto model_of = [](Real6 r) {
    std::array<std::uint8_t, 6> b;
    std::copy(r.b, r.b + 6, b.begin());
    return m::FromBytes(b);
  };
  auto same = [](Real6Result tool, m::RealOr model) {
    if (!tool.ok()) return static_cast<int>(tool.fault()) == model.error;
    return model.error == 0 && Bytes(tool.value()) == m::BytesText(model.value);
  };
  for (int i = 0; i < 300000; ++i) {
    Real6 a = random_real(0);
    Real6 b = random_real(i % 2 == 0 ? a.b[0] : 0);
    if (i % 3 == 0) b = Pack(a.b[0], (next() & 1) != 0, kHiddenBit | (next() & kFractionMask));
    m::Real ma = model_of(a);
    m::Real mb = model_of(b);
    std::string what = Bytes(a) + " and " + Bytes(b);
    ASSERT_TRUE(same(Add(a, b), m::Add(ma, mb))) << "addition of " << what;
    ASSERT_TRUE(same(Sub(a, b), m::Sub(ma, mb))) << "subtraction of " << what;
    ASSERT_TRUE(same(Mul(a, b), m::Mul(ma, mb))) << "multiplication of " << what;
    ASSERT_TRUE(same(Div(a, b), m::Div(ma, mb))) << "division of " << what;
    TruncResult t = Trunc(a);
    m::IntOr mt = m::Trunc(ma);
    ASSERT_EQ(t.ok() ? 0 : static_cast<int>(t.fault()), mt.error) << "truncation of " << what;
    if (t.ok()) {
      ASSERT_EQ(t.value(), mt.value) << "truncation of " << what;
    }
    auto n = static_cast<std::int32_t>(static_cast<std::uint32_t>(next()) >> (next() % 32));
    if (i % 2 == 1) n = -n - static_cast<std::int32_t>(i % 4 == 1);
    ASSERT_EQ(Bytes(FromInt(n)), m::BytesText(m::FromInt(n))) << "integer " << n;
  }
}

// ------------------------------------------------- the reader, line by line

// The read requests this process has made so far, as the system counts them.
long ReadRequests() {
  std::FILE* f = std::fopen("/proc/self/io", "r");
  if (f == nullptr) return -1;
  char key[32];
  long value = -1;
  long found = -1;
  while (std::fscanf(f, "%31s %ld", key, &value) == 2) {
    if (std::string(key) == "syscr:") found = value;
  }
  std::fclose(f);
  return found;
}

// The 128-byte requests that taking the first `lines` lines of s by the line
// rules needs: every byte looked at must have been read, and looking past
// the last byte takes one more request, which finds the end.
long RequestsFor(const std::string& s, std::size_t lines) {
  std::size_t pos = 0;
  std::size_t looked = 0;  // one past the last byte looked at; s.size() + 1: the end
  auto look = [&](std::size_t i) { looked = std::max(looked, std::min(i, s.size()) + 1); };
  for (std::size_t n = 0; n < lines; ++n) {
    look(pos);
    if (pos == s.size() || s[pos] == '\x1a') continue;  // nothing more is taken
    while (pos < s.size() && s[pos] != '\r' && s[pos] != '\x1a') look(++pos);
    if (pos < s.size() && s[pos] == '\r') {
      look(++pos);
      if (pos < s.size() && s[pos] == '\n') ++pos;
    }
  }
  if (looked > s.size()) return static_cast<long>((s.size() + 127) / 128 + 1);
  return static_cast<long>((looked - 1) / 128 + 1);
}

Status KeepHeader(Real6, std::int16_t&) { return kOk; }

// Generated source files read by the tool's reader and by the model: the
// same title, header, records and first failure, and the same read requests
// (those of the line rules, no block read early or twice). The title's
// length puts the data lines at each offset of the 128-byte blocks in turn.
// Most data lines have the usual form; the others have a byte changed
// (a CR, LF, Ctrl-Z, NUL, sign, "$", digit, blank or letter, also over the
// CR LF), or are short, long or empty; values now and then beyond 16 bits;
// the end marker split anywhere, missing, or followed by more lines.
TEST(Differential, SourceReadingAgreesWithTheModelAtEveryOffsetOfTheBlocks) {
  // Reading the count takes requests of its own: those of one reading are
  // taken off each difference.
  long first = ReadRequests();
  ASSERT_GE(first, 0) << "no read count in /proc/self/io";
  const long own = ReadRequests() - first;
  std::mt19937 rng(20261222);
  auto between = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  const std::string odd_bytes = std::string("\r\n\x1a\0+-$0 x\xff\t", 12);
  TempDir dir;
  static SourceData data;
  int wrong = 0;
  for (int lead = 0; lead < 128; ++lead) {
    for (int rep = 0; rep < 6; ++rep) {
      std::string bytes = std::string(static_cast<std::size_t>(lead), 'T') + "\r\nHD 16484\r\n";
      int lines = between(0, 40);
      for (int i = 0; i < lines; ++i) {
        int kind = between(0, 19);
        char line[64];
        int big = between(0, 29) == 0 ? 99999 : 32768;
        std::snprintf(line, sizeof line, "%6d %6d %6d %4d", between(-big, big - 1),
                      between(-big, big - 1), between(-big, big - 1), between(-999, 9999));
        std::string text = std::string(line) + "\r\n";
        if (kind >= 14 && kind < 17) {
          for (int k = between(1, 2); k > 0; --k) {
            text[static_cast<std::size_t>(between(0, 26))] =
                odd_bytes[static_cast<std::size_t>(between(0, 11))];
          }
        } else if (kind == 17) {
          text = text.substr(0, static_cast<std::size_t>(between(0, 24))) + "\r\n";
        } else if (kind == 18) {
          text = std::string(line) + std::string(static_cast<std::size_t>(between(1, 280)), '7') +
                 "\r\n";
        }
        bytes += text;
      }
      int end = between(0, 19);
      if (end < 16) bytes += " 0\r\n";
      if (end == 16) bytes += " 0";
      if (end == 17) bytes += " 0\r\n     1      2      3    4\r\n";
      if (end == 18) bytes += "x0\x1a";

      dir.Write("S.SI1", bytes);
      m::SourceRead want = m::ReadSource(bytes, m::FromBytesText("81 00 00 00 00 00"));
      long before = ReadRequests();
      Status st;
      {
        testing::InDirectory in(dir);
        st = ReadSourceFile("S.SI", KeepHeader, kReal6One, data);
      }
      long requests = ReadRequests() - before - own;

      std::string got_text = std::to_string(st.error) + " " + std::to_string(st.site.segment) +
                             ":" + std::to_string(st.site.offset) + " title [" +
                             std::string(data.TitleLine.view()) + "] header " +
                             std::to_string(data.HeaderValue);
      std::string want_text =
          (want.failure ? std::to_string(want.failure->error) + " " +
                              std::to_string(want.failure->segment) + ":" +
                              std::to_string(want.failure->offset)
                        : std::string("0 0:0")) +
          " title [" + want.title + "] header " + std::to_string(want.header_value);
      bool same = got_text == want_text &&
                  static_cast<std::size_t>(data.RecordCount) == want.records.size();
      for (std::size_t k = 1; same && k <= want.records.size(); ++k) {
        const m::Record& r = want.records[k - 1];
        same = data.Records.colA[k] == r.a && data.Records.colB[k] == r.b &&
               data.Records.colC[k] == r.c && data.Records.colD[k] == r.d;
      }
      long want_requests = RequestsFor(bytes, 2 + want.records.size() + 1);
      if ((!same || requests != want_requests) && ++wrong <= 3) {
        ADD_FAILURE() << "lead " << lead << ", file " << rep << ": " << got_text << ", "
                      << data.RecordCount << " records, " << requests << " requests; not "
                      << want_text << ", " << want.records.size() << " records, "
                      << want_requests << " requests\nfile " << testing::Hex(bytes);
      }
    }
  }
  EXPECT_EQ(wrong, 0);
}

TEST(DifferentialModel, RatioAndGainOfEachListedClock) {
  using Row = ClockRow;
  std::vector<Row> rows(std::begin(kClockTable), std::end(kClockTable));
  rows.push_back({"36", "83 D9 5C EF 2A 70", "85 A8 4D F1 06 03"});  // limited to 35.8
  for (const Row& row : rows) {
    m::Real ratio = Ratio(row.clock);
    EXPECT_EQ(m::BytesText(ratio), row.ratio) << row.clock;
    EXPECT_EQ(m::BytesText(m::HeaderGainOf(ratio)), row.gain) << row.clock;
  }
  // The worked record and header steps at 8.
  m::Real ratio8 = Ratio("8");
  m::RealOr q = m::Div(m::FromInt(4000), ratio8);
  EXPECT_EQ(m::BytesText(q.value), "8C FF FF FF 0F 15");
  m::RealOr y = m::Mul(m::FromInt(100), m::HeaderGainOf(ratio8));
  EXPECT_EQ(m::BytesText(y.value), "89 E7 7D FB 09 02");
}

TEST(DifferentialModel, HeaderRescalingTable) {
  const char* clocks[] = {"4.77", "8", "12", "25", "33", "35.8"};
  constexpr std::int64_t kOut = 99999;
  struct Row {
    std::int64_t before;
    std::int64_t after[6];
  };
  const Row rows[] = {
      {16384, {16384, 16384, 16384, 16384, 16384, 16384}},
      {16484, {16484, 16644, 16842, 17486, 17883, 18021}},
      {16385, {16385, 16386, 16388, 16395, 16398, 16400}},
      {16383, {16383, 16382, 16380, 16373, 16370, 16368}},
      {12000, {12000, 4983, -3708, -31953, kOut, kOut}},
      {20000, {20000, 25788, kOut, kOut, kOut, kOut}},
      {0, {0, -26227, kOut, kOut, kOut, kOut}},
  };
  for (const Row& row : rows) {
    for (int i = 0; i < 6; ++i) {
      m::HeaderStepResult r = m::RescaleHeader(row.before, Ratio(clocks[i]));
      if (row.after[i] == kOut) {
        ASSERT_TRUE(r.failure.has_value()) << row.before << " at " << clocks[i];
        EXPECT_EQ(r.failure->error, 201);
        EXPECT_EQ(m::ReportLine(*r.failure), "Runtime error 201 at 0003:0050.\r\n");
      } else {
        EXPECT_FALSE(r.failure.has_value()) << row.before << " at " << clocks[i];
        EXPECT_EQ(r.value, row.after[i]) << row.before << " at " << clocks[i];
      }
    }
  }
  // The usable header range at 35.8 and at 8.
  struct Edge {
    const char* clock;
    std::int64_t lowest, highest;
  };
  const Edge edges[] = {{"35.8", 13383, 17384},
                        {"8", -2515, 22683},
                        {"12", 5660, 19958},
                        {"25", 11927, 17869},
                        {"33", 13106, 17476}};
  for (const Edge& e : edges) {
    m::Real ratio = Ratio(e.clock);
    EXPECT_FALSE(m::RescaleHeader(e.lowest, ratio).failure) << e.clock;
    EXPECT_FALSE(m::RescaleHeader(e.highest, ratio).failure) << e.clock;
    EXPECT_TRUE(m::RescaleHeader(e.lowest - 1, ratio).failure) << e.clock;
    EXPECT_TRUE(m::RescaleHeader(e.highest + 1, ratio).failure) << e.clock;
  }
  EXPECT_EQ(m::RescaleHeader(13383, Ratio("35.8")).value, -32767);
  EXPECT_EQ(m::RescaleHeader(17384, Ratio("35.8")).value, 32762);
}

TEST(DifferentialModel, RecordRescalingTable) {
  const char* clocks[] = {"4.77", "8", "12", "25", "33", "35.8"};
  struct Row {
    m::Record before;
    m::Record after[6];  // d is carried along unchanged
  };
  const Row rows[] = {
      {{0, 0, 0, 9},
       {{0, 0, 0, 9},
        {-13231, -9923, -6616, 9},
        {-19743, -14808, -9872, 9},
        {-26516, -19887, -13258, 9},
        {-28032, -21024, -14016, 9},
        {-28402, -21302, -14201, 9}}},
      {{1, -1, 100, 0},
       {{1, -1, 100, 0},
        {-13230, -9924, -6556, 0},
        {-19743, -14808, -9832, 0},
        {-26516, -19888, -13239, 0},
        {-28032, -21024, -14002, 0},
        {-28402, -21302, -14188, 0}}},
      {{32767, 8191, 16383, 0},
       {{32767, 8191, 16383, 0},
        {6307, -5039, 3153, 0},
        {-6718, -11552, -3360, 0},
        {-20264, -18325, -10133, 0},
        {-23296, -19840, -11648, 0},
        {-24037, -20211, -12019, 0}}},
      {{-32768, -32768, -32768, 0},
       {{-32768, -32768, -32768, 0},
        {-32768, -29460, -26152, 0},
        {-32768, -27832, -22896, 0},
        {-32768, -26139, -19510, 0},
        {-32768, -25760, -18752, 0},
        {-32768, -25667, -18567, 0}}},
      {{-28768, -32576, -32384, 0},
       {{-28768, -32576, -32384, 0},
        {-30384, -29345, -25923, 0},
        {-31179, -27755, -22743, 0},
        {-32005, -26102, -19436, 0},
        {-32190, -25732, -18696, 0},
        {-32236, -25641, -18515, 0}}},
      {{-29188, -31736, -30704, 0},
       {{-29188, -31736, -30704, 0},
        {-30634, -28845, -24922, 0},
        {-31345, -27422, -22076, 0},
        {-32085, -25942, -19116, 0},
        {-32251, -25610, -18453, 0},
        {-32292, -25529, -18291, 0}}},
      {{-31968, -25000, -20000, 0},
       {{-31968, -25000, -20000, 0},
        {-32292, -24828, -18540, 0},
        {-32451, -24744, -17821, 0},
        {-32616, -24656, -17073, 0},
        {-32653, -24637, -16906, 0},
        {-32662, -24632, -16865, 0}}},
      {{-32768, -24576, -16384, 5},
       {{-32768, -24576, -16384, 5},
        {-32768, -24576, -16384, 5},
        {-32768, -24576, -16384, 5},
        {-32768, -24576, -16384, 5},
        {-32768, -24576, -16384, 5},
        {-32768, -24576, -16384, 5}}},
  };
  for (const Row& row : rows) {
    for (int i = 0; i < 6; ++i) {
      m::Record r = row.before;
      EXPECT_FALSE(m::RescaleRecord(r, Ratio(clocks[i]))) << row.before.a << " at " << clocks[i];
      EXPECT_EQ(r, row.after[i]) << row.before.a << " " << row.before.b << " " << row.before.c
                                 << " at " << clocks[i];
    }
  }
  // Below 4.77 a record can leave the range: at 4, colB of -32768.
  m::Record low{-32768, -32768, -32768, 0};
  std::optional<m::Failure> f = m::RescaleRecord(low, Ratio("4"));
  ASSERT_TRUE(f.has_value());
  EXPECT_EQ(m::ReportLine(*f), "Runtime error 201 at 0003:00B0.\r\n");
  m::Record four{1, 2, 3, 4};
  EXPECT_FALSE(m::RescaleRecord(four, Ratio("8")));
  EXPECT_EQ(four, (m::Record{-13230, -9922, -6614, 4}));
}

TEST(DifferentialModel, LineReaderAndFields) {
  struct LinesCase {
    std::string bytes;
    std::vector<std::string> lines;  // the first reads; then only empty lines
  };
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
    m::LineReader reader(c.bytes);
    for (const std::string& expected : c.lines) EXPECT_EQ(reader.Next(), expected);
    EXPECT_EQ(reader.Next(), "");
    EXPECT_EQ(reader.Next(), "");
  }

  struct FieldCase {
    std::string text;
    std::int64_t value;
  };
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
  const std::string source = CrLf({
      "Sample title",
      "AB 20000 rest",
      "  1200    -50   3000   12",
      "-32768  32767      0 9999",
      "   +15   $7FF     -0    7",
      "123       123",
      "1200       -5     x1   12",
      "",
      "    42",
      "     1|     2|     3|   4 extra",
      "5",
      " 0",
      "never read",
  });
  m::SourceRead read = m::ReadSource(source, Ratio("4.77"));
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
  EXPECT_EQ(read.records, expected);
}

TEST(DifferentialModel, RoadOfOneFileAndTheFiftyEightByteResult) {
  const std::string run01 = CrLf({"Sample", "HD 16484", Rec(0, 0, 0, 12), " 0"});
  m::Outcome at8 = m::Run({{"RUN01.SI1", m::Entry::Kind::File, run01, false}}, {"8"});
  EXPECT_EQ(at8.exit_code, 0);
  EXPECT_EQ(at8.output, "Processing Sample\r\n");
  ASSERT_EQ(at8.entries.size(), 2u);
  EXPECT_EQ(at8.entries[0].name, "RUN01.SI1");
  EXPECT_EQ(at8.entries[0].bytes, run01);
  EXPECT_EQ(at8.entries[1].name, "RUN01.SIG");
  EXPECT_EQ(at8.entries[1].bytes, CrLf({"Sample", "HD 16644", "-13231 -9923 -6616 12", " 0"}));
  EXPECT_EQ(m::BytesText(*m::TextToReal("8")), "84 00 00 00 00 00");
  EXPECT_EQ(m::BytesText(Ratio("8")), "81 1C 3C D0 AC 56");

  const std::string test =
      CrLf({"TEST RUN 1", "HD 12000", Rec(1000, -250, 0, 40), Rec(-32768, 12, 7, -5), " 0"});
  m::Outcome at477 = m::Run({{"T.SI1", m::Entry::Kind::File, test, false}}, {"4.77"});
  EXPECT_EQ(at477.exit_code, 0);
  ASSERT_EQ(at477.entries.size(), 2u);
  EXPECT_EQ(Hex(at477.entries[1].bytes),
            "54 45 53 54 20 52 55 4E 20 31 0D 0A "
            "48 44 20 31 32 30 30 30 0D 0A "
            "31 30 30 30 20 2D 32 35 30 20 30 20 34 30 0D 0A "
            "2D 33 32 37 36 38 20 31 32 20 37 20 2D 35 0D 0A "
            "20 30 0D 0A");
  EXPECT_EQ(at477.entries[1].bytes.size(), 58u);
}

TEST(DifferentialModel, RunEndings) {
  const std::string run01 = CrLf({"Sample", "HD 16484", Rec(0, 0, 0, 12), " 0"});
  const m::Entry source{"RUN01.SI1", m::Entry::Kind::File, run01, false};
  const m::Entry old{"RUN01.SIG", m::Entry::Kind::File, "old", false};
  struct Case {
    std::vector<m::Entry> dir;
    std::vector<std::string> args;
    std::string output;
    int exit_code;
    std::size_t entries;
  };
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

// ============================================== random directories, tool against model

// A small generator of its own, so that a seed means the same directories
// under every standard library.
class Rng {
 public:
  // The seed is mixed first, so that neighbouring seeds give unrelated streams.
  explicit Rng(std::uint64_t seed) : state_(Mix(Mix(seed))) {}
  std::uint64_t Next() { return Mix(state_ += 0x9E3779B97F4A7C15ull); }
  std::size_t Below(std::size_t n) { return static_cast<std::size_t>(Next() % n); }
  std::int64_t Between(std::int64_t lo, std::int64_t hi) {
    return lo + static_cast<std::int64_t>(Next() % static_cast<std::uint64_t>(hi - lo + 1));
  }
  bool Percent(unsigned p) { return Below(100) < p; }
  template <typename T, std::size_t N>
  const T& Pick(const T (&items)[N]) {
    return items[Below(N)];
  }
  char Byte(int lo, int hi) { return static_cast<char>(Between(lo, hi)); }

 private:
  // The splitmix64 finaliser.
  static std::uint64_t Mix(std::uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  std::uint64_t state_;
};

std::string Printable(Rng& rng, std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += rng.Byte(0x20, 0x7E);
  return s;
}

// Any byte but CR and Ctrl-Z, which end lines and text.
std::string AnyBytes(Rng& rng, std::size_t n) {
  std::string s;
  while (s.size() < n) {
    char c = rng.Byte(0, 255);
    if (c != '\r' && c != '\x1a') s += c;
  }
  return s;
}

std::string Pad(const std::string& text, std::size_t width, bool left_aligned = false) {
  if (text.size() >= width) return text;
  std::string blanks(width - text.size(), ' ');
  return left_aligned ? text + blanks : blanks + text;
}

std::string HexDigits(Rng& rng, std::int64_t v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, rng.Percent(50) ? "%llX" : "%llx", static_cast<long long>(v));
  return buf;
}

// A value worth rescaling for a record column (0, 1, 2) or the header (3).
std::int64_t InterestingValue(Rng& rng, int column) {
  static const std::int64_t kEdges[] = {-32768, -32767, -24577, -24576, -24575, -16385, -16384,
                                        -16383, -1,     0,      1,      100,    8191,   8192,
                                        16383,  16384,  16385,  32766,  32767,  -9999,  -28768};
  switch (rng.Below(4)) {
    case 0:
      return rng.Pick(kEdges);
    case 1:
      return rng.Between(-32768, 32767);
    case 2:
      return rng.Between(-300, 300);
    default: {
      const std::int64_t pivots[4] = {-32768, -24576, -16384, 16384};
      return column == 0 ? pivots[0] + rng.Between(0, 2000)
                         : pivots[column] + rng.Between(-2000, 2000);
    }
  }
}

// The text of a field of the given width, valid or not.
std::string FieldText(Rng& rng, std::size_t width, int column, bool first_field) {
  const bool wide = width >= 5;
  std::int64_t v = InterestingValue(rng, column);
  if (!wide) v = rng.Percent(50) ? rng.Between(-999, 9999) : rng.Between(-20, 20);
  std::string num = std::to_string(v);
  if (num.size() > width) num = num.substr(0, width);
  unsigned kind = static_cast<unsigned>(rng.Below(100));
  if (kind < 55) return Pad(num, width);  // right-aligned decimal
  if (kind < 60) {                        // leading zeros (a second-column 0 ends the records)
    if (first_field && rng.Percent(70)) return Pad(num, width);
    std::string digits = std::to_string(v < 0 ? -v : v);
    std::string sign = v < 0 ? "-" : (rng.Percent(30) ? "+" : "");
    std::size_t zeros =
        width > sign.size() + digits.size() ? width - sign.size() - digits.size() : 0;
    return (sign + std::string(rng.Below(zeros + 1), '0') + digits).substr(0, width);
  }
  if (kind < 64) return Pad("+" + std::to_string(v < 0 ? -(v + 1) : v), width).substr(0, width);
  if (kind < 72) {  // hexadecimal, either case, maybe signed
    std::int64_t h = v < 0 ? -v : v;
    std::string text = "$" + HexDigits(rng, h);
    if (v < 0 || rng.Percent(10)) text = "-" + text;
    if (text.size() > width) text = "$" + HexDigits(rng, h & 0xFF);
    return Pad(text, width);
  }
  if (kind < 76) return Pad(num, width, true);  // left-aligned: trailing blanks
  if (kind < 80) return std::string(rng.Below(width + 1), ' ');
  if (kind < 88) {
    static const char* const kInvalid[] = {"x1",  "1.5", "\t12", "1 2", "-",   "$", "$-10", "+-3",
                                           "- 5", "$G",  "0x10", "1e3", "--1", "+", "12a",  "$ 1"};
    return Pad(rng.Pick(kInvalid), width).substr(0, width);
  }
  if (kind < 92 && wide && rng.Percent(8)) {  // valid, but beyond the 16-bit range
    static const char* const kBeyond[] = {"32768",  "-32769", "99999",  "$8000", "$FFFF", "-$8001",
                                          "$FFFFF", "40000",  "-99999", "65535", "$10000"};
    return Pad(rng.Pick(kBeyond), width).substr(0, width);
  }
  if (kind < 96) return AnyBytes(rng, rng.Below(width + 1));
  return Pad(num, width - std::min<std::size_t>(width - 1, rng.Below(3)));  // a short field
}

std::string Separator(Rng& rng) {
  if (rng.Percent(85)) return " ";
  static const char kSeps[] = {'|', '\t', 'x', '0', '-', '$', '\xa7', '\0', '\n'};
  return std::string(1, rng.Pick(kSeps));
}

std::string DataLine(Rng& rng) {
  unsigned kind = static_cast<unsigned>(rng.Below(100));
  if (kind < 4) return "";
  if (kind < 7) return std::string(1, rng.Byte('0', '9'));
  std::string line = FieldText(rng, 6, 0, true) + Separator(rng) + FieldText(rng, 6, 1, false) +
                     Separator(rng) + FieldText(rng, 6, 2, false) + Separator(rng) +
                     FieldText(rng, 4, 3, false);
  if (rng.Percent(10)) line += Printable(rng, rng.Below(30));
  if (rng.Percent(8)) line = line.substr(0, rng.Below(line.size() + 1));
  return line;
}

std::string HeaderLine(Rng& rng) {
  unsigned kind = static_cast<unsigned>(rng.Below(100));
  if (kind < 1) return "";
  if (kind < 3) return Printable(rng, rng.Below(4));
  std::string prefix = rng.Percent(70) ? "HD " : Printable(rng, 3);
  std::string field;
  if (kind < 88) {
    field = Pad(std::to_string(16384 + rng.Between(rng.Percent(50) ? -1100 : -300,
                                                   rng.Percent(50) ? 1100 : 300)),
                5);
  } else if (kind < 90) {
    field = Pad(std::to_string(rng.Between(-9999, 32767)), 5);
  } else if (kind < 91) {
    field = rng.Percent(50) ? "99999" : " $8000";
    field = field.substr(0, 5);
  } else if (kind < 96) {
    field = Pad("$" + HexDigits(rng, rng.Between(0x3C00, 0x4400)), 5);
  } else {
    field = FieldText(rng, 5, 3, false);
  }
  std::string line = prefix + field;
  if (rng.Percent(30)) line += Printable(rng, rng.Below(12));
  if (rng.Percent(5)) line = line.substr(0, rng.Below(line.size() + 1));
  return line;
}

std::string TitleLine(Rng& rng) {
  switch (rng.Below(10)) {
    case 0:
      return "";
    case 1:
      return AnyBytes(rng, rng.Below(40));
    case 2:
      return Printable(rng, 240 + rng.Below(80));  // around the 255-character cut
    case 3:
      return "Tab\there \x80\xff\xe9 " + Printable(rng, rng.Below(10));
    default:
      return Printable(rng, 1 + rng.Below(30));
  }
}

std::string SourceBytes(Rng& rng) {
  std::vector<std::string> lines;
  lines.push_back(TitleLine(rng));
  lines.push_back(HeaderLine(rng));
  std::size_t records = rng.Percent(10) ? 0 : rng.Below(rng.Percent(15) ? 120 : 16);
  for (std::size_t i = 0; i < records; ++i) lines.push_back(DataLine(rng));
  if (rng.Percent(96)) {
    static const char* const kMarkers[] = {" 0",      " 0", " 0", " 0",     "00",
                                           "-0 tail", "10", "x0", " 0 more"};
    lines.push_back(rng.Pick(kMarkers));
    if (rng.Percent(20)) lines.push_back(Printable(rng, rng.Below(20)));
    if (rng.Percent(10)) lines.push_back(FieldText(rng, 6, 0, false) + " 99999 $8000");
  }
  // Line ends: CR LF mostly, or one other style, or a mix.
  static const char* const kEnds[] = {"\r\n", "\r", "\n", "\r\r\n", "\n\r"};
  unsigned style = static_cast<unsigned>(rng.Below(100));
  std::string bytes;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    bytes += lines[i];
    bool last = i + 1 == lines.size();
    if (last && rng.Percent(20)) break;  // no line end after the last line
    if (style < 75) {
      bytes += "\r\n";
    } else if (style < 83) {
      bytes += "\r";
    } else if (style < 86) {
      bytes += "\n";
    } else {
      bytes += rng.Pick(kEnds);
    }
  }
  if (rng.Percent(5)) bytes += '\x1a';
  if (rng.Percent(3) && !bytes.empty()) bytes.insert(rng.Below(bytes.size()), 1, '\x1a');
  if (rng.Percent(1)) bytes.clear();
  return bytes;
}

std::string BaseName(Rng& rng) {
  static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-.";
  std::string s;
  std::size_t n = 1 + rng.Below(rng.Percent(10) ? 20 : 8);
  for (std::size_t i = 0; i < n; ++i) s += kChars[rng.Below(sizeof kChars - 1)];
  if (s == "." || s == "..") s = "D";
  return s;
}

std::string ClockText(Rng& rng) {
  static const char* const kListed[] = {
      "4.77",
      "8",
      "9.54",
      "35.8",
      "36",
      "12",
      "25",
      "33",
      "4",
      "4.7",
      "4.76",
      "1",
      "0.5",
      "0.01",
      "1e-5",
      "1e-30",
      "1e-36",
      "1e-38",
      "3e-39",
      "1e-39",
      "358E-1",
      "1e$A",
      "1e$FFFFFFFF",
      "4.770",
      "477e-2",
      "0.477E1",
      "35.80",
      "35.8000000001",
      "35.7999999999",
      "-8",
      "0",
      "-0",
      "7,16",
      "36MHz",
      "\"8\"",
      ".5",
      "5.",
      "1e+",
      "1e38",
      "10e37",
      "1000",
      "+8",
      "  8",
      "8 x",
      "9.54\t12",
      "\t4.77",
      "99999999999999999999999999999999999999999",
      "0.000000000000001",
      "2.385",
      "4.769999999",
      "4.7700000001",
      "19.08",
      "1E1",
      "1e0",
  };
  unsigned kind = static_cast<unsigned>(rng.Below(100));
  if (kind < 55) return rng.Pick(kListed);
  // A random decimal text: mostly 0 to 40, sometimes tiny or with an exponent.
  std::string text;
  if (rng.Percent(10)) text += rng.Percent(50) ? "-" : "+";
  if (kind < 65) {
    text += "0.";
    text += std::string(rng.Below(40), '0');
    text += std::to_string(1 + rng.Below(999));
  } else {
    text += std::to_string(rng.Below(41));
    if (rng.Percent(70)) {
      text += ".";
      for (std::size_t i = 0, n = 1 + rng.Below(12); i < n; ++i) text += rng.Byte('0', '9');
    }
  }
  if (rng.Percent(15)) {
    text += rng.Percent(50) ? "e" : "E";
    if (rng.Percent(50)) text += rng.Percent(50) ? "-" : "+";
    text +=
        rng.Percent(80) ? std::to_string(rng.Below(45)) : "$" + HexDigits(rng, rng.Between(0, 40));
  }
  if (rng.Percent(3)) text += rng.Percent(50) ? " " : "x";
  return text;
}

struct Scenario {
  std::vector<std::string> args;
  std::vector<m::Entry> entries;  // in the order they are made
  bool stdout_to_file = false;
};

Scenario MakeScenario(Rng& rng) {
  Scenario sc;
  unsigned a = static_cast<unsigned>(rng.Below(100));
  if (a < 3) {
    // no argument at all, or blanks only
  } else if (a < 5) {
    sc.args = {rng.Percent(50) ? " " : "\t"};
  } else {
    sc.args.push_back(ClockText(rng));
    if (rng.Percent(10)) sc.args.push_back(rng.Percent(50) ? "x" : ClockText(rng));
  }
  sc.stdout_to_file = rng.Percent(10);

  std::map<std::string, bool> taken;
  auto add = [&](m::Entry e) {
    if (taken.count(e.name) || e.name == ".stdout") return;
    taken[e.name] = true;
    sc.entries.push_back(std::move(e));
  };
  static const char* const kSourceExts[] = {".SI1", ".SI1", ".SI1", ".SI1", ".si1", ".Si1", ".sI1"};
  std::size_t sources = rng.Percent(5) ? 0 : 1 + rng.Below(8);
  for (std::size_t i = 0; i < sources; ++i) {
    // Built by appending: g++ -O3 warns falsely on a chain of + from a literal.
    std::string name = rng.Percent(5) ? "." : "";
    name += BaseName(rng);
    name += rng.Pick(kSourceExts);
    if (rng.Percent(2)) {
      add({name, m::Entry::Kind::Directory, "", false});
      continue;
    }
    add({name, m::Entry::Kind::File, SourceBytes(rng), rng.Percent(5)});
    unsigned r = static_cast<unsigned>(rng.Below(100));
    std::string result = m::ResultNameOf(name);
    if (r < 12) {
      add({result, m::Entry::Kind::File, AnyBytes(rng, rng.Below(400)), false});
    } else if (r < 14) {
      add({result, m::Entry::Kind::File, "an earlier result", true});
    } else if (r < 15) {
      add({result, m::Entry::Kind::Directory, "", false});
    }
  }
  static const char* const kOtherNames[] = {".SI1", "X.SI2", "X.TXT", "X.SI1~",    "XSI1",
                                            "X.SI", "X.SIG", "X.S1",  "X.SI1.bak", "X.ISI1"};
  for (std::size_t i = 0, n = rng.Below(3); i < n; ++i) {
    std::string name = rng.Pick(kOtherNames);
    if (name[0] == 'X') name = BaseName(rng) + name.substr(1);
    add({name, m::Entry::Kind::File, rng.Percent(50) ? SourceBytes(rng) : Printable(rng, 20),
         false});
  }
  return sc;
}

std::string Escaped(const std::string& bytes) {
  std::string s;
  char buf[8];
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      s += static_cast<char>(c);
    } else {
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      s += buf;
    }
  }
  return s;
}

// Where two byte strings first differ, with the bytes around it.
std::string HexDiff(const std::string& expected, const std::string& actual) {
  std::size_t at = 0;
  while (at < expected.size() && at < actual.size() && expected[at] == actual[at]) ++at;
  std::size_t from = at > 16 ? at - 16 : 0;
  std::ostringstream s;
  s << "      expected " << expected.size() << " bytes, actual " << actual.size()
    << " bytes, first difference at offset " << at << "\n"
    << "      expected @" << from << ": "
    << Hex(expected.substr(std::min(from, expected.size()), 64)) << "\n"
    << "      actual   @" << from << ": " << Hex(actual.substr(std::min(from, actual.size()), 64))
    << "\n";
  return s.str();
}

std::vector<std::string> StreamOrder(const TempDir& dir) { return EntriesInHostOrder(dir); }

std::vector<m::Entry> Snapshot(const TempDir& dir) {
  std::map<std::string, m::Entry> found;
  for (const std::string& name : StreamOrder(dir)) {
    if (name == ".stdout") continue;
    struct stat st;
    if (lstat((dir / name).c_str(), &st) != 0) continue;
    m::Entry e{name, m::Entry::Kind::File, "", (st.st_mode & 0222) == 0};
    if (S_ISDIR(st.st_mode)) {
      e.kind = m::Entry::Kind::Directory;
      e.read_only = false;
    } else {
      e.bytes = dir.Read(name);
    }
    found[name] = e;
  }
  std::vector<m::Entry> out;
  for (auto& [name, e] : found) out.push_back(e);
  return out;
}

std::string ArgsText(const std::vector<std::string>& args) {
  std::string s;
  for (const auto& a : args) {
    s += '[';
    s += Escaped(a);
    s += ']';
  }
  return s.empty() ? "(none)" : s;
}

// Runs one scenario through the tool and the model; the empty string when
// they agree, else a description of the difference.
std::string Compare(const Scenario& sc, std::map<std::string, int>& endings) {
  TempDir dir;
  for (const m::Entry& e : sc.entries) {
    if (e.kind == m::Entry::Kind::Directory) {
      if (mkdir((dir / e.name).c_str(), 0755) != 0) std::abort();
    } else {
      dir.Write(e.name, e.bytes);
      if (e.read_only && chmod((dir / e.name).c_str(), 0444) != 0) std::abort();
    }
  }
  std::map<std::string, m::Entry> by_name;
  for (const m::Entry& e : sc.entries) by_name[e.name] = e;
  std::vector<m::Entry> in_order;
  for (const std::string& name : StreamOrder(dir)) in_order.push_back(by_name.at(name));

  m::Outcome expected = m::Run(in_order, sc.args);
  {
    // How the run ends: the exit code and the report's location, if any.
    std::string ending = std::to_string(expected.exit_code);
    std::size_t at = expected.output.rfind(" at ");
    if (expected.exit_code != 0 && at != std::string::npos)
      ending += expected.output.substr(at, 14);
    ++endings[ending];
  }
  RunOptions options;
  if (sc.stdout_to_file) options.stdout_to = Stdout::File;
  RunResult actual = RunDurvek(dir, sc.args, options);
  std::vector<m::Entry> after = Snapshot(dir);

  std::ostringstream diff;
  if (actual.signal != 0) diff << "  ended by signal " << actual.signal << "\n";
  if (actual.exit_code != expected.exit_code) {
    diff << "  exit code: expected " << expected.exit_code << ", actual " << actual.exit_code
         << "\n";
  }
  if (actual.output != expected.output) {
    diff << "  standard output differs:\n"
         << "      expected: " << Escaped(expected.output) << "\n"
         << "      actual:   " << Escaped(actual.output) << "\n"
         << HexDiff(expected.output, actual.output);
  }
  std::map<std::string, const m::Entry*> want, got;
  for (const m::Entry& e : expected.entries) want[e.name] = &e;
  for (const m::Entry& e : after) got[e.name] = &e;
  for (const auto& [name, e] : want) {
    auto it = got.find(name);
    if (it == got.end()) {
      diff << "  " << name << ": expected, but missing\n";
    } else if (it->second->kind != e->kind) {
      diff << "  " << name << ": wrong kind of entry\n";
    } else if (it->second->bytes != e->bytes) {
      diff << "  " << name << ": content differs\n" << HexDiff(e->bytes, it->second->bytes);
    }
  }
  for (const auto& [name, e] : got) {
    if (!want.count(name)) diff << "  " << name << ": present, but not expected\n";
  }
  if (diff.str().empty()) return "";

  std::ostringstream report;
  report << "  arguments: " << ArgsText(sc.args)
         << (sc.stdout_to_file ? ", standard output to a file" : ", standard output to a pipe")
         << "\n  directory in stream order:\n";
  for (const m::Entry& e : in_order) {
    report << "    " << Escaped(e.name);
    if (e.kind == m::Entry::Kind::Directory) {
      report << " (directory)\n";
      continue;
    }
    report << " (" << e.bytes.size() << " bytes" << (e.read_only ? ", read-only" : "") << ")"
           << (m::IsSourceName(e.name) ? " listed" : "") << "\n      "
           << Escaped(e.bytes.substr(0, 1200)) << (e.bytes.size() > 1200 ? "..." : "") << "\n";
  }
  report << diff.str();
  return report.str();
}

// How the rounds ended, as one line of the test's output.
void PrintEndings(const std::map<std::string, int>& endings) {
  std::string summary;
  for (const auto& [ending, count] : endings)
    summary += " [exit " + ending + "] x" + std::to_string(count);
  std::printf("endings:%s\n", summary.c_str());
}

std::uint64_t EnvNumber(const char* name, std::uint64_t fallback) {
  const char* v = std::getenv(name);
  if (v == nullptr || *v == '\0') return fallback;
  return std::strtoull(v, nullptr, 0);
}

TEST(Differential, RandomDirectoriesAgreeWithTheModel) {
  const std::uint64_t seed = EnvNumber("DURVEK_DIFF_SEED", 20240611);
  const std::uint64_t rounds = EnvNumber("DURVEK_DIFF_ROUNDS", 300);
  int mismatches = 0;
  std::map<std::string, int> endings;
  for (std::uint64_t round = 0; round < rounds && mismatches < 5; ++round) {
    Rng rng(seed + round);
    Scenario sc = MakeScenario(rng);
    std::string diff = Compare(sc, endings);
    if (!diff.empty()) {
      ++mismatches;
      ADD_FAILURE() << "mismatch: seed " << seed << " round " << round << " clock "
                    << ArgsText(sc.args) << " (alone: DURVEK_DIFF_SEED=" << seed + round
                    << " DURVEK_DIFF_ROUNDS=1)\n"
                    << diff;
    }
  }
  PrintEndings(endings);
}

m::Entry File(const std::string& name, const std::string& bytes, bool read_only = false) {
  return m::Entry{name, m::Entry::Kind::File, bytes, read_only};
}

// A clock text of many digits and an exponent that brings it back near the
// usable clocks, so that long accumulations and every scaling path are met.
std::string LongClockText(Rng& rng) {
  std::string text = rng.Percent(80) ? "" : std::string(1 + rng.Below(2), ' ');
  if (rng.Percent(10)) text += rng.Percent(70) ? "+" : "-";
  std::size_t int_digits = 1 + rng.Below(rng.Percent(50) ? 3 : 25);
  std::size_t frac_digits = rng.Percent(30) ? 0 : 1 + rng.Below(rng.Percent(50) ? 6 : 40);
  std::string digits;
  for (std::size_t i = 0; i < int_digits + frac_digits; ++i) digits += rng.Byte('0', '9');
  if (rng.Percent(80)) digits[0] = rng.Byte('1', '9');
  text += digits.substr(0, int_digits);
  if (frac_digits > 0) text += "." + digits.substr(int_digits);
  // Mostly from 1 to 100, sometimes down to 10^-4, sometimes anywhere.
  long exponent = -static_cast<long>(int_digits - 1);
  unsigned kind = static_cast<unsigned>(rng.Below(100));
  if (kind < 20) {
    exponent += 1;
  } else if (kind < 35) {
    exponent += static_cast<long>(rng.Between(-4, -1));
  } else if (kind < 45) {
    exponent = static_cast<long>(rng.Between(-80, 45));
  }
  if (exponent != 0 || rng.Percent(20)) {
    text += rng.Percent(50) ? "e" : "E";
    if (exponent < 0) {
      text += "-";
    } else if (rng.Percent(30)) {
      text += "+";
    }
    long magnitude = exponent < 0 ? -exponent : exponent;
    text += rng.Percent(20) ? "$" + HexDigits(rng, magnitude) : std::to_string(magnitude);
  }
  return text;
}

// One directory whose results show the ratio's low bits, under many clocks.
TEST(Differential, RandomClockTextsAgreeWithTheModel) {
  const std::uint64_t seed = EnvNumber("DURVEK_DIFF_SEED", 20240611) ^ 0xC10C;
  const std::uint64_t rounds = EnvNumber("DURVEK_DIFF_ROUNDS", 300);
  const std::string beyond =
      CrLf({"Beyond", "HD 16385", Rec(32767, 32767, 32767, 1), Rec(-32768, 20000, 20000, 2), " 0"});
  int mismatches = 0;
  std::map<std::string, int> endings;
  for (std::uint64_t round = 0; round < rounds && mismatches < 5; ++round) {
    Rng rng(seed + round);
    Scenario sc{{LongClockText(rng)}, {}, false};
    // The records move as far as the clock lets them stay in range: the
    // larger the moved value, the more of the ratio's low bits show. For a
    // clock below 4.77 the moved values shrink with the ratio (roughly).
    m::Real ratio = Ratio(sc.args[0]);
    double r = static_cast<double>(ratio.sig) * std::ldexp(1.0, ratio.exp - 168);
    double room = ratio.IsZero() || ratio.neg ? 1.0 : std::min(1.0, r * 0.999);
    std::vector<std::string> lines = {"Clocks", "HD 16900"};
    for (int k : {0, 1, 7, 100, 1000}) {
      auto moved = [&](int span, int pivot) {
        return static_cast<int>(std::max(0.0, std::floor(span * room) - k)) + pivot;
      };
      lines.push_back(Rec(moved(65535, -32768), moved(32767, -24576), moved(32767, -16384), k));
    }
    lines.push_back(Rec(-1, -24577, -16385, 2));
    lines.push_back(" 0");
    sc.entries.push_back(File("A.SI1", CrLf(lines)));
    // Below 4.77 this file stops the run; not always there, so that the
    // first one is seen as often.
    if (rng.Percent(30)) sc.entries.push_back(File("B.SI1", beyond));
    std::string diff = Compare(sc, endings);
    if (!diff.empty()) {
      ++mismatches;
      ADD_FAILURE() << "mismatch: clock " << ArgsText(sc.args) << " (round " << round << ")\n"
                    << diff;
    }
  }
  PrintEndings(endings);
}

std::string ManyRecords(std::size_t n, bool marker, const std::string& last = "") {
  std::string s = "many\r\nHD 16400\r\n";
  for (std::size_t i = 0; i < n; ++i)
    s += Rec(static_cast<int>(i % 65536) - 32768, static_cast<int>(i % 3000) - 24576,
             static_cast<int>(i % 20000) - 16384, static_cast<int>(i % 10000)) +
         "\r\n";
  if (!last.empty()) s += last + "\r\n";
  return marker ? s + " 0\r\n" : s;
}

// Directories picked by hand for what random ones reach seldom: the limits of
// the file list and of the record table, long lines, long arguments, and
// every listed clock over the rescaling tables.
TEST(Differential, HandPickedDirectoriesAgreeWithTheModel) {
  const std::string tables =
      CrLf({"Tables", "HD 16484", Rec(0, 0, 0, 1), Rec(1, -1, 100, 2), Rec(32767, 8191, 16383, 3),
            Rec(-32768, -24576, -16384, 4), Rec(-32768, -32768, -32768, 5),
            Rec(-28768, -32576, -32384, 6), Rec(-29188, -31736, -30704, 7),
            Rec(-31968, -25000, -20000, 8), Rec(32767, 32767, 32767, 9), " 0"});
  std::vector<Scenario> cases;
  const char* clocks[] = {"4.77",  "8",     "9.54",  "12",    "25",    "33",    "35.8",  "36",
                          "4",     "4.7",   "2.385", "1",     "0.1",   "1e-3",  "1e-5",  "1e-7",
                          "1e-10", "1e-20", "1e-30", "1e-35", "1e-36", "1e-37", "1e-38", "3e-39",
                          "5e-38", "2e-37", "1e-33", "1e-6",  "3e-5"};
  for (const char* clock : clocks) {
    cases.push_back({{clock}, {File("T.SI1", tables)}, false});
    cases.push_back({{clock},
                     {File("H.SI1", CrLf({"h", "HD 13383", " 0"})),
                      File("I.SI1", CrLf({"i", "HD-9999", " 0"}))},
                     false});
    // colB and colC meet each limit first when the columns before them stay put.
    cases.push_back(
        {{clock}, {File("B.SI1", CrLf({"b", "HD 16384", Rec(-32768, 8191, 0, 0), " 0"}))}, false});
    cases.push_back({{clock},
                     {File("C.SI1", CrLf({"c", "HD 16384", Rec(-32768, -24576, 16383, 0), " 0"}))},
                     false});
  }
  // Clock texts at the edges of the text conversion.
  const std::string odd_clocks[] = {
      std::string(38, '9'),        // rejected: the scaling by 10^0 overflows
      "5" + std::string(37, '0'),  // accepted: above the limit
      std::string(39, '9'),        // the digits leave the number range: rejected
      "170141183460469231731687303715884105727",
      "1" + std::string(40, '0') + "e-40",
      "0." + std::string(73, '0') + "1",
      "0." + std::string(35, '0') + "477",
      "4.77e$0",
      "477E-$2",
      "8\xa0",
      "\xff",
      "4" + std::string(1, '\x7f'),
  };
  for (const std::string& clock : odd_clocks) {
    cases.push_back({{clock}, {File("T.SI1", tables)}, false});
  }
  // The 5001st record: each value is tested before the index it goes to.
  cases.push_back({{"8"}, {File("M.SI1", ManyRecords(5000, true, "     0  99999"))}, false});
  cases.push_back({{"8"}, {File("M.SI1", ManyRecords(5000, true, " 99999"))}, false});
  cases.push_back({{"8"}, {File("M.SI1", ManyRecords(4999, true, "     0  99999"))}, false});
  // The file list holds 246 names; the rest are left alone.
  {
    Scenario many{{"8"}, {}, false};
    for (int i = 0; i < 247; ++i)
      many.entries.push_back(
          File(std::string("F").append(std::to_string(i)).append(".SI1"),
               CrLf({"t", "HD 16484", Rec(i, i, i, i), " 0"})));
    cases.push_back(many);
  }
  // The record table holds 5000 records; a 5001st stops the run.
  cases.push_back({{"8"}, {File("M.SI1", ManyRecords(5000, true))}, false});
  cases.push_back({{"8"}, {File("M.SI1", ManyRecords(5001, true))}, true});
  cases.push_back({{"8"}, {File("M.SI1", ManyRecords(4990, false))}, false});
  // A record failure far into a file: the blocks already written go too.
  cases.push_back({{"4"},
                   {File("M.SI1", ManyRecords(3000, true, Rec(-32768, -32768, -32768, 0))),
                    File("M.SIG", "old")},
                   false});
  // Titles and header lines around the 255-character cut, each line end.
  for (const char* end : {"\r\n", "\r", "\n", "\r\r\n"}) {
    for (std::size_t n : {254u, 255u, 256u, 300u}) {
      std::string title(n, 'T');
      std::string bytes =
          title + end + "HD" + std::string(n, ' ') + end + Rec(1, 2, 3, 4) + end + " 0" + end;
      cases.push_back({{"12"}, {File("L.SI1", bytes)}, n == 300});
    }
  }
  // Arguments: long ones, cut at 255 characters; joined and split again.
  cases.push_back({{std::string(251, '0') + "4.77"}, {File("T.SI1", tables)}, false});
  cases.push_back({{std::string(252, '0') + "4.77"}, {File("T.SI1", tables)}, false});
  cases.push_back({{"8\t", "x"}, {File("T.SI1", tables)}, false});
  cases.push_back({{"", "", "9.54"}, {File("T.SI1", tables)}, false});
  cases.push_back({{"\x01"
                    "12\x1f"},
                   {File("T.SI1", tables)},
                   false});

  // How the model ends the cases that matter most here.
  struct Ending {
    std::size_t index;
    int exit_code;
    std::string last_line;
  };
  const std::size_t many = 4 * std::size(clocks) + std::size(odd_clocks) + 3;
  const std::size_t last_records = 4 * std::size(clocks) + std::size(odd_clocks);
  const Ending endings_wanted[] = {
      {last_records, 201, "Runtime error 201 at 0002:00A0.\r\n"},
      {last_records + 1, 201, "Runtime error 201 at 0002:0070.\r\n"},
      {last_records + 2, 201, "Runtime error 201 at 0002:0080.\r\n"},
      {many, 0, "Processing t\r\n"},
      {many + 1, 0, "Processing many\r\n"},
      {many + 2, 201, "Runtime error 201 at 0002:00A0.\r\n"},
      {many + 3, 201, "Runtime error 201 at 0002:00A0.\r\n"},
      {many + 4, 201, "Runtime error 201 at 0003:00B0.\r\n"},
  };
  for (const Ending& e : endings_wanted) {
    m::Outcome o = m::Run(cases[e.index].entries, cases[e.index].args);
    EXPECT_EQ(o.exit_code, e.exit_code) << "hand-picked case " << e.index;
    EXPECT_TRUE(o.output.ends_with(e.last_line)) << "hand-picked case " << e.index;
    if (e.index == many) {
      std::size_t results = 0;
      for (const m::Entry& entry : o.entries) results += entry.name.back() == 'G';
      EXPECT_EQ(results, 246u);
    }
    if (e.index == many + 4) {
      EXPECT_EQ(o.entries.size(), 1u);  // M.SIG is gone
    }
  }

  std::map<std::string, int> endings;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    std::string diff = Compare(cases[i], endings);
    EXPECT_TRUE(diff.empty()) << "hand-picked case " << i << " clock " << ArgsText(cases[i].args)
                              << "\n"
                              << diff;
  }
  PrintEndings(endings);
}

}  // namespace
}  // namespace durvek::testing
