/*
 * Sets what SIGINT, SIGPIPE and SIGXFSZ do during a run, and lets the console block SIGINT around
 * a write so that OnInterrupt does not break into it.
 */
#include "platform/process.h"

#include <poll.h>
#include <unistd.h>

#include <csignal>

#include "platform/command_line.h"
#include "platform/console.h"
#include "platform/posix/interrupt.h"
#include "platform/posix/retry.h"

namespace durvek {
namespace {

struct sigaction g_saved_int;
struct sigaction g_saved_pipe;
struct sigaction g_saved_xfsz;

void OnInterrupt(int) {
  WriteOutConsoleAtInterrupt();
  // exit() would run atexit handlers and flush stdio, which a signal handler must not do.
  _exit(kExitInterrupted);
}

void Install(int sig, void (*handler)(int), struct sigaction& saved) {
  struct sigaction sa = {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(sig, &sa, &saved);
}

}  // namespace

CommandLine TakeCommandLine(int argc, const char* const* argv) {
  if (argc < 1) return {0, argv};
  return {argc - 1, argv + 1};
}

void InstallHandlers() {
  Install(SIGINT, OnInterrupt, g_saved_int);
  Install(SIGPIPE, SIG_IGN, g_saved_pipe);
  Install(SIGXFSZ, SIG_IGN, g_saved_xfsz);
}

// The mask keeps no count: one LetInterruptThrough undoes any number of holds.
void HoldInterrupt() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigprocmask(SIG_BLOCK, &set, nullptr);
}

void LetInterruptThrough() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

void WaitUntilOutputTakesText() {
  sigset_t during;
  sigprocmask(SIG_BLOCK, nullptr, &during);
  // ppoll swaps this mask in and out atomically, so a Ctrl-C already pending is delivered during
  // the wait, and SIGINT is blocked again on return.
  sigdelset(&during, SIGINT);
  pollfd out{STDOUT_FILENO, POLLOUT, 0};
  // A Ctrl-C that comes while it waits ends the run in the handler. Any
  // other outcome (ready, an error of the descriptor) leaves it to the write
  // to tell.
  (void)Retrying([&] { return ppoll(&out, 1, nullptr, &during); });
}

void RestoreHandlers() {
  // The saved dispositions are filled by InstallHandlers, which must have run first.
  sigaction(SIGINT, &g_saved_int, nullptr);
  sigaction(SIGPIPE, &g_saved_pipe, nullptr);
  sigaction(SIGXFSZ, &g_saved_xfsz, nullptr);
}

}  // namespace durvek
