// Wide whole-number steps for the significand arithmetic: an 80-bit product
// and a quotient of an 80-bit dividend by a 40-bit divisor.
//
// Each step has two forms behind one name: the compiler's 128-bit integer
// where it has one (g++ and clang++ on 64-bit processors), and a portable
// form in 64-bit words and their 32-bit halves for the rest (32-bit
// processors, compilers without that integer). The portable form is built
// everywhere, so that the tests hold the two to each other on a machine that
// has both.
#ifndef DURVEK_NUMERIC_WIDE_H
#define DURVEK_NUMERIC_WIDE_H

#include <bit>
#include <cstdint>

namespace durvek {

// A 128-bit whole number as its two 64-bit halves.
struct WideWords {
  std::uint64_t high;
  std::uint64_t low;
};

namespace portable {

constexpr std::uint64_t kLow32 = 0xFFFFFFFF;

// a * b from the four products of their 32-bit halves. The middle sum
// (the carry out of the low product and the low halves of the two cross
// products) stays below 3 * 2^32, so it cannot overflow.
constexpr WideWords WideMul(std::uint64_t a, std::uint64_t b) {
  std::uint64_t a0 = a & kLow32, a1 = a >> 32;
  std::uint64_t b0 = b & kLow32, b1 = b >> 32;
  std::uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
  std::uint64_t middle = (p00 >> 32) + (p01 & kLow32) + (p10 & kLow32);
  return {p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32), middle << 32 | (p00 & kLow32)};
}

// The low 64 bits of w / 2^n, for n from 1 to 127.
constexpr std::uint64_t ShiftedDown(WideWords w, int n) {
  if (n >= 64) return w.high >> (n - 64);
  return w.low >> n | w.high << (64 - n);
}

// One 32-bit digit of a quotient by long division: the integer part of
// (top * 2^32 + next) / v for a normalised v (its bit 63 set) and top < v,
// which is below 2^32. The estimate from v's high half is at most two too
// large (v normalised); each step down tests it against v's low half.
constexpr std::uint64_t QuotientDigit(std::uint64_t top, std::uint64_t next, std::uint64_t v) {
  std::uint64_t v1 = v >> 32, v0 = v & kLow32;
  std::uint64_t q = top / v1;
  std::uint64_t rest = top - q * v1;
  while (q > kLow32 || q * v0 > (rest << 32 | next)) {
    --q;
    rest += v1;
    if (rest > kLow32) break;  // rest * 2^32 now exceeds any q * v0
  }
  return q;
}

// The integer part of (high * 2^64 + low) / d, for high < d, in two 32-bit
// digits: d shifted until its bit 63 is set and the dividend with it, then
// each digit from the part of the dividend not yet divided, whose remainder
// (below d) carries into the next.
constexpr std::uint64_t Divide128(std::uint64_t high, std::uint64_t low, std::uint64_t d) {
  int s = std::countl_zero(d);
  std::uint64_t v = d << s;
  std::uint64_t top = s == 0 ? high : (high << s | low >> (64 - s));
  std::uint64_t rest = low << s;
  std::uint64_t next1 = rest >> 32, next0 = rest & kLow32;

  std::uint64_t q1 = QuotientDigit(top, next1, v);
  std::uint64_t top0 = (top << 32 | next1) - q1 * v;  // the remainder, below v
  std::uint64_t q0 = QuotientDigit(top0, next0, v);
  return q1 << 32 | q0;
}

}  // namespace portable

// The form this build takes: Wide, the product of two words, and what the
// steps read of it: the low 64 bits of w / 2^n for n from 1 to 127
// (ShiftedDown), its high word, and both words.
#if defined(__SIZEOF_INT128__)
// The compilers this builds with (g++, clang++) have a 128-bit integer on
// 64-bit processors; the __extension__ marks its use as deliberate under
// -Wpedantic.
__extension__ typedef unsigned __int128 Wide;

inline Wide WideMul(std::uint64_t a, std::uint64_t b) { return Wide{a} * b; }
inline std::uint64_t ShiftedDown(Wide w, int n) { return static_cast<std::uint64_t>(w >> n); }
inline std::uint64_t HighWord(Wide w) { return static_cast<std::uint64_t>(w >> 64); }
inline WideWords WordsOf(Wide w) {
  return {static_cast<std::uint64_t>(w >> 64), static_cast<std::uint64_t>(w)};
}
#else
typedef WideWords Wide;

inline Wide WideMul(std::uint64_t a, std::uint64_t b) { return portable::WideMul(a, b); }
inline std::uint64_t ShiftedDown(Wide w, int n) { return portable::ShiftedDown(w, n); }
inline std::uint64_t HighWord(Wide w) { return w.high; }
inline WideWords WordsOf(Wide w) { return w; }
#endif

// WideMul for a factor below 2^32. Where g++ can tell such a factor is not
// negative it widens it as a signed one and adds a sign correction to the
// product that never changes it (three instructions); the empty asm leaves
// the factor an unknown 64-bit word, so the product is one plain multiply.
inline Wide WideMulSmall(std::uint32_t a, std::uint64_t b) {
  std::uint64_t wide_a = a;
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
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
#elif defined(__SIZEOF_INT128__)
  return static_cast<std::uint64_t>((Wide{high} << 64 | low) / d);
#else
  return portable::Divide128(high, low, d);
#endif
}

// The integer part of (n * 2^shift) / d, for n and d below 2^40, shift from
// 1 to 40 and a quotient below 2^64 (n * 2^shift below d * 2^64).
inline std::uint64_t QuotientShifted(std::uint64_t n, int shift, std::uint64_t d) {
  return Divide128(n >> (64 - shift), n << shift, d);
}

}  // namespace durvek

#endif
