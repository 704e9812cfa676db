// Start-up and shut-down of the DOS process: the command tail, the handlers
// of the divide fault (interrupt 00h), Ctrl-C and Ctrl-Break (23h) and
// device errors (24h) put in place with the vectors found there saved, and
// those vectors put back at every ending.
#include "platform/process.h"

#include "platform/command_line.h"
#include "platform/console.h"
#include "platform/dos/process.h"
#include "platform/dos/services.h"

extern "C" {
volatile durvek::dos::CriticalRecord dos_critical_record;
volatile std::uint8_t dos_break_held;
volatile std::uint8_t dos_break_pending;
char dos_command_tail[128];
}

namespace durvek {
namespace {

struct Vector {
  std::uint16_t offset, segment;
};

// The three vectors the tool takes over, and those found there.
constexpr std::uint8_t kVectorNumbers[3] = {0x00, 0x23, 0x24};
Vector g_saved[3];
bool g_installed;

// The command tail without its CR, 0-terminated: the one piece of the
// command line.
char g_piece[128];
const char* g_arguments[3] = {"DURVEK", g_piece, nullptr};

Vector GetVector(std::uint8_t number) {
  Vector v;
  asm volatile(
      "pushw %%es\n\t"
      "int $0x21\n\t"
      "mov %%es, %0\n\t"
      "popw %%es"
      : "=r"(v.segment), "=b"(v.offset)
      : "a"(static_cast<std::uint16_t>(dos::kGetVector | number))
      : "memory");
  return v;
}

void SetVector(std::uint8_t number, Vector v) {
  asm volatile(
      "pushw %%ds\n\t"
      "mov %%bx, %%ds\n\t"
      "int $0x21\n\t"
      "popw %%ds"
      :
      : "a"(static_cast<std::uint16_t>(dos::kSetVector | number)), "b"(v.segment), "d"(v.offset)
      : "memory");
}

std::uint16_t CodeSegment() {
  std::uint16_t cs;
  asm("mov %%cs, %0" : "=r"(cs));
  return cs;
}

Vector InCodeSegment(void (*handler)()) {
  return {static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(handler)), CodeSegment()};
}

constexpr char kHexDigits[] = "0123456789ABCDEF";

}  // namespace

CommandLine TakeCommandLine(int argc, const char* const* argv) {
  if (argc < 1) return {0, argv};
  return {argc - 1, argv + 1};
}

void InstallHandlers() {
  void (*const handlers[3])() = {dos_divide_handler, dos_break_handler, dos_critical_handler};
  for (int i = 0; i < 3; ++i) g_saved[i] = GetVector(kVectorNumbers[i]);
  g_installed = true;
  for (int i = 0; i < 3; ++i) SetVector(kVectorNumbers[i], InCodeSegment(handlers[i]));
}

void RestoreHandlers() {
  if (!g_installed) return;
  for (int i = 0; i < 3; ++i) SetVector(kVectorNumbers[i], g_saved[i]);
  g_installed = false;
}

namespace dos {

void EndAtKeyboardInterrupt() {
  WriteOutConsoleAtInterrupt();
  RestoreHandlers();
  ExitWith(kExitInterrupted);
}

}  // namespace dos

}  // namespace durvek

extern "C" {

const char* const* DosArguments() {
  using durvek::g_piece;
  std::size_t length = static_cast<unsigned char>(dos_command_tail[0]);
  if (length > sizeof dos_command_tail - 2) length = sizeof dos_command_tail - 2;
  std::size_t n = 0;
  while (n < length && dos_command_tail[1 + n] != '\r') {
    g_piece[n] = dos_command_tail[1 + n];
    ++n;
  }
  g_piece[n] = '\0';
  return durvek::g_arguments;
}

void DosExit(int code) {
  durvek::RestoreHandlers();
  durvek::dos::ExitWith(code);
}

// Outside a write to standard output the run ends at once; during one the
// handler in startup.S has only noted the interrupt (console.cpp).
void DosKeyboardInterrupt() { durvek::dos::EndAtKeyboardInterrupt(); }

// A divide fault is a fault of the tool itself (every division it makes is
// tested first): the run ends as a failure stop with 200 at the offset of
// the faulting instruction in the code segment.
void DosDivideFault(std::uint32_t code_offset) {
  durvek::CloseConsole();
  char report[] = "Runtime error 200 at 0000:OOOO.\r\n";
  for (int i = 0; i < 4; ++i)
    report[26 + i] = durvek::kHexDigits[(code_offset >> (12 - 4 * i)) & 0xF];
  durvek::WriteFailureReport({report, sizeof report - 1});
  durvek::RestoreHandlers();
  durvek::dos::ExitWith(200);
}
}
