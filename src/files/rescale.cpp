#include "files/rescale.h"

namespace durvek {
namespace {

constexpr std::int32_t kHeaderPivot = 16384;

std::uint16_t ErrorOf(Real6Fault f) { return static_cast<std::uint16_t>(f); }

// Whatever a column holds, v + c lies from -32768 + 16384 to 32767 + 32768:
// its magnitude has at most 16 bits. So when the divisor is usable and its
// shift leaves 16 bits free in the word, every value of every record takes
// the short way.
constexpr int kColumnSumBits = 16;
static_assert(kInt16Min + kColumnOffset[2] > -(1 << kColumnSumBits));
static_assert(kInt16Max + kColumnOffset[0] < (1 << kColumnSumBits));

bool ShortWayForEveryColumn(const Real6Divisor& divisor) {
  return divisor.usable && divisor.shift + kColumnSumBits <= 64;
}

// One column value v with offset c: ((v + c) / ClockRatio) truncated, less
// c. The division and the truncation by the prepared divisor where that
// applies (always false with the shortcuts off), else by the plain steps,
// which also name the one that fails.
Status RescaleValue(std::int16_t& v, std::int32_t c, const ClockRatio& ratio,
                    const sites::ColumnSites& at) {
  std::int32_t s = v + c;  // exact in 32 bits, also outside the domains
  std::int32_t truncated;
  if (!TruncatedQuotient(s, ratio.divisor, truncated)) {
    Real6Result q = Div(FromInt(s), ratio.value);
    if (!q.ok()) return Fail(ErrorOf(q.fault()), at.division);
    TruncResult t = Trunc(q.value());
    if (!t.ok()) return Fail(ErrorOf(t.fault()), at.truncation);
    truncated = t.value();
  }
  std::int64_t result = std::int64_t{truncated} - c;
  if (!FitsInt16(result)) return Fail(kErrIntRange, at.range);
  v = static_cast<std::int16_t>(result);
  return kOk;
}

}  // namespace

ClockRatio PrepareClockRatio(Real6 value) {
  ClockRatio ratio{value, PrepareDivisor(value), false};
  ratio.short_way = kShortcuts && ShortWayForEveryColumn(ratio.divisor);
  return ratio;
}

Status RescaleRecordStepwise(RecordTable& table, int k, const ClockRatio& ratio) {
  Status st = RescaleValue(table.colA[k], kColumnOffset[0], ratio, sites::kColumnSites[0]);
  if (!st.ok()) return st;
  st = RescaleValue(table.colB[k], kColumnOffset[1], ratio, sites::kColumnSites[1]);
  if (!st.ok()) return st;
  return RescaleValue(table.colC[k], kColumnOffset[2], ratio, sites::kColumnSites[2]);
}

Real6Result HeaderGain(Real6 clock_ratio) {
  Real6Result p = Mul(kGainFactor, clock_ratio);
  if (!p.ok()) return p;
  return Sub(p.value(), kGainOffset);
}

Status RescaleHeader(const ClockRatio& ratio, std::int16_t& header_value) {
  Real6Result gain = HeaderGain(ratio.value);
  if (!gain.ok()) return Fail(ErrorOf(gain.fault()), sites::kHeaderGain);

  std::int32_t d = header_value - kHeaderPivot;
  Real6Result y = Mul(FromInt(d), gain.value());
  if (!y.ok()) return Fail(ErrorOf(y.fault()), sites::kHeaderProduct);
  TruncResult t = Trunc(y.value());
  if (!t.ok()) return Fail(ErrorOf(t.fault()), sites::kHeaderTrunc);
  std::int64_t result = std::int64_t{t.value()} + kHeaderPivot;
  if (!FitsInt16(result)) return Fail(kErrIntRange, sites::kHeaderRange);
  header_value = static_cast<std::int16_t>(result);
  return kOk;
}

}  // namespace durvek
