// The clock ratio of a run, prepared once when the clock is settled and
// handed to every step that rescales: the reader's header step, the writer
// and the record rescaling. A run has one ratio, so what its record
// divisions need is worked out here, before the first file, and never
// again.
#ifndef DURVEK_FORMAT_CLOCK_RATIO_H
#define DURVEK_FORMAT_CLOCK_RATIO_H

#include <cstdint>

#include "numeric/real6.h"

namespace durvek {

struct ClockRatio {
  Real6 value;  // Clock / ReferenceClock
  // Every record value of every file takes the short way (see
  // RescaleRecordShort); false with the shortcuts off.
  bool short_way;
  // For the short way: the integer part of m / value, for every whole m
  // from 0 to 2^16 - 1, is that of m * column_reciprocal / 2^56; 0 for a
  // ratio the short way cannot take (not positive, or below 2^-7).
  std::uint64_t column_reciprocal;
  // The short way, and a ratio of at least 1 (column_reciprocal at most
  // 2^56): no record value can leave the 16-bit range (see
  // RescaleRecordInRange); false with the shortcuts off.
  bool in_range;
};

ClockRatio PrepareClockRatio(Real6 value);

}  // namespace durvek

#endif
