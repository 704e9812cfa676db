/*
 * The signal handler only sets a lock-free flag, which StopRequested reads; nothing here clears
 * it, so a stop once noted stays.
 */
#include "platform/batch/stop.h"

#include <unistd.h>

#include <atomic>
#include <csignal>

namespace durvek::host {
namespace {

std::atomic<bool> g_stop{false};
static_assert(std::atomic<bool>::is_always_lock_free);

void OnStop(int) { g_stop.store(true, std::memory_order_relaxed); }

void Catch(int sig, void (*handler)(int)) {
  struct sigaction sa = {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  // Restartable calls such as a blocking read resume after the handler, so they do not report the
  // stop.
  sa.sa_flags = SA_RESTART;
  sigaction(sig, &sa, nullptr);
}

}  // namespace

void CatchStopRequests() {
  Catch(SIGINT, OnStop);
  Catch(SIGTERM, OnStop);
  Catch(SIGPIPE, SIG_IGN);
  Catch(SIGXFSZ, SIG_IGN);
}

bool StopRequested() { return g_stop.load(std::memory_order_relaxed); }

}  // namespace durvek::host
