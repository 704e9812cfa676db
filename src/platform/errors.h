// Error numbers for the host's failures.
#ifndef DURVEK_PLATFORM_ERRORS_H
#define DURVEK_PLATFORM_ERRORS_H

#include <cstddef>

#include "status/error_numbers.h"

namespace durvek {

// What was being done when errno was set: an I/O error means a failed read
// or a write fault depending on the direction.
enum class IoKind { Open, Read, Write };

// A write the system says stored 'stored' of the 'asked' bytes: fewer is a
// full disk; more than it was given is no count of anything written (only an
// interposer, a tracer or a faulty driver says so) and is a failure of the
// system like any other, never a success.
constexpr int StoredCountError(std::size_t asked, std::size_t stored) {
  if (stored < asked) return kErrShortWrite;
  if (stored > asked) return kErrGeneralFailure;
  return 0;
}

// Maps a host error code (errno on POSIX, GetLastError on Windows) to the
// error number the failure report shows.
int ErrorNumberFor(int host_errno, IoKind kind);

}  // namespace durvek

#endif
