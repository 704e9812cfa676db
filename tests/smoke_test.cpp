// The road of one file: clock 8, RUN01.SI1 to RUN01.SIG.
#include <gtest/gtest.h>

#include "support/harness.h"

namespace durvek::testing {
namespace {

TEST(RoadOfOneFile, ClockEightConvertsRun01) {
  TempDir dir;
  dir.Write("RUN01.SI1", "Sample\r\nHD 16484\r\n     0      0      0   12\r\n 0\r\n");
  RunResult r = RunDurvek(dir, {"8"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.output, "Processing Sample\r\n");
  EXPECT_EQ(dir.Read("RUN01.SIG"), "Sample\r\nHD 16644\r\n-13231 -9923 -6616 12\r\n 0\r\n");
}

}  // namespace
}  // namespace durvek::testing
