// The Real6 type: six bytes, and the 48-bit word they form, on which the
// operations work.
#ifndef DURVEK_NUMERIC_REAL6_TYPE_H
#define DURVEK_NUMERIC_REAL6_TYPE_H

#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace durvek {

// Byte 0 is the exponent byte e, biased by 129; e == 0 means zero, whatever
// the other bytes hold. Bytes 1-5 hold the 39-bit fraction, lowest byte
// first, and the sign in bit 7 of byte 5. With M = 2^39 + fraction, the
// significand, the value is (-1)^sign * M * 2^(e - 168).
struct Real6 {
  std::uint8_t b[6];

  constexpr bool is_zero() const { return b[0] == 0; }
  constexpr bool is_negative() const { return b[0] != 0 && (b[5] & 0x80) != 0; }
  friend constexpr bool operator==(const Real6&, const Real6&) = default;
};

// The six bytes as one whole number, byte 0 lowest: the exponent byte in
// bits 0-7, the fraction in bits 8-46, the sign in bit 47.
constexpr std::uint64_t ToWord(Real6 r) {
  if (!std::is_constant_evaluated() && std::endian::native == std::endian::little) {
    // Loaded in the two widths a copy of the six bytes stores, so that the
    // word stays in a register (Real6Mul and Real6Div in bench/micro.cpp).
    std::uint32_t low;
    std::uint16_t high;
    std::memcpy(&low, r.b, 4);
    std::memcpy(&high, r.b + 4, 2);
    return std::uint64_t{low} | std::uint64_t{high} << 32;
  }
  std::uint64_t w = 0;
  for (int i = 5; i >= 0; --i) w = w << 8 | r.b[i];
  return w;
}

// The Real6 of a word below 2^48.
constexpr Real6 FromWord(std::uint64_t w) {
  Real6 r{};
  if (!std::is_constant_evaluated() && std::endian::native == std::endian::little) {
    auto low = static_cast<std::uint32_t>(w);
    auto high = static_cast<std::uint16_t>(w >> 32);
    std::memcpy(r.b, &low, 4);
    std::memcpy(r.b + 4, &high, 2);
    return r;
  }
  for (int i = 0; i < 6; ++i) r.b[i] = static_cast<std::uint8_t>(w >> (8 * i));
  return r;
}

}  // namespace durvek

#endif
