// System calls that a signal broke off (EINTR) are made again, the same way
// at every call site. The tool's own handlers are installed with SA_RESTART,
// so this guards against handlers and tracers outside the tool.
#ifndef DURVEK_PLATFORM_POSIX_RETRY_H
#define DURVEK_PLATFORM_POSIX_RETRY_H

#include <cerrno>
#include <type_traits>

namespace durvek {

// A call fails with -1 (a count or a descriptor) or a null pointer.
template <typename R>
bool CallFailed(R r) {
  if constexpr (std::is_pointer_v<R>) {
    return r == nullptr;
  } else {
    return r < 0;
  }
}

// Makes the call until it ends otherwise than by EINTR, and returns its
// result; errno is that of the last attempt. A call that succeeds is not
// asked about errno, so a stale value left by an earlier call does no harm.
template <typename Call>
auto Retrying(Call call) -> decltype(call()) {
  for (;;) {
    auto r = call();
    if (!(CallFailed(r) && errno == EINTR)) return r;
  }
}

// The same for a call (readdir) whose failure is told by errno alone: its
// null result also means "no more", so errno is cleared before each attempt,
// and a stale EINTR cannot pass for a broken-off call.
template <typename Call>
auto RetryingWithErrnoCleared(Call call) -> decltype(call()) {
  for (;;) {
    errno = 0;
    auto r = call();
    if (!(CallFailed(r) && errno == EINTR)) return r;
  }
}

}  // namespace durvek

#endif
