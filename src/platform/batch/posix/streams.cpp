#include "platform/batch/streams.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstddef>

#include "platform/batch/stop.h"
#include "platform/errors.h"
#include "platform/posix/retry.h"

namespace durvek::host {

Written WriteToStream(Stream stream, std::string_view text) {
  int fd = stream == Stream::Output ? STDOUT_FILENO : STDERR_FILENO;
  while (!text.empty()) {
    // A blocking write to a pipe nobody reads would wait for good, past any
    // stop: the wait is poll's, in steps that look at the stop.
    struct pollfd ready {
      fd, POLLOUT, 0
    };
    int got = poll(&ready, 1, kStreamWaitMs);
    if (got < 0 && errno != EINTR) return Written::Refused;
    if (got <= 0) {
      if (StopRequested()) return Written::Stopped;
      continue;
    }
    if ((ready.revents & POLLNVAL) != 0) return Written::Refused;  // not open
    // Ready (or failed: POLLERR, POLLHUP, which the write then tells): a
    // pipe ready for writing has room for PIPE_BUF bytes at once.
    std::size_t n = std::min(text.size(), static_cast<std::size_t>(PIPE_BUF));
    ssize_t w = Retrying([&] { return write(fd, text.data(), n); });
    if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
      continue;  // made non-blocking elsewhere
    // Nothing stored, or more than asked, is no count of what was written.
    if (w <= 0 || static_cast<std::size_t>(w) > n) return Written::Refused;
    text.remove_prefix(static_cast<std::size_t>(w));
  }
  return Written::Whole;
}

int ReadStandardInput(std::string& bytes) {
  char buf[65536];
  for (;;) {
    ssize_t got = Retrying([&] { return read(STDIN_FILENO, buf, sizeof buf); });
    if (got < 0) return ErrorNumberFor(errno, IoKind::Read);
    if (got == 0) return 0;
    bytes.append(buf, static_cast<std::size_t>(got));
  }
}

}  // namespace durvek::host
