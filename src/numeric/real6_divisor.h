// Whole numbers divided by one fixed Real6 and truncated, the way the
// rescaling divides every value of a run by the same ratio.
//
// For a whole number n and a positive divisor d = M(d) * 2^(e - 168), with
// M(d) its 40-bit significand, Trunc(Div(FromInt(n), d)) is the integer part
// of |n| * 2^(168 - e) / M(d), with the sign of n: the division cuts its
// quotient to 40 bits, a multiple of a power of two, and the truncation cuts
// that to a whole number, and the integer part of (the integer part of x) /
// 2^j is the integer part of x / 2^j. So the two cuts are one quotient of
// whole numbers, taken here with a reciprocal of M(d) prepared once.
#ifndef DURVEK_NUMERIC_REAL6_DIVISOR_H
#define DURVEK_NUMERIC_REAL6_DIVISOR_H

#include <bit>
#include <cstdint>

#include "numeric/real6.h"
#include "numeric/shortcuts.h"
#include "numeric/wide.h"

namespace durvek {

struct Real6Divisor {
  std::uint64_t word;        // the six bytes of the divisor it was prepared for
  bool usable;               // positive, with 0 <= shift <= 63
  int shift;                 // 168 - e
  std::uint64_t mant;        // M(d)
  std::uint64_t reciprocal;  // the integer part of 2^64 / M(d)
};

// d prepared for the short way; not usable for a zero or negative d or one
// whose shift lies outside 0..63.
Real6Divisor PrepareDivisor(Real6 d);

// |n| in 64 bits, -2^31 included.
inline std::uint64_t MagnitudeOf(std::int32_t n) {
  return n < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(std::int64_t{n})
               : static_cast<std::uint64_t>(n);
}

// Whether the short way applies to n: d is usable and |n| * 2^shift fits in
// 64 bits. The quotient then lies below 2^25, so neither the division nor
// the truncation can fail.
inline bool ShortWayApplies(std::int32_t n, const Real6Divisor& d) {
  return d.usable && std::bit_width(MagnitudeOf(n)) + d.shift <= 64;
}

// Trunc(Div(FromInt(n), d)) by the short way, for a caller that knows that
// it applies.
inline std::int32_t ShortTruncatedQuotient(std::int32_t n, const Real6Divisor& d) {
  std::uint64_t q = QuotientByReciprocal(MagnitudeOf(n) << d.shift, d.mant, d.reciprocal);
  auto mag = static_cast<std::int32_t>(q);
  return n < 0 ? -mag : mag;
}

// Trunc(Div(FromInt(n), d)) into result, and true, where the shortcuts are
// on and the short way applies. Otherwise false, and the caller takes the
// plain steps, which also tell which of them fails.
inline bool TruncatedQuotient(std::int32_t n, const Real6Divisor& d, std::int32_t& result) {
  if constexpr (!kShortcuts) return false;
  if (!ShortWayApplies(n, d)) return false;
  result = ShortTruncatedQuotient(n, d);
  return true;
}

}  // namespace durvek

#endif
