// VECTORS.EXE: writes the vectors of interrupts 00h, 23h and 24h to standard
// output, one line, so that a test can compare them before and after a run
// of DURVEK.EXE: every ending of the tool must put back what it found.
#include <cstdint>

#include "platform/dos/services.h"

namespace {

using durvek::dos::Registers;

char g_line[] = "00=SSSS:OOOO 23=SSSS:OOOO 24=SSSS:OOOO\r\n";

void PutHex4(std::uint16_t v, char* out) {
  for (int i = 0; i < 4; ++i) out[i] = "0123456789ABCDEF"[(v >> (12 - 4 * i)) & 0xF];
}

}  // namespace

int main(int, char**) {
  const std::uint8_t numbers[3] = {0x00, 0x23, 0x24};
  for (int i = 0; i < 3; ++i) {
    std::uint16_t segment, offset;
    asm volatile(
        "pushw %%es\n\t"
        "int $0x21\n\t"
        "mov %%es, %0\n\t"
        "popw %%es"
        : "=r"(segment), "=b"(offset)
        : "a"(static_cast<std::uint16_t>(durvek::dos::kGetVector | numbers[i]))
        : "memory");
    PutHex4(segment, g_line + 13 * i + 3);
    PutHex4(offset, g_line + 13 * i + 8);
  }
  Registers r;
  r.ax = durvek::dos::kWrite;
  r.bx = durvek::dos::kStandardOutput;
  r.cx = sizeof g_line - 1;
  r.dx = durvek::dos::Offset(g_line);
  return durvek::dos::Request(r) == 0 ? 0 : 1;
}
