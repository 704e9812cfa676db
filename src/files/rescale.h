// Rescaling for the clock: the header value about 16384 by a gain that grows
// with the clock, and the first three record columns about their pivots
// -32768, -24576 and -16384 by the clock ratio. The fourth column is copied.
#ifndef DURVEK_FILES_RESCALE_H
#define DURVEK_FILES_RESCALE_H

#include <cstdint>

#include "files/records.h"
#include "numeric/real6.h"
#include "numeric/real6_divisor.h"
#include "files/sites.h"
#include "platform/status.h"

namespace durvek {

// HeaderGain = 2.364 * ClockRatio - 1.364.
Real6Result HeaderGain(Real6 clock_ratio);

// Replaces header_value by its rescaled value; the header step of the reader.
Status RescaleHeader(Real6 clock_ratio, std::int16_t& header_value);

// ---- The records ----------------------------------------------------------
//
// RescaleRecord is built into the writer's loop, which calls it for every
// record; the plain steps, which a usual run never takes, are out of line.

// The offsets of colA, colB and colC: their pivots negated.
inline constexpr std::int32_t kColumnOffset[3] = {32768, 24576, 16384};

// The ratio prepared for the divisions of the records. A run has one ratio,
// so it is prepared at the first record and kept in fixed storage. All
// zeros stands for a divisor prepared for zero, which is not usable; being
// constant it needs no guarded start-up, which would bring in the C++
// runtime library and its loading time.
inline const Real6Divisor& DivisorFor(Real6 clock_ratio) {
  constinit static Real6Divisor prepared{};
  if (prepared.word != ToWord(clock_ratio)) prepared = PrepareDivisor(clock_ratio);
  return prepared;
}

// The three columns of entry k by the plain steps (FromInt, Div, Trunc)
// where the short way does not apply, in column order: each one is stored
// before the next is taken, and the first failure ends it.
Status RescaleColumnsStepwise(RecordTable& table, int k, Real6 clock_ratio,
                              const Real6Divisor& ratio);

// Whatever a column holds, v + c lies from -32768 + 16384 to 32767 + 32768:
// its magnitude has at most 16 bits. So when the ratio is usable and its
// shift leaves 16 bits free in the word, TruncatedQuotient takes the short
// way for every value of every record, which is known then once per record
// rather than tested per value; neither the division nor the truncation
// can fail, and only the range test is left.
inline constexpr int kColumnSumBits = 16;
static_assert(std::int32_t{-32768} + kColumnOffset[2] > -(1 << kColumnSumBits));
static_assert(std::int32_t{32767} + kColumnOffset[0] < (1 << kColumnSumBits));

inline bool ShortWayForEveryColumn(const Real6Divisor& ratio) {
  return ratio.usable && ratio.shift + kColumnSumBits <= 64;
}

// One column value by the short way: true with v replaced, or false with v
// as it was when the result leaves the 16-bit range. The caller knows which
// column failed and names its range test.
inline bool RescaleValueShort(std::int16_t& v, std::int32_t c, const Real6Divisor& ratio) {
  std::int64_t result = std::int64_t{ShortTruncatedQuotient(v + c, ratio)} - c;
  if (!FitsInt16(result)) return false;
  v = static_cast<std::int16_t>(result);
  return true;
}

// Replaces colA, colB and colC of entry k by their rescaled values, each
// ((v + c) / ClockRatio) truncated, less c, in column order; the first
// failure ends it.
inline Status RescaleRecord(RecordTable& table, int k, Real6 clock_ratio) {
  const Real6Divisor& ratio = DivisorFor(clock_ratio);
  if (!ShortWayForEveryColumn(ratio)) return RescaleColumnsStepwise(table, k, clock_ratio, ratio);
  // The same order as the steps: each value stored before the next is taken.
  // A Status is formed only for a failure.
  if (!RescaleValueShort(table.colA[k], kColumnOffset[0], ratio))
    return Fail(kErrIntRange, sites::kColumnSites[0].range);
  if (!RescaleValueShort(table.colB[k], kColumnOffset[1], ratio))
    return Fail(kErrIntRange, sites::kColumnSites[1].range);
  if (!RescaleValueShort(table.colC[k], kColumnOffset[2], ratio))
    return Fail(kErrIntRange, sites::kColumnSites[2].range);
  return kOk;
}

}  // namespace durvek

#endif
