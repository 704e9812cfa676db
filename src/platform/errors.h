// Error numbers for the host's failures.
#ifndef DURVEK_PLATFORM_ERRORS_H
#define DURVEK_PLATFORM_ERRORS_H

#include <cstddef>

namespace durvek {

// What was being done when errno was set: an I/O error means a failed read
// or a write fault depending on the direction.
enum class IoKind { Open, Read, Write };

// The tool's own error numbers.
inline constexpr int kErrPathNotFound = 3;      // a name too long for the tool to form
inline constexpr int kErrNotRegular = 5;        // an entry that is not a regular file
inline constexpr int kErrShortWrite = 101;      // fewer bytes stored than asked
inline constexpr int kErrGeneralFailure = 162;  // any other failure of the system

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
