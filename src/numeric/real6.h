// Six-byte real numbers: an exponent byte biased by 129 (0 means zero), then a
// 39-bit fraction below an implicit leading 1, the sign in the top bit of the
// last byte. Every operation keeps the bits that fit and drops the rest; no
// operation rounds. The arithmetic is done on whole numbers only, never on the
// machine's floating point, so that every result is exact to the bit.
#ifndef DURVEK_NUMERIC_REAL6_H
#define DURVEK_NUMERIC_REAL6_H

#include <cstdint>
#include <cstdlib>

namespace durvek {

struct Real6 {
  std::uint8_t b[6];

  constexpr bool is_zero() const { return b[0] == 0; }
  constexpr bool is_negative() const { return b[0] != 0 && (b[5] & 0x80) != 0; }
  friend constexpr bool operator==(const Real6&, const Real6&) = default;
};

// Why an operation yielded no value. The error number is the one the tool
// reports when a failure of that kind stops the run.
enum class Real6Fault : std::uint8_t {
  None = 0,
  DivisionByZero = 200,
  Overflow = 205,
  OutOfRange = 207,
};

// The outcome of an operation that can fail. A failed outcome holds no
// value: value() on it ends the process, so a caller cannot go on with a
// made-up number by accident. The test of ok() that the caller makes anyway
// is the only cost; the compiler folds the second one inside value().
template <typename T>
class [[nodiscard]] Checked {
 public:
  static constexpr Checked Of(T v) { return Checked(v, Real6Fault::None); }
  static constexpr Checked Failed(Real6Fault f) { return Checked(T{}, f); }

  constexpr bool ok() const { return fault_ == Real6Fault::None; }
  constexpr Real6Fault fault() const { return fault_; }
  constexpr T value() const {
    if (!ok()) std::abort();
    return value_;
  }

 private:
  constexpr Checked(T v, Real6Fault f) : value_(v), fault_(f) {}
  T value_;
  Real6Fault fault_;
};

using Real6Result = Checked<Real6>;
using TruncResult = Checked<std::int32_t>;

// The constants of the tool, each the largest Real6 not above its decimal.
inline constexpr Real6 kReal6Zero{{0x00, 0x00, 0x00, 0x00, 0x00, 0x00}};
inline constexpr Real6 kReal6One{{0x81, 0x00, 0x00, 0x00, 0x00, 0x00}};
inline constexpr Real6 ClockLimit{{0x86, 0x33, 0x33, 0x33, 0x33, 0x0F}};      // 35.8
inline constexpr Real6 ReferenceClock{{0x83, 0x3D, 0x0A, 0xD7, 0xA3, 0x18}};  // 4.77
inline constexpr Real6 kGainFactor{{0x82, 0xEF, 0xA7, 0xC6, 0x4B, 0x17}};     // 2.364
inline constexpr Real6 kGainOffset{{0x81, 0xDF, 0x4F, 0x8D, 0x97, 0x2E}};     // 1.364

// T(j): the Real6 nearest to 10^(4j), j = 0..9, used by the text conversion.
inline constexpr Real6 kPowerTable[10] = {
    {{0x81, 0x00, 0x00, 0x00, 0x00, 0x00}},  // 10^0
    {{0x8E, 0x00, 0x00, 0x00, 0x40, 0x1C}},  // 10^4
    {{0x9B, 0x00, 0x00, 0x20, 0xBC, 0x3E}},  // 10^8
    {{0xA8, 0x00, 0x10, 0xA5, 0xD4, 0x68}},  // 10^12
    {{0xB6, 0x04, 0xBF, 0xC9, 0x1B, 0x0E}},  // 10^16
    {{0xC3, 0xAC, 0xC5, 0xEB, 0x78, 0x2D}},  // 10^20
    {{0xD0, 0xCD, 0xCE, 0x1B, 0xC2, 0x53}},  // 10^24
    {{0xDE, 0xF9, 0x78, 0x39, 0x3F, 0x01}},  // 10^28
    {{0xEB, 0x2B, 0xA8, 0xAD, 0xC5, 0x1D}},  // 10^32
    {{0xF8, 0xC9, 0x7B, 0xCE, 0x97, 0x40}},  // 10^36
};

// ---- The unpacked working form -------------------------------------------

// Exponent byte, sign and 40-bit significand M = 2^39 + fraction. The value
// is (-1)^negative * M * 2^(exp - 168); exp == 0 stands for zero.
struct Real6Parts {
  int exp;
  bool negative;
  std::uint64_t mant;
};

inline constexpr std::uint64_t kHiddenBit = std::uint64_t{1} << 39;
inline constexpr std::uint64_t kMantLimit = std::uint64_t{1} << 40;

constexpr Real6Parts Unpack(Real6 r) {
  std::uint64_t fraction = std::uint64_t{r.b[1]} | std::uint64_t{r.b[2]} << 8 |
                           std::uint64_t{r.b[3]} << 16 | std::uint64_t{r.b[4]} << 24 |
                           std::uint64_t{r.b[5] & 0x7Fu} << 32;
  return {r.b[0], (r.b[5] & 0x80) != 0, kHiddenBit | fraction};
}

// exp must be 1..255 and mant within 2^39..2^40-1.
constexpr Real6 Pack(int exp, bool negative, std::uint64_t mant) {
  return Real6{{static_cast<std::uint8_t>(exp), static_cast<std::uint8_t>(mant),
                static_cast<std::uint8_t>(mant >> 8), static_cast<std::uint8_t>(mant >> 16),
                static_cast<std::uint8_t>(mant >> 24),
                static_cast<std::uint8_t>(((mant >> 32) & 0x7F) | (negative ? 0x80 : 0))}};
}

// ---- Operations -----------------------------------------------------------

Real6Result Add(Real6 a, Real6 b);
Real6Result Sub(Real6 a, Real6 b);
Real6Result Mul(Real6 a, Real6 b);
Real6Result Div(Real6 a, Real6 b);
Real6 Negate(Real6 a);

enum class Order : std::int8_t { Less = -1, Equal = 0, Greater = 1 };
Order Compare(Real6 a, Real6 b);

Real6 FromInt(std::int32_t v);
TruncResult Trunc(Real6 a);

// Steps of the text conversion, exposed for its tests.
Real6Result MulTen(Real6 a);
Real6 PowerOfTen(int k);  // k = 0..38
Real6Result ScaleByPowerOfTen(Real6 a, int n);

// Text to Real6. A rejected text gives zero with accepted == false and the
// position (from 1) at which the reading stopped, or length + 1 when it
// stopped after the last character.
struct TextConversion {
  Real6 value;
  bool accepted;
  int position;
};
TextConversion TextToReal6(const char* text, std::size_t length);

}  // namespace durvek

#endif
