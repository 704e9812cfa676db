#include "format/rescale.h"

#include "numeric/real6.h"
#include "numeric/shortcuts.h"
#include "numeric/wide.h"

namespace durvek {
namespace {

constexpr std::int32_t kHeaderPivot = 16384;

std::uint16_t ErrorOf(Real6Fault f) { return static_cast<std::uint16_t>(f); }

// Whatever a column holds, v + c lies from -32768 + 16384 to 32767 + 32768:
// its magnitude m has at most 16 bits.
constexpr int kColumnSumBits = 16;
static_assert(kInt16Min + kColumnOffset[2] > -(1 << kColumnSumBits));
static_assert(kInt16Max + kColumnOffset[0] < (1 << kColumnSumBits));

// The short way of the record values. The ratio is M * 2^-shift, with M
// its 40-bit significand (2^39 <= M < 2^40) and shift = 168 - e for its
// exponent byte e. For a whole m, Trunc(Div(FromInt(m), ratio)) is the
// integer part of m x, x = 2^shift / M: the division cuts its quotient to
// 40 bits, a multiple of a power of two no larger than 1 here, and the
// integer part of (the integer part of y 2^j) / 2^j is that of y. The
// reciprocal R = ceil(2^(shift + 56) / M) gives m R / 2^56 = m x + m e with
// 0 <= e < 2^-56, so m e < 2^16 2^-56 = 2^-40, below 1 / M. The fraction of
// m x is a multiple of 1 / M, at most 1 - 1 / M, so adding m e never
// reaches the next whole number: the integer parts are the same, with no
// correction step. R fits in 64 bits while 2^(shift + 56) / M < 2^64, which
// shift <= 46 ensures (ClockRatio from 2^-7 up: every clock from 0.04 MHz).
// A smaller ratio drives nearly every value out of the 16-bit range; its
// records take the plain steps.
constexpr int kReciprocalBits = 56;
constexpr int kLargestColumnShift = 46;
constexpr std::uint64_t kUnitReciprocal = std::uint64_t{1} << kReciprocalBits;
static_assert(kColumnSumBits + 39 + 1 <= kReciprocalBits);

// ceil(2^(shift + 56) / M) = floor((2^(shift + 56) - 1) / M) + 1. The
// dividend is all ones in its low shift + 56 bits (56 to 102); its high
// word, below 2^38, is below M.
std::uint64_t ReciprocalForColumns(std::uint64_t mant, int shift) {
  int bits = shift + kReciprocalBits;
  std::uint64_t high = bits > 64 ? (std::uint64_t{1} << (bits - 64)) - 1 : 0;
  std::uint64_t low = bits >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << bits) - 1;
  return Divide128(high, low, mant) + 1;
}

// One column value v with offset c by the plain steps: ((v + c) /
// ClockRatio) truncated, less c, each step checked at its own site.
Status RescaleValue(std::int16_t& v, std::int32_t c, const ClockRatio& ratio,
                    const sites::ColumnSites& at) {
  std::int32_t s = v + c;  // exact in 32 bits, also outside the domains
  Real6Result q = Div(FromInt(s), ratio.value);
  if (!q.ok()) return Fail(ErrorOf(q.fault()), at.division);
  TruncResult t = Trunc(q.value());
  if (!t.ok()) return Fail(ErrorOf(t.fault()), at.truncation);
  std::int64_t result = std::int64_t{t.value()} - c;
  if (!FitsInt16(result)) return Fail(kErrIntRange, at.range);
  v = static_cast<std::int16_t>(result);
  return kOk;
}

}  // namespace

ClockRatio PrepareClockRatio(Real6 value) {
  ClockRatio ratio{value, false, 0, false};
  // The reciprocal is there for the tests in either build; only the
  // shortcuts take it.
  Real6Parts p = Unpack(value);
  int shift = 168 - p.exp;
  if (value.is_zero() || p.negative || shift < 0 || shift > kLargestColumnShift) return ratio;
  ratio.column_reciprocal = ReciprocalForColumns(p.mant, shift);
  ratio.short_way = kShortcuts;
  // R = ceil(2^56 x) is at most 2^56 exactly when x <= 1, when the ratio is
  // at least 1.
  ratio.in_range = kShortcuts && ratio.column_reciprocal <= kUnitReciprocal;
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
