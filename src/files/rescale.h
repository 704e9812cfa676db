// Rescaling for the clock: the header value about 16384 by a gain that grows
// with the clock, and the first three record columns about their pivots
// -32768, -24576 and -16384 by the clock ratio. The fourth column is copied.
#ifndef DURVEK_FILES_RESCALE_H
#define DURVEK_FILES_RESCALE_H

#include <cstdint>

#include "files/records.h"
#include "numeric/real6.h"
#include "platform/status.h"

namespace durvek {

// HeaderGain = 2.364 * ClockRatio - 1.364.
Real6Result HeaderGain(Real6 clock_ratio);

// Replaces header_value by its rescaled value; the header step of the reader.
Status RescaleHeader(Real6 clock_ratio, std::int16_t& header_value);

// Replaces colA, colB and colC of entry k by their rescaled values.
Status RescaleRecord(RecordTable& table, int k, Real6 clock_ratio);

}  // namespace durvek

#endif
