// The DOS build's error numbers (platform/dos/error_number.h), on this
// host: what DOSBox cannot show, a device error through the critical-error
// handler, and the ends of a directory search.
#include "platform/dos/error_number.h"

#include <gtest/gtest.h>

namespace durvek::dos {
namespace {

struct Row {
  std::uint16_t dos_error;
  CriticalRecord critical;  // the device error code plus 1, 0 for none
  int number;
  const char* what;
};

constexpr Row kRows[] = {
    {2, kNoCriticalError, 2, "file not found, unchanged"},
    {3, kNoCriticalError, 3, "path not found, unchanged"},
    {4, kNoCriticalError, 4, "no free handle, unchanged"},
    {5, kNoCriticalError, 5, "access denied, unchanged"},
    {kFailedThroughCriticalHandler, 0 + 1, 150, "write-protected disk"},
    {kFailedThroughCriticalHandler, 2 + 1, 152, "drive not ready"},
    {kFailedThroughCriticalHandler, 10 + 1, 160, "write fault"},
    {kFailedThroughCriticalHandler, 11 + 1, 161, "read fault"},
    {kFailedThroughCriticalHandler, 12 + 1, 162, "general failure"},
    {kFailedThroughCriticalHandler, 15 + 1, 165, "a newer system's device code, kept"},
    {kFailedThroughCriticalHandler, 200 + 1, 162, "a device code past three digits"},
    {0, kNoCriticalError, 162, "a failure without a code is no success"},
    {300, kNoCriticalError, 162, "a code past three digits"},
};

TEST(DosErrors, DeviceErrorsAreOneHundredFiftyPlusTheCodeAndOthersDosOwn) {
  for (const Row& row : kRows) {
    EXPECT_EQ(ErrorNumberOf(row.dos_error, row.critical), row.number) << row.what;
  }
}

TEST(DosErrors, OnlyNoMoreFilesEndsTheSearch) {
  EXPECT_TRUE(SearchHasEnded(kDosNoMoreFiles, kNoCriticalError));
  EXPECT_TRUE(SearchHasEnded(kDosFileNotFound, kNoCriticalError));
  EXPECT_FALSE(SearchHasEnded(3, kNoCriticalError));  // a search that cannot be made
  EXPECT_FALSE(SearchHasEnded(kFailedThroughCriticalHandler, 2 + 1));
  // A device error stops the run even where DOS reports it with the code
  // of an ended search.
  EXPECT_FALSE(SearchHasEnded(kDosNoMoreFiles, 2 + 1));
}

}  // namespace
}  // namespace durvek::dos
