#include "files/rescale.h"

#include "files/sites.h"

namespace durvek {
namespace {

constexpr std::int32_t kHeaderPivot = 16384;

std::uint16_t ErrorOf(Real6Fault f) { return static_cast<std::uint16_t>(f); }

// One column value v with offset c: ((v + c) / ClockRatio) truncated, less c.
// at holds the places of the division, the truncation and the range test.
Status RescaleValue(std::int16_t& v, std::int32_t c, Real6 clock_ratio, const Real6Divisor& ratio,
                    const sites::ColumnSites& at) {
  std::int32_t s = v + c;  // exact in 32 bits, also outside the domains
  std::int32_t truncated;
  // The division and the truncation in one step, by the prepared ratio; the
  // plain steps where that does not apply, also to name the one that fails.
  if (!TruncatedQuotient(s, ratio, truncated)) {
    Real6Result q = Div(FromInt(s), clock_ratio);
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

Status RescaleColumnsStepwise(RecordTable& table, int k, Real6 clock_ratio,
                              const Real6Divisor& ratio) {
  Status st = RescaleValue(table.colA[k], kColumnOffset[0], clock_ratio, ratio,
                           sites::kColumnSites[0]);
  if (!st.ok()) return st;
  st = RescaleValue(table.colB[k], kColumnOffset[1], clock_ratio, ratio, sites::kColumnSites[1]);
  if (!st.ok()) return st;
  return RescaleValue(table.colC[k], kColumnOffset[2], clock_ratio, ratio, sites::kColumnSites[2]);
}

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
  if (!FitsInt16(result)) return Fail(kErrIntRange, sites::kHeaderRange);
  header_value = static_cast<std::int16_t>(result);
  return kOk;
}

}  // namespace durvek
