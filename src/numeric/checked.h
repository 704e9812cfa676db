// The outcome of an operation that can fail: a value, or the fault that left
// it without one.
#ifndef DURVEK_NUMERIC_CHECKED_H
#define DURVEK_NUMERIC_CHECKED_H

#include <cstdint>
#include <cstdlib>

#include "numeric/real6_type.h"
#include "status/error_numbers.h"

namespace durvek {

// Why an operation yielded no value. The error number is the one the tool
// reports when a failure of that kind stops the run.
enum class Real6Fault : std::uint8_t {
  None = 0,
  DivisionByZero = kErrDivisionByZero,
  Overflow = kErrOverflow,
  OutOfRange = kErrOutOfRange,
};

// A failed outcome holds no value: value() on it ends the process, so that a
// caller cannot go on with a made-up number by accident. The compiler folds
// the test inside value() into the caller's own test of ok().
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

// A Real6 outcome in one 64-bit word, so that it is returned in a register:
// the six bytes (ToWord) in bits 0-47, the fault in bits 48-55.
template <>
class [[nodiscard]] Checked<Real6> {
 public:
  static constexpr Checked Of(Real6 v) { return Checked(ToWord(v)); }
  // The value given as its word, which must lie below 2^48.
  static constexpr Checked OfWord(std::uint64_t w) { return Checked(w); }
  static constexpr Checked Failed(Real6Fault f) {
    return Checked(std::uint64_t{static_cast<std::uint8_t>(f)} << 48);
  }

  constexpr bool ok() const { return (word_ >> 48) == 0; }
  constexpr Real6Fault fault() const { return static_cast<Real6Fault>(word_ >> 48); }
  constexpr Real6 value() const {
    if (!ok()) std::abort();
    return FromWord(word_);
  }

 private:
  explicit constexpr Checked(std::uint64_t word) : word_(word) {}
  std::uint64_t word_;
};

// A truncated whole number in one 64-bit word the same way: its 32 bits in
// bits 0-31, the fault in bits 32-39.
template <>
class [[nodiscard]] Checked<std::int32_t> {
 public:
  static constexpr Checked Of(std::int32_t v) { return Checked(static_cast<std::uint32_t>(v)); }
  static constexpr Checked Failed(Real6Fault f) {
    return Checked(std::uint64_t{static_cast<std::uint8_t>(f)} << 32);
  }

  constexpr bool ok() const { return (word_ >> 32) == 0; }
  constexpr Real6Fault fault() const { return static_cast<Real6Fault>(word_ >> 32); }
  constexpr std::int32_t value() const {
    if (!ok()) std::abort();
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(word_));
  }

 private:
  explicit constexpr Checked(std::uint64_t word) : word_(word) {}
  std::uint64_t word_;
};

using Real6Result = Checked<Real6>;
using TruncResult = Checked<std::int32_t>;

}  // namespace durvek

#endif
