// What the README and the manual page say of clock texts at the edges of
// the number range, through the built tool: near 1e38 the way a text is
// written decides whether it is taken, and a very small clock stops at the
// first record's division or truncation rather than at a range check.
#include <gtest/gtest.h>

#include <string>

#include "support/harness.h"

namespace durvek::testing {
namespace {

const std::string kSource = "T\r\nHD 16484\r\n -1000  -2000  -3000   12\r\n 0\r\n";
const std::string kWarning = "WARNING : Clock speed too high, limiting to 35.8 ...\r\n";
const std::string kProcessing = "Processing T\r\n";

std::string Digits(const std::string& lead, std::size_t count) {
  return lead + std::string(count - lead.size(), '0');
}

TEST(ClockTexts, NearTheTopOfTheRangeTheWritingDecides) {
  TempDir reference;
  reference.Write("A.SI1", kSource);
  ASSERT_EQ(RunDurvek(reference, {"35.8"}).exit_code, 0);
  const std::string at_limit = reference.Read("A.SIG");

  struct Case {
    std::string clock;
    bool taken;  // limited to 35.8 with the warning, else refused with 106
  };
  const Case cases[] = {
      {"1E38", false},
      {"1.0E38", true},
      {"1.5E38", true},
      {"10e37", true},
      {"1.7e38", false},
      {Digits("85", 38), true},    // 8.5e37 written out
      {Digits("851", 38), false},  // 8.51e37 written out
      {Digits("9", 38), false},
      {Digits("1", 39), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clock);
    TempDir dir;
    dir.Write("A.SI1", kSource);
    RunResult r = RunDurvek(dir, {c.clock});
    if (c.taken) {
      EXPECT_EQ(r.exit_code, 0);
      EXPECT_EQ(r.output, kWarning + kProcessing);
      EXPECT_EQ(dir.Read("A.SIG"), at_limit);
    } else {
      EXPECT_EQ(r.exit_code, 106);
      EXPECT_EQ(r.output, "Runtime error 106 at 0001:0040.\r\n");
      EXPECT_FALSE(dir.Exists("A.SIG"));
    }
  }
}

TEST(ClockTexts, AVerySmallClockStopsAtTheFirstRecordsArithmetic) {
  struct Case {
    std::string clock;
    std::string report;
  };
  const Case cases[] = {
      {"1E-3", "Runtime error 201 at 0003:0080.\r\n"},   // a range check
      {"1E-5", "Runtime error 207 at 0003:0070.\r\n"},   // the truncation
      {"1E-35", "Runtime error 205 at 0003:0060.\r\n"},  // the division
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clock);
    TempDir dir;
    dir.Write("A.SI1", kSource);
    RunResult r = RunDurvek(dir, {c.clock});
    EXPECT_EQ(r.exit_code, std::stoi(c.report.substr(14, 3)));
    EXPECT_EQ(r.output, kProcessing + c.report);
    EXPECT_FALSE(dir.Exists("A.SIG"));  // the incomplete result is removed
    EXPECT_EQ(dir.Read("A.SI1"), kSource);
  }
}

}  // namespace
}  // namespace durvek::testing
