// The clock ratio of a run, prepared once when the clock is settled and
// handed to every step that rescales: the reader's header step, the writer
// and the record rescaling. A run has one ratio, so what its record
// divisions need is worked out here, before the first file, and never
// again.
#ifndef DURVEK_FILES_CLOCK_RATIO_H
#define DURVEK_FILES_CLOCK_RATIO_H

#include "numeric/real6.h"
#include "numeric/real6_divisor.h"

namespace durvek {

struct ClockRatio {
  Real6 value;           // Clock / ReferenceClock
  Real6Divisor divisor;  // value prepared for dividing whole numbers by it
  // Every record value of every file takes the divisor's short way (see
  // RescaleRecord); false with the shortcuts off.
  bool short_way;
};

ClockRatio PrepareClockRatio(Real6 value);

}  // namespace durvek

#endif
