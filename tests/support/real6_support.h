// Six-byte reals in tests: their bytes as text, and the clock table that
// several tests check against, each clock with the ratio and gain the run
// forms from it.
#ifndef DURVEK_TESTS_SUPPORT_REAL6_SUPPORT_H
#define DURVEK_TESTS_SUPPORT_REAL6_SUPPORT_H

#include <string>

#include "numeric/real6.h"
#include "support/harness.h"

namespace durvek::testing {

// "86 33 33 33 33 0F": the six bytes in storage order.
inline std::string Bytes(Real6 r) { return Hex(std::string(reinterpret_cast<const char*>(r.b), 6)); }

struct ClockRow {
  const char* clock;  // the argument text
  const char* ratio;  // ClockRatio: the clock, at most 35.8, divided by 4.77
  const char* gain;   // HeaderGain: 2.364 * ratio - 1.364
};

inline constexpr ClockRow kClockTable[] = {
    {"4.77", "81 00 00 00 00 00", "81 00 00 00 00 00"},
    {"8", "81 1C 3C D0 AC 56", "82 F5 6D 2D 73 26"},
    {"9.54", "82 00 00 00 00 00", "82 F0 A7 C6 4B 57"},
    {"12", "82 15 2D 9C 01 21", "83 74 BC 53 A9 12"},
    {"25", "83 F6 AE 02 B7 27", "84 1F 07 3D 6A 30"},
    {"33", "83 FD BD 36 62 5D", "84 98 0C FA D9 6F"},
    {"35.8", "83 D9 5C EF 2A 70", "85 A8 4D F1 06 03"},
    {"4", "80 1C 3C D0 AC 56", "80 0A 8C CD 4E 1E"},
};

}  // namespace durvek::testing

#endif
