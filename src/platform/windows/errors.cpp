#include "platform/errors.h"

namespace durvek {

// A system error code (GetLastError) as the tool reports it. The codes below
// 100 are the system's own numbers and pass unchanged; the device errors
// become 150 plus their number counted from the write-protected disk.
int ErrorNumberFor(int code, IoKind) {
  constexpr int kWriteProtect = 19;     // ERROR_WRITE_PROTECT
  constexpr int kLastDeviceError = 31;  // ERROR_GEN_FAILURE
  switch (code) {
    case 39:   // ERROR_HANDLE_DISK_FULL
    case 112:  // ERROR_DISK_FULL
      return kErrShortWrite;
    case 109:  // ERROR_BROKEN_PIPE
    case 232:  // ERROR_NO_DATA: the pipe's reader has gone
    case 233:  // ERROR_PIPE_NOT_CONNECTED: so Wine reports a POSIX pipe without a reader
      return kErrWriteFault;
    default:
      break;
  }
  if (code >= kWriteProtect && code <= kLastDeviceError)
    return kErrWriteProtected + (code - kWriteProtect);
  // A failure that left no code must not pass for success.
  if (code > 0 && code < 100) return code;
  return kErrGeneralFailure;
}

}  // namespace durvek
