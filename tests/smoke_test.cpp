// The road of one file: clock 8, RUN01.SI1 to RUN01.SIG.
#include <gtest/gtest.h>

#include "support/harness.h"
#include "support/worked_examples.h"

namespace durvek::testing {
namespace {

TEST(RoadOfOneFile, ClockEightConvertsRun01) {
  const OneFileExample& ex = kRoadOfOneFile;
  TempDir dir;
  dir.Write(ex.source_name, ex.source);
  RunResult r = RunDurvek(dir, {ex.clock});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.output, ex.console);
  EXPECT_EQ(dir.Read(ex.result_name), ex.result);
}

}  // namespace
}  // namespace durvek::testing
