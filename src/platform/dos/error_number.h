// The error number of a DOS request that failed, as the failure report shows
// it. Kept apart from the requests themselves so that the rule can be tested
// on any host.
#ifndef DURVEK_PLATFORM_DOS_ERROR_NUMBER_H
#define DURVEK_PLATFORM_DOS_ERROR_NUMBER_H

#include <cstdint>

#include "status/error_numbers.h"

namespace durvek::dos {

// What the critical-error handler (interrupt 24h) records: 0 when it was not
// called during the request, else the device error code plus 1.
using CriticalRecord = std::uint16_t;
inline constexpr CriticalRecord kNoCriticalError = 0;

// DOS's answer when a request failed because the critical-error handler
// told it to fail the request: "fail on interrupt 24h".
inline constexpr std::uint16_t kFailedThroughCriticalHandler = 83;

// A request that failed with DOS error code dos_error. A device error that
// went through the critical-error handler is 150 plus the device error code
// (0 write-protected, 2 drive not ready, 10 write fault, 12 general failure;
// codes above 12 come from newer systems and are kept as they are); any
// other failure is DOS's own error code, unchanged. A code that cannot
// stand in the report's three digits, or that would read as success,
// becomes a general failure.
constexpr int ErrorNumberOf(std::uint16_t dos_error, CriticalRecord critical) {
  if (critical != kNoCriticalError) {
    int number = 150 + (critical - 1);
    return number <= 255 ? number : kErrGeneralFailure;
  }
  if (dos_error == 0 || dos_error > 255) return kErrGeneralFailure;
  return dos_error;
}

// The ends of a directory search that are no failure: no matching file at
// all (find-first) and no more files (find-next, and find-first on some
// systems).
inline constexpr std::uint16_t kDosFileNotFound = 2;
inline constexpr std::uint16_t kDosNoMoreFiles = 18;

constexpr bool SearchHasEnded(std::uint16_t dos_error, CriticalRecord critical) {
  return critical == kNoCriticalError &&
         (dos_error == kDosFileNotFound || dos_error == kDosNoMoreFiles);
}

}  // namespace durvek::dos

#endif
