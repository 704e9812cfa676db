// Wide whole-number steps for the significand arithmetic: an 80-bit product
// and a quotient of an 80-bit dividend by a 40-bit divisor.
#ifndef DURVEK_NUMERIC_WIDE_H
#define DURVEK_NUMERIC_WIDE_H

#include <cstdint>

namespace durvek {

// The compilers this builds with (g++, clang++) have a 128-bit integer; the
// __extension__ marks its use as deliberate under -Wpedantic.
__extension__ typedef unsigned __int128 U128;

inline U128 WideMul(std::uint64_t a, std::uint64_t b) { return U128{a} * b; }

// The integer part of (n * 2^shift) / d, for n and d below 2^40, shift at
// most 40 and a quotient below 2^64: one 128-by-64-bit division.
inline std::uint64_t QuotientShifted(std::uint64_t n, int shift, std::uint64_t d) {
  return static_cast<std::uint64_t>((U128{n} << shift) / d);
}

}  // namespace durvek

#endif
