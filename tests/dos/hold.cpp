// HOLD.EXE PROGRAM ARGUMENTS: opens NUL until DOS has no handle left for
// this process, then runs PROGRAM with ARGUMENTS (function 4Bh). The child
// inherits the handles, so its first open or create finds none free (4).
// Ends with the child's exit code, or 254 when it could not be started.
#include <cstdint>
#include <cstring>

#include "platform/dos/services.h"

namespace {

using durvek::dos::Offset;
using durvek::dos::Registers;

char g_program[128];
char g_tail[128];  // length byte, text, CR

// The parameter block of function 4Bh: the environment (0: the parent's),
// then far pointers to the command tail and the two FCBs.
struct ExecBlock {
  std::uint16_t environment;
  std::uint16_t tail_offset, tail_segment;
  std::uint16_t fcb1_offset, fcb1_segment;
  std::uint16_t fcb2_offset, fcb2_segment;
} __attribute__((packed));

ExecBlock g_block;
char g_fcb[37];

std::uint16_t DataSegment() {
  std::uint16_t ds;
  asm("mov %%ds, %0" : "=r"(ds));
  return ds;
}

}  // namespace

int main(int, char** argv) {
  const char* p = argv[1];
  while (*p == ' ') ++p;
  std::size_t n = 0;
  while (p[n] != '\0' && p[n] != ' ' && n + 1 < sizeof g_program) ++n;
  std::memcpy(g_program, p, n);
  p += n;
  std::size_t rest = std::strlen(p);
  if (rest > sizeof g_tail - 2) rest = sizeof g_tail - 2;
  g_tail[0] = static_cast<char>(rest);
  std::memcpy(g_tail + 1, p, rest);
  g_tail[1 + rest] = '\r';

  static const char kNul[] = "NUL";
  for (;;) {
    Registers r;
    r.ax = durvek::dos::kOpenForReading;
    r.dx = Offset(kNul);
    if (durvek::dos::Request(r) != 0) break;
  }

  std::uint16_t ds = DataSegment();
  g_block = {0, Offset(g_tail), ds, Offset(g_fcb), ds, Offset(g_fcb), ds};
  bool failed;
  std::uint16_t ax = 0x4B00;
  asm volatile(
      "pushw %%ds\n\t"
      "pushw %%es\n\t"
      "pushl %%ebp\n\t"
      "int $0x21\n\t"
      "popl %%ebp\n\t"
      "popw %%es\n\t"
      "popw %%ds"
      : "+a"(ax), "=@ccc"(failed)
      : "d"(Offset(g_program)), "b"(Offset(&g_block))
      : "ecx", "esi", "edi", "memory");
  if (failed) return 254;
  Registers r;
  r.ax = 0x4D00;  // the child's exit code
  (void)durvek::dos::Request(r);
  return r.ax & 0xFF;
}
