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

// WideMul for a factor below 2^32. Where g++ can tell such a factor is not
// negative it widens it as a signed one and adds a sign correction to the
// product that never changes it (three instructions); the empty asm leaves
// the factor an unknown 64-bit word, so the product is one plain multiply.
inline U128 WideMulSmall(std::uint32_t a, std::uint64_t b) {
  std::uint64_t wide_a = a;
#if defined(__GNUC__) || defined(__clang__)
  __asm__("" : "+r"(wide_a));
#endif
  return WideMul(wide_a, b);
}

// The integer part of (high * 2^64 + low) / d, for high < d, so that the
// quotient fits in 64 bits. On x86-64 that is the processor's one 128-by-64
// division; the compilers' own 128-bit division is a library call that
// first sorts out cases these operands never are.
inline std::uint64_t Divide128(std::uint64_t high, std::uint64_t low, std::uint64_t d) {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  std::uint64_t quotient;
  std::uint64_t remainder;
  __asm__("divq %[d]" : "=a"(quotient), "=d"(remainder) : "a"(low), "d"(high), [d] "rm"(d) : "cc");
  return quotient;
#else
  return static_cast<std::uint64_t>((U128{high} << 64 | low) / d);
#endif
}

// The integer part of (n * 2^shift) / d, for n and d below 2^40, shift from
// 1 to 40 and a quotient below 2^64 (n * 2^shift below d * 2^64).
inline std::uint64_t QuotientShifted(std::uint64_t n, int shift, std::uint64_t d) {
  return Divide128(n >> (64 - shift), n << shift, d);
}

// The integer part of 2^64 / d, for d from 2^39 to below 2^40.
inline std::uint64_t ReciprocalOf(std::uint64_t d) { return Divide128(1, 0, d); }

// The integer part of n / d for any 64-bit n, given r = ReciprocalOf(d).
// As r = 2^64 / d - f with 0 <= f < 1, n * r / 2^64 lies above n / d - 1
// (n * f < 2^64) and not above n / d; its integer part is the quotient or
// one less, and the remainder tells which.
inline std::uint64_t QuotientByReciprocal(std::uint64_t n, std::uint64_t d, std::uint64_t r) {
  auto q = static_cast<std::uint64_t>(WideMul(n, r) >> 64);
  if (n - q * d >= d) ++q;
  return q;
}

}  // namespace durvek

#endif
