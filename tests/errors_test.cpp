// The host's errno values and the error numbers the failure report shows.
#include "platform/errors.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace durvek {
namespace {

struct ErrnoRow {
  int host_errno;
  const char* name;
  int open;   // when an open or create fails
  int read;   // when a read fails
  int write;  // when a write fails
};

constexpr ErrnoRow kRows[] = {
    {ENOENT, "ENOENT", 2, 2, 2},
    {ENOTDIR, "ENOTDIR", 3, 3, 3},
    {ENAMETOOLONG, "ENAMETOOLONG", 3, 3, 3},
    {ELOOP, "ELOOP", 3, 3, 3},
    {EMFILE, "EMFILE", 4, 4, 4},
    {ENFILE, "ENFILE", 4, 4, 4},
    {EACCES, "EACCES", 5, 5, 5},
    {EPERM, "EPERM", 5, 5, 5},
    {EISDIR, "EISDIR", 5, 5, 5},
    {ETXTBSY, "ETXTBSY", 5, 5, 5},
    {ENOSPC, "ENOSPC", 101, 101, 101},
    {EDQUOT, "EDQUOT", 101, 101, 101},
    {EFBIG, "EFBIG", 101, 101, 101},
    {EROFS, "EROFS", 150, 150, 150},
    {ENXIO, "ENXIO", 152, 152, 152},
    {ENODEV, "ENODEV", 152, 152, 152},
    {ENOMEDIUM, "ENOMEDIUM", 152, 152, 152},
    {EPIPE, "EPIPE", 160, 160, 160},
    // An I/O error is a read fault or a write fault by its direction; at an
    // open it is a general failure.
    {EIO, "EIO", 162, 161, 160},
    // Anything else is a general failure, whatever the direction.
    {EINVAL, "EINVAL", 162, 162, 162},
    {EAGAIN, "EAGAIN", 162, 162, 162},
    {EBADF, "EBADF", 162, 162, 162},
    {EEXIST, "EEXIST", 162, 162, 162},
    {EINTR, "EINTR", 162, 162, 162},
    {ESTALE, "ESTALE", 162, 162, 162},
    {0, "0", 162, 162, 162},
    {-1, "-1", 162, 162, 162},
    {100000, "100000", 162, 162, 162},
};

TEST(ErrorNumberFor, EveryHostConditionByDirection) {
  for (const ErrnoRow& row : kRows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(ErrorNumberFor(row.host_errno, IoKind::Open), row.open);
    EXPECT_EQ(ErrorNumberFor(row.host_errno, IoKind::Read), row.read);
    EXPECT_EQ(ErrorNumberFor(row.host_errno, IoKind::Write), row.write);
  }
}

// Whatever the host hands back, the number is a failure that an exit code can
// carry and that no other ending uses (0 is success, 255 the interrupt).
TEST(ErrorNumberFor, EveryNumberFitsAnExitCode) {
  for (int e = -1; e < 4096; ++e) {
    for (IoKind kind : {IoKind::Open, IoKind::Read, IoKind::Write}) {
      int n = ErrorNumberFor(e, kind);
      EXPECT_GT(n, 0) << "errno " << e;
      EXPECT_LT(n, 255) << "errno " << e;  // 255 is the keyboard interrupt's
    }
  }
}

}  // namespace
}  // namespace durvek
