// The console stream of platform/console.h as every host has it: the
// 128-byte buffer, the lines put into it, the blocks or lines handed over
// from it, and a stream that takes no more text once a write has failed.
// console_stream.cpp holds that part; each host's console.cpp gives it the
// steps below and keeps what is its own besides: what standard output is
// (OpenConsole) and its identity (IsStandardOutput), and the interrupt-time
// write-out (WriteOutConsoleAtInterrupt).
#ifndef DURVEK_PLATFORM_CONSOLE_STREAM_H
#define DURVEK_PLATFORM_CONSOLE_STREAM_H

#include <csignal>
#include <cstddef>

namespace durvek::console {

inline constexpr std::size_t kBufferSize = 128;

struct Stream {
  char buf[kBufferSize];
  // The bytes buf[0..held) are not yet taken by the system. Read by the
  // interrupt-time write-out, which on POSIX runs in the signal handler:
  // each byte is in place before the count takes it in.
  volatile std::sig_atomic_t held;
  // Each line goes out as soon as it is complete: anything but a regular
  // (disk) file, which gets 128-byte blocks and the rest at the close.
  bool device;
  bool failed;  // a write failed: the rest of that line and all later text are dropped
  bool closed;
};

extern Stream g_stream;

// From OpenConsole, once the host has looked at standard output: an empty
// stream, open, for a device or a file.
void StartStream(bool device);

// What each host's console.cpp gives the stream.

// Around each step of the stream (a line, the close): on Windows the lock
// the console control handler shares; nothing on POSIX.
void EnterStream();
void LeaveStream();

// One write request for data[0..n) to standard output. Returns 0 or the
// error number of the request (a count short of n, or above it, is one
// too), and sets taken to the count the system gave (0 for none).
int WriteRequest(const char* data, std::size_t n, std::size_t& taken);

// Before and after each request for the held text, the bytes it took
// dropped from the buffer in between.
void BeforeHandOver();
void AfterHandOver();

// The failure report: before its characters, from which on it is written
// whole whatever interrupt comes; then each character in a request of its
// own, a failure ignored.
void BeginFailureReport();
void WriteReportCharacter(const char* c);

}  // namespace durvek::console

#endif
