#include "platform/errors.h"

#include <cerrno>

namespace durvek {

int ErrorNumberFor(int host_errno, IoKind kind) {
  switch (host_errno) {
    case ENOENT:
      return 2;  // file not found
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return 3;  // path not found
    case EMFILE:
    case ENFILE:
      return 4;  // no free file handle
    case EACCES:
    case EPERM:
    case EISDIR:
    case ETXTBSY:
      return 5;  // access denied
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return kErrShortWrite;  // disk full
    case EROFS:
      return 150;  // write-protected disk
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM:
      return 152;  // drive not ready
    case EPIPE:
      return 160;  // write fault
    case EIO:
      if (kind == IoKind::Read) return 161;   // read fault
      if (kind == IoKind::Write) return 160;  // write fault
      return 162;
    default:
      return 162;  // general failure
  }
}

}  // namespace durvek
