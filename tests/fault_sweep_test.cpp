// Every system call of a real run failed in turn, in six settings: standard
// output a pipe, a regular file or the file of one of the results, the
// results absent or there with old content. The quick subset takes every
// second case of each setting; the whole sweep (scripts/fault-sweep.sh) sets
// DURVEK_FULL_SWEEP and takes them all.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/fault_sweep.h"

namespace durvek::testing {
namespace {

struct SettingCase {
  const char* what;
  SweepSetting setting;
};

class FaultSweep : public ::testing::TestWithParam<SettingCase> {};

TEST_P(FaultSweep, EveryCallFailedInTurnEndsAsTheRulesSay) {
  int every = std::getenv("DURVEK_FULL_SWEEP") != nullptr ? 1 : 2;
  SweepFigures fig = RunFaultSweep(GetParam().setting, every);
  if (fig.skipped) GTEST_SKIP() << "no seccomp listener on this host";
  std::printf("%s: %d cases, %d failed\n", GetParam().what, fig.cases, fig.failures);
  for (const std::string& m : fig.messages) ADD_FAILURE() << m;
  EXPECT_EQ(fig.failures, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, FaultSweep,
    ::testing::Values(SettingCase{"pipe, no results", {Stdout::Pipe, false}},
                      SettingCase{"pipe, old results", {Stdout::Pipe, true}},
                      SettingCase{"file, no results", {Stdout::File, false}},
                      SettingCase{"file, old results", {Stdout::File, true}},
                      SettingCase{"file onto a result, no results", {Stdout::File, false, true}},
                      SettingCase{"file onto a result, old results", {Stdout::File, true, true}}),
    [](const ::testing::TestParamInfo<SettingCase>& info) {
      const SweepSetting& s = info.param.setting;
      return std::string(s.stdout_to == Stdout::Pipe ? "Pipe" : "File") +
             (s.stdout_onto_result ? "OntoAResult" : "") +
             (s.results_present ? "OldResults" : "NoResults");
    });

// The same for durvek-batch, whose outcomes are held against what must hold
// whatever failed. Not in a sanitized build: there the sanitizer runtime
// makes system calls of its own inside the program (the type checks probe
// memory with write requests, which the batch's libraries set off), and a
// failed one stops the runtime itself.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(undefined_behavior_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif
struct BatchSettingCase {
  const char* what;
  BatchSweepSetting setting;
};

class BatchFaultSweep : public ::testing::TestWithParam<BatchSettingCase> {};

TEST_P(BatchFaultSweep, EveryCallFailedInTurnLosesNothing) {
  if (kSanitized) GTEST_SKIP() << "sanitized build: the sanitizer runtime's own calls would be failed";
  int every = std::getenv("DURVEK_FULL_SWEEP") != nullptr ? 1 : 2;
  SweepFigures fig = RunBatchFaultSweep(GetParam().setting, every);
  if (fig.skipped) GTEST_SKIP() << "no seccomp listener on this host";
  std::printf("%s: %d cases, %d failed\n", GetParam().what, fig.cases, fig.failures);
  for (const std::string& m : fig.messages) ADD_FAILURE() << m;
  EXPECT_EQ(fig.failures, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, BatchFaultSweep,
    ::testing::Values(BatchSettingCase{"batch, no results", {false, false}},
                      BatchSettingCase{"batch, old results", {true, false}},
                      BatchSettingCase{"batch --sync, old results", {true, true}}),
    [](const ::testing::TestParamInfo<BatchSettingCase>& info) {
      const BatchSweepSetting& s = info.param.setting;
      return std::string(s.sync ? "Sync" : "NoSync") +
             (s.results_present ? "OldResults" : "NoResults");
    });

}  // namespace
}  // namespace durvek::testing
