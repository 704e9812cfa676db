// Error numbers for the host's failures.
#ifndef DURVEK_PLATFORM_ERRORS_H
#define DURVEK_PLATFORM_ERRORS_H

namespace durvek {

// What was being done when errno was set: an I/O error means a failed read
// or a write fault depending on the direction.
enum class IoKind { Open, Read, Write };

// The tool's own error numbers.
inline constexpr int kErrNotRegular = 5;        // an entry that is not a regular file
inline constexpr int kErrShortWrite = 101;      // fewer bytes stored than asked
inline constexpr int kErrGeneralFailure = 162;  // a failure no other number names

// Maps a host error code (errno on POSIX, GetLastError on Windows) to the
// error number the failure report shows.
int ErrorNumberFor(int host_errno, IoKind kind);

}  // namespace durvek

#endif
