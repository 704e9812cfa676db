// The division of the rescaling against two computations apart from it: the
// input is a 32-bit integer n (four bytes, lowest first) and a divisor d (six
// bytes), then optionally a dividend a (six bytes). The record columns'
// quotient by the clock ratio's column reciprocal, for the low 16 bits of n,
// is the plain Trunc(Div(FromInt(n), d)) wherever d can be such a ratio; the
// plain division of a by d gives the model's bytes or the model's error.
// A further 24 bytes are three 64-bit words for the wide steps themselves:
// the portable product and long division against this build's own.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "format/clock_ratio.h"
#include "model/model.h"
#include "numeric/real6.h"
#include "numeric/wide.h"

namespace {

durvek::Real6 TakeReal(const std::uint8_t* p) {
  durvek::Real6 r;
  std::memcpy(r.b, p, 6);
  return r;
}

durvek::model::Real ModelOf(durvek::Real6 r) {
  std::array<std::uint8_t, 6> b;
  std::memcpy(b.data(), r.b, 6);
  return durvek::model::FromBytes(b);
}

// The tool's bytes for a value: zero is one form only.
bool SameValue(durvek::Real6 r, const durvek::model::Real& m) {
  std::array<std::uint8_t, 6> want = durvek::model::ToBytes(m);
  if (m.IsZero()) return r.is_zero();
  return std::memcmp(want.data(), r.b, 6) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 10) return 0;
  std::uint32_t raw = 0;
  for (int i = 3; i >= 0; --i) raw = raw << 8 | data[i];
  durvek::Real6 d = TakeReal(data + 4);

  // The column reciprocal of d taken as a clock ratio, for a column sum's
  // magnitude m below 2^16, against the plain steps.
  durvek::ClockRatio ratio = durvek::PrepareClockRatio(d);
  if (ratio.column_reciprocal != 0) {
    std::uint32_t m = raw & 0xFFFF;
    auto quick16 = static_cast<std::int64_t>(
        durvek::ShiftedDown(durvek::WideMul(m, ratio.column_reciprocal), 56));
    durvek::Real6Result q = durvek::Div(durvek::FromInt(static_cast<std::int32_t>(m)), d);
    if (!q.ok()) std::abort();
    durvek::TruncResult t = durvek::Trunc(q.value());
    if (!t.ok() || t.value() != quick16) std::abort();
  }

  // The plain division of two arbitrary reals against the model.
  if (size >= 16) {
    durvek::Real6 a = TakeReal(data + 10);
    durvek::Real6Result got = durvek::Div(a, d);
    durvek::model::RealOr want = durvek::model::Div(ModelOf(a), ModelOf(d));
    if (got.ok() != (want.error == 0)) std::abort();
    if (!got.ok() && static_cast<int>(got.fault()) != want.error) std::abort();
    if (got.ok() && !SameValue(got.value(), want.value)) std::abort();
  }

  // The portable wide steps against the forms this build takes, for any
  // words: the product, and the quotient for any divisor and a high word
  // below it.
  if (size >= 40) {
    std::uint64_t w[3];
    std::memcpy(w, data + 16, sizeof w);
    durvek::WideWords p = durvek::portable::WideMul(w[0], w[1]);
    durvek::WideWords native = durvek::WordsOf(durvek::WideMul(w[0], w[1]));
    if (p.high != native.high || p.low != native.low) std::abort();
    std::uint64_t divisor = w[2] | 1;
    std::uint64_t high = w[0] % divisor;
    if (durvek::portable::Divide128(high, w[1], divisor) != durvek::Divide128(high, w[1], divisor)) {
      std::abort();
    }
  }
  return 0;
}
