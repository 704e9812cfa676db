// Rescaling for the clock: the header value about 16384 by a gain that grows
// with the clock, and the first three record columns about their pivots
// -32768, -24576 and -16384 by the clock ratio. The fourth column is copied.
#ifndef DURVEK_FILES_RESCALE_H
#define DURVEK_FILES_RESCALE_H

#include <cstdint>

#include "files/clock_ratio.h"
#include "files/records.h"
#include "files/sites.h"
#include "numeric/real6.h"
#include "numeric/real6_divisor.h"
#include "numeric/shortcuts.h"
#include "numeric/wide.h"
#include "platform/status.h"

namespace durvek {

// HeaderGain = 2.364 * ClockRatio - 1.364.
Real6Result HeaderGain(Real6 clock_ratio);

// Replaces header_value by its rescaled value; the header step of the reader.
Status RescaleHeader(const ClockRatio& ratio, std::int16_t& header_value);

// ---- The records ----------------------------------------------------------

// The offsets of colA, colB and colC: their pivots negated. Each column
// value v becomes ((v + c) / ClockRatio) truncated, less c.
inline constexpr std::int32_t kColumnOffset[3] = {32768, 24576, 16384};

// Replaces colA, colB and colC of entry k by their rescaled values in
// column order, each stored before the next is taken; the first failure
// ends it. The plain steps: FromInt, Div and Trunc for each value, each
// checked at its own site.
Status RescaleRecordStepwise(RecordTable& table, int k, const ClockRatio& ratio);

// The short way, for a ratio whose short_way is set: each value by the
// column reciprocal, where neither the division nor the truncation can fail
// and only the range test is left. |v + c| is below 2^16 for every column.
// True with v replaced, or false with v as it was when the result leaves the
// 16-bit range.
inline bool RescaleValueShort(std::int16_t& v, std::int32_t c, std::uint64_t reciprocal) {
  std::int32_t s = v + c;
  auto m = static_cast<std::uint32_t>(s);  // |s|, below 2^16
  if (s < 0) m = 0 - m;
  auto q = static_cast<std::int64_t>(WideMul(m, reciprocal) >> 56);
  std::int64_t result = (s < 0 ? -q : q) - c;
  if (!FitsInt16(result)) return false;
  v = static_cast<std::int16_t>(result);
  return true;
}

// Record k by the short way, for a ratio whose short_way is set; the writer
// takes it for every record of a file, the reciprocal held throughout. A
// Status is formed only for a failure.
inline Status RescaleRecordShort(RecordTable& table, int k, std::uint64_t reciprocal) {
  if (!RescaleValueShort(table.colA[k], kColumnOffset[0], reciprocal))
    return Fail(kErrIntRange, sites::kColumnSites[0].range);
  if (!RescaleValueShort(table.colB[k], kColumnOffset[1], reciprocal))
    return Fail(kErrIntRange, sites::kColumnSites[1].range);
  if (!RescaleValueShort(table.colC[k], kColumnOffset[2], reciprocal))
    return Fail(kErrIntRange, sites::kColumnSites[2].range);
  return kOk;
}

// Record k by whichever way the ratio takes.
inline Status RescaleRecord(RecordTable& table, int k, const ClockRatio& ratio) {
  if (!ratio.short_way) return RescaleRecordStepwise(table, k, ratio);
  return RescaleRecordShort(table, k, ratio.column_reciprocal);
}

}  // namespace durvek

#endif
