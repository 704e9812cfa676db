#include "files/rescale.h"

#include "platform/sites.h"

namespace durvek {
namespace {

constexpr std::int32_t kHeaderPivot = 16384;
// The offsets of colA, colB and colC: their pivots negated.
constexpr std::int32_t kColumnOffset[3] = {32768, 24576, 16384};

std::uint16_t ErrorOf(Real6Fault f) { return static_cast<std::uint16_t>(f); }

// The ratio prepared for the divisions of the records. A run has one ratio,
// so it is prepared at the first record and kept in fixed storage. All
// zeros stands for a divisor prepared for zero, which is not usable; being
// constant it needs no guarded start-up, which would bring in the C++
// runtime library and its loading time.
const Real6Divisor& DivisorFor(Real6 clock_ratio) {
  constinit static Real6Divisor prepared{};
  if (prepared.word != ToWord(clock_ratio)) prepared = PrepareDivisor(clock_ratio);
  return prepared;
}

// One column value v with offset c: ((v + c) / ClockRatio) truncated, less c.
// at holds the places of the division, the truncation and the range test.
Status RescaleValue(std::int16_t& v, std::int32_t c, Real6 clock_ratio, const Real6Divisor& ratio,
                    const Site (&at)[3]) {
  std::int32_t s = v + c;  // exact in 32 bits, also outside the domains
  std::int32_t truncated;
  // The division and the truncation in one step, by the prepared ratio; the
  // plain steps where that does not apply, also to name the one that fails.
  if (!TruncatedQuotient(s, ratio, truncated)) {
    Real6Result q = Div(FromInt(s), clock_ratio);
    if (!q.ok()) return Fail(ErrorOf(q.fault()), at[0]);
    TruncResult t = Trunc(q.value());
    if (!t.ok()) return Fail(ErrorOf(t.fault()), at[1]);
    truncated = t.value();
  }
  std::int64_t result = std::int64_t{truncated} - c;
  if (result < -32768 || result > 32767) return Fail(201, at[2]);
  v = static_cast<std::int16_t>(result);
  return kOk;
}

// The three columns of entry k, each value by RescaleValue, in column order:
// each one is stored before the next is taken, and the first failure ends it.
// Out of line: a usual run never comes here, and RescaleRecord then keeps
// none of what these steps hold across their calls.
[[gnu::noinline]] Status RescaleColumnsStepwise(RecordTable& table, int k, Real6 clock_ratio,
                                                const Real6Divisor& ratio) {
  Status st = RescaleValue(table.colA[k], kColumnOffset[0], clock_ratio, ratio,
                           sites::kColumnSites[0]);
  if (!st.ok()) return st;
  st = RescaleValue(table.colB[k], kColumnOffset[1], clock_ratio, ratio, sites::kColumnSites[1]);
  if (!st.ok()) return st;
  return RescaleValue(table.colC[k], kColumnOffset[2], clock_ratio, ratio, sites::kColumnSites[2]);
}

// Whatever a column holds, v + c lies from -32768 + 16384 to 32767 + 32768:
// its magnitude has at most 16 bits. So when the ratio is usable and its
// shift leaves 16 bits free in the word, TruncatedQuotient takes the short
// way for every value of every record, which is known then once per record
// rather than tested per value; neither the division nor the truncation
// can fail, and only the range test is left.
constexpr int kColumnSumBits = 16;
static_assert(std::int32_t{-32768} + kColumnOffset[2] > -(1 << kColumnSumBits));
static_assert(std::int32_t{32767} + kColumnOffset[0] < (1 << kColumnSumBits));

bool ShortWayForEveryColumn(const Real6Divisor& ratio) {
  return ratio.usable && ratio.shift + kColumnSumBits <= 64;
}

// One column value by the short way: true with v replaced, or false with v
// as it was when the result leaves the 16-bit range. The caller knows which
// column failed and names its range test.
bool RescaleValueShort(std::int16_t& v, std::int32_t c, const Real6Divisor& ratio) {
  std::int64_t result = std::int64_t{ShortTruncatedQuotient(v + c, ratio)} - c;
  if (result < -32768 || result > 32767) return false;
  v = static_cast<std::int16_t>(result);
  return true;
}

}  // namespace

Real6Result HeaderGain(Real6 clock_ratio) {
  Real6Result p = Mul(kGainFactor, clock_ratio);
  if (!p.ok()) return p;
  return Sub(p.value(), kGainOffset);
}

Status RescaleHeader(Real6 clock_ratio, std::int16_t& header_value) {
  Real6Result gain = HeaderGain(clock_ratio);
  if (!gain.ok()) return Fail(ErrorOf(gain.fault()), sites::kHeaderGain);

  std::int32_t d = header_value - kHeaderPivot;
  Real6Result y = Mul(FromInt(d), gain.value());
  if (!y.ok()) return Fail(ErrorOf(y.fault()), sites::kHeaderProduct);
  TruncResult t = Trunc(y.value());
  if (!t.ok()) return Fail(ErrorOf(t.fault()), sites::kHeaderTrunc);
  std::int64_t result = std::int64_t{t.value()} + kHeaderPivot;
  if (result < -32768 || result > 32767) return Fail(201, sites::kHeaderRange);
  header_value = static_cast<std::int16_t>(result);
  return kOk;
}

Status RescaleRecord(RecordTable& table, int k, Real6 clock_ratio) {
  const Real6Divisor& ratio = DivisorFor(clock_ratio);
  if (!ShortWayForEveryColumn(ratio)) return RescaleColumnsStepwise(table, k, clock_ratio, ratio);
  // The same order as the steps: each value stored before the next is taken.
  // A Status is formed only for a failure.
  if (!RescaleValueShort(table.colA[k], kColumnOffset[0], ratio))
    return Fail(201, sites::kColumnSites[0][2]);
  if (!RescaleValueShort(table.colB[k], kColumnOffset[1], ratio))
    return Fail(201, sites::kColumnSites[1][2]);
  if (!RescaleValueShort(table.colC[k], kColumnOffset[2], ratio))
    return Fail(201, sites::kColumnSites[2][2]);
  return kOk;
}

}  // namespace durvek
