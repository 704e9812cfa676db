// The requests of this host's layer to DOS through interrupt 21h, and the
// state the interrupt handlers of startup.S share with it. Everything lives
// in the one data segment, which DS, ES and SS all name for the whole run.
#ifndef DURVEK_PLATFORM_DOS_SERVICES_H
#define DURVEK_PLATFORM_DOS_SERVICES_H

#include <cstdint>

#include "platform/dos/error_number.h"

// Set by the handlers in startup.S, read and cleared here.
extern "C" {
// The critical-error handler's record of the request in hand (error_number.h).
extern volatile durvek::dos::CriticalRecord dos_critical_record;
// While it is not 0, Ctrl-C and Ctrl-Break do not end the run at once: the
// keyboard-interrupt handler sets dos_break_pending and lets DOS go on.
extern volatile std::uint8_t dos_break_held;
extern volatile std::uint8_t dos_break_pending;
}

namespace durvek::dos {

// The registers a request takes and gives. Offsets into the data segment
// stand in for the pointers DOS takes in DS:DX (DS is the data segment).
struct Registers {
  std::uint16_t ax = 0;
  std::uint16_t bx = 0;
  std::uint16_t cx = 0;
  std::uint16_t dx = 0;
};

inline std::uint16_t Offset(const void* p) {
  return static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(p));
}

// One request. Returns 0, or the error number of a request that failed
// (DOS sets the carry flag), the critical-error handler's record included.
inline int Request(Registers& r) {
  dos_critical_record = kNoCriticalError;
  bool failed;
  asm volatile("int $0x21"
               : "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx), "=@ccc"(failed)
               :
               : "si", "di", "memory");
  return failed ? ErrorNumberOf(r.ax, dos_critical_record) : 0;
}

// The same for a request whose error code the caller looks at first (the
// directory search's end): true when it failed, the code left in r.ax.
inline bool RequestFailed(Registers& r) {
  dos_critical_record = kNoCriticalError;
  bool failed;
  asm volatile("int $0x21"
               : "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx), "=@ccc"(failed)
               :
               : "si", "di", "memory");
  return failed;
}

// The function numbers in AH.
inline constexpr std::uint16_t kDirectConsoleOutput = 0x0600;
inline constexpr std::uint16_t kSetTransferArea = 0x1A00;
inline constexpr std::uint16_t kSetVector = 0x2500;
inline constexpr std::uint16_t kGetVector = 0x3500;
inline constexpr std::uint16_t kCreate = 0x3C00;
inline constexpr std::uint16_t kOpenForReading = 0x3D00;  // access code 0
inline constexpr std::uint16_t kClose = 0x3E00;
inline constexpr std::uint16_t kRead = 0x3F00;
inline constexpr std::uint16_t kWrite = 0x4000;
inline constexpr std::uint16_t kDelete = 0x4100;
inline constexpr std::uint16_t kSeekFromStart = 0x4200;
inline constexpr std::uint16_t kDeviceInformation = 0x4400;
inline constexpr std::uint16_t kExit = 0x4C00;
inline constexpr std::uint16_t kFindFirst = 0x4E00;
inline constexpr std::uint16_t kFindNext = 0x4F00;

inline constexpr std::uint16_t kStandardOutput = 1;

// Whether the handle leads to a character device (the device-information
// bit 7); a request that fails counts as a disk file.
inline bool IsCharacterDevice(std::uint16_t handle) {
  Registers r;
  r.ax = kDeviceInformation;
  r.bx = handle;
  return Request(r) == 0 && (r.dx & 0x80) != 0;
}

inline void CloseHandle(std::uint16_t handle) {
  Registers r;
  r.ax = kClose;
  r.bx = handle;
  (void)Request(r);
}

// Ends the process with the exit code; used once the handlers found at
// start-up are back in place.
[[noreturn]] inline void ExitWith(int code) {
  Registers r;
  r.ax = static_cast<std::uint16_t>(kExit | (code & 0xFF));
  (void)Request(r);
  __builtin_unreachable();
}

}  // namespace durvek::dos

#endif
