/*
 * Sorts errno values into the smaller set of numbers a failure report shows; the direction of the
 * call matters for EIO alone, and a value without its own case becomes kErrGeneralFailure.
 */
#include "platform/errors.h"

#include <cerrno>

namespace durvek {

int ErrorNumberFor(int host_errno, IoKind kind) {
  switch (host_errno) {
    case ENOENT:
      return kErrFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return kErrPathNotFound;
    case EMFILE:
    case ENFILE:
      return kErrNoFreeHandle;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ETXTBSY:
      return kErrNotRegular;  // access denied
    case ENOSPC:
    case EDQUOT:
    // A write past the file-size limit ends here, since SIGXFSZ is ignored.
    case EFBIG:
      return kErrShortWrite;
    case EROFS:
      return kErrWriteProtected;
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM:
      return kErrDriveNotReady;
    case EPIPE:
      return kErrWriteFault;
    case EIO:
      if (kind == IoKind::Read) return kErrReadFault;
      if (kind == IoKind::Write) return kErrWriteFault;
      return kErrGeneralFailure;
    default:
      return kErrGeneralFailure;
  }
}

}  // namespace durvek
