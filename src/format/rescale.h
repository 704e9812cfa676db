// Rescaling for the clock: the header value about 16384 by a gain that grows
// with the clock, and the first three record columns about their pivots
// -32768, -24576 and -16384 by the clock ratio. The fourth column is copied.
#ifndef DURVEK_FORMAT_RESCALE_H
#define DURVEK_FORMAT_RESCALE_H

#include <cstdint>

#include "format/clock_ratio.h"
#include "format/records.h"
#include "format/sites.h"
#include "numeric/real6.h"
#include "numeric/shortcuts.h"
#include "numeric/wide.h"
#include "status/status.h"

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
// checked at its own site. Taken for every ratio without the shortcuts,
// and with them for a ratio the short way cannot take.
Status RescaleRecordStepwise(RecordTable& table, int k, const ClockRatio& ratio);

// The short way, for a ratio whose short_way is set: each value by the
// column reciprocal, where neither the division nor the truncation can fail.
// |v + c| is below 2^16 for every column.
// (s / ClockRatio) truncated, less c, for s = v + c.
inline std::int64_t ShortValue(std::int32_t s, std::int32_t c, std::uint64_t reciprocal) {
  auto m = static_cast<std::uint32_t>(s);  // |s|, below 2^16
  if (s < 0) m = 0 - m;
  auto q = static_cast<std::int64_t>(ShiftedDown(WideMulSmall(m, reciprocal), 56));
  return (s < 0 ? -q : q) - c;
}

// True with v replaced, or false with v as it was when the result leaves
// the 16-bit range.
inline bool RescaleValueShort(std::int16_t& v, std::int32_t c, std::uint64_t r) {
  std::int64_t result = ShortValue(v + c, c, r);
  if (!FitsInt16(result)) return false;
  v = static_cast<std::int16_t>(result);
  return true;
}

// Record k by the short way, for a ratio whose short_way is set; the writer
// takes it for every record of a file, the reciprocal held throughout. A
// Status is formed only for a failure.
inline Status RescaleRecordShort(RecordTable& table, int k, std::uint64_t r) {
  if (!RescaleValueShort(table.colA[k], kColumnOffset[0], r))
    return Fail(kErrIntRange, sites::kColumnSites[0].range);
  if (!RescaleValueShort(table.colB[k], kColumnOffset[1], r))
    return Fail(kErrIntRange, sites::kColumnSites[1].range);
  if (!RescaleValueShort(table.colC[k], kColumnOffset[2], r))
    return Fail(kErrIntRange, sites::kColumnSites[2].range);
  return kOk;
}

// Record k by the short way for a ratio of at least 1, whose in_range is
// set: no result can leave the 16-bit range, so none is tested.
// Why: R <= 2^56 (which in_range means, see PrepareClockRatio) gives
// q = floor(m R / 2^56) <= m, with m = |s|, s = v + c and 0 < c <= 32768.
//   s >= 0: the result q - c lies from -c to s - c = v;
//   s < 0:  the result -q - c lies from s - c = v to -c;
// both within -32768 to 32767, as v and -c are.
inline void RescaleRecordInRange(RecordTable& table, int k, std::uint64_t r) {
  table.colA[k] =
      static_cast<std::int16_t>(ShortValue(table.colA[k] + kColumnOffset[0], kColumnOffset[0], r));
  table.colB[k] =
      static_cast<std::int16_t>(ShortValue(table.colB[k] + kColumnOffset[1], kColumnOffset[1], r));
  table.colC[k] =
      static_cast<std::int16_t>(ShortValue(table.colC[k] + kColumnOffset[2], kColumnOffset[2], r));
}

// Record k by whichever way the ratio takes.
inline Status RescaleRecord(RecordTable& table, int k, const ClockRatio& ratio) {
  if (!ratio.short_way) return RescaleRecordStepwise(table, k, ratio);
  return RescaleRecordShort(table, k, ratio.column_reciprocal);
}

}  // namespace durvek

#endif
