// A 128-bit unsigned whole number for the exact arithmetic of the tests and
// of the reference model, on every processor (32-bit ones have no 128-bit
// integer). Each operation takes the plainest way: sums with their carry,
// products by shifting and adding, quotients bit by bit. It shares nothing
// with the tool's own wide arithmetic, so that either can be held to it.
// Arithmetic wraps modulo 2^128, as an unsigned integer does.
#ifndef DURVEK_TESTS_SUPPORT_WIDE_NUMBER_H
#define DURVEK_TESTS_SUPPORT_WIDE_NUMBER_H

#include <bit>
#include <compare>
#include <cstdint>
#include <ostream>

namespace durvek::testing {

class WideNumber {
 public:
  constexpr WideNumber(std::uint64_t low = 0) : high_(0), low_(low) {}  // NOLINT: a widening
  constexpr WideNumber(std::uint64_t high, std::uint64_t low) : high_(high), low_(low) {}

  constexpr std::uint64_t high() const { return high_; }
  constexpr std::uint64_t low() const { return low_; }
  constexpr explicit operator std::uint64_t() const { return low_; }

  constexpr int BitLength() const {
    return high_ != 0 ? 64 + std::bit_width(high_) : std::bit_width(low_);
  }
  constexpr bool Bit(int i) const { return ((i >= 64 ? high_ >> (i - 64) : low_ >> i) & 1) != 0; }

  friend constexpr bool operator==(const WideNumber&, const WideNumber&) = default;
  friend constexpr std::strong_ordering operator<=>(const WideNumber& a, const WideNumber& b) {
    if (a.high_ != b.high_) return a.high_ <=> b.high_;
    return a.low_ <=> b.low_;
  }

  friend constexpr WideNumber operator+(WideNumber a, WideNumber b) {
    std::uint64_t low = a.low_ + b.low_;
    std::uint64_t carry = low < a.low_ ? 1 : 0;
    return {a.high_ + b.high_ + carry, low};
  }
  friend constexpr WideNumber operator-(WideNumber a, WideNumber b) {
    std::uint64_t borrow = a.low_ < b.low_ ? 1 : 0;
    return {a.high_ - b.high_ - borrow, a.low_ - b.low_};
  }
  friend constexpr WideNumber operator<<(WideNumber a, int n) {
    if (n == 0) return a;
    if (n >= 128) return {};
    if (n >= 64) return {a.low_ << (n - 64), 0};
    return {a.high_ << n | a.low_ >> (64 - n), a.low_ << n};
  }
  friend constexpr WideNumber operator>>(WideNumber a, int n) {
    if (n == 0) return a;
    if (n >= 128) return {};
    if (n >= 64) return {0, a.high_ >> (n - 64)};
    return {a.high_ >> n, a.low_ >> n | a.high_ << (64 - n)};
  }
  // a * 2^i summed over the set bits i of b.
  friend constexpr WideNumber operator*(WideNumber a, WideNumber b) {
    WideNumber product;
    for (int i = 0; i < b.BitLength(); ++i)
      if (b.Bit(i)) product = product + (a << i);
    return product;
  }
  // Long division one bit at a time, from the top bit of a down; b > 0.
  static constexpr void Divide(WideNumber a, WideNumber b, WideNumber& quotient,
                               WideNumber& remainder) {
    quotient = 0;
    remainder = 0;
    for (int i = a.BitLength() - 1; i >= 0; --i) {
      remainder = remainder << 1 | WideNumber(a.Bit(i) ? 1 : 0);
      quotient = quotient << 1;
      if (remainder >= b) {
        remainder = remainder - b;
        quotient = quotient | WideNumber(1);
      }
    }
  }
  friend constexpr WideNumber operator/(WideNumber a, WideNumber b) {
    WideNumber q, r;
    Divide(a, b, q, r);
    return q;
  }
  friend constexpr WideNumber operator%(WideNumber a, WideNumber b) {
    WideNumber q, r;
    Divide(a, b, q, r);
    return r;
  }
  friend constexpr WideNumber operator|(WideNumber a, WideNumber b) {
    return {a.high_ | b.high_, a.low_ | b.low_};
  }

  constexpr WideNumber& operator+=(WideNumber b) { return *this = *this + b; }
  constexpr WideNumber& operator-=(WideNumber b) { return *this = *this - b; }
  constexpr WideNumber& operator*=(WideNumber b) { return *this = *this * b; }
  constexpr WideNumber& operator<<=(int n) { return *this = *this << n; }
  constexpr WideNumber& operator>>=(int n) { return *this = *this >> n; }

  // In hexadecimal, for the messages of failed checks.
  friend std::ostream& operator<<(std::ostream& out, const WideNumber& n) {
    static const char kDigits[] = "0123456789abcdef";
    char text[35] = "0x";
    int k = 2;
    bool leading = true;
    for (int i = 124; i >= 0; i -= 4) {
      int digit = static_cast<int>(static_cast<std::uint64_t>(n >> i) & 15);
      if (digit == 0 && leading && i > 0) continue;
      leading = false;
      text[k++] = kDigits[digit];
    }
    text[k] = '\0';
    return out << text;
  }

 private:
  std::uint64_t high_;
  std::uint64_t low_;
};

}  // namespace durvek::testing

#endif
