// The bodies of the Real6 operations that are built into their callers, and
// of the working form. Included at the end of real6.h, which declares each
// of them with its contract; include that one.
//
// Built into their callers because a call passes a Real6 through memory
// (Real6Mul, Real6Div, Real6FromInt and Real6Trunc in bench/micro.cpp).
#ifndef DURVEK_NUMERIC_REAL6_INLINE_H
#define DURVEK_NUMERIC_REAL6_INLINE_H

#include <algorithm>
#include <bit>
#include <cstdint>

#include "numeric/shortcuts.h"
#include "numeric/wide.h"

namespace durvek {

// ---- The working form -----------------------------------------------------

constexpr Real6Parts Unpack(Real6 r) {
  std::uint64_t w = ToWord(r);
  return {static_cast<int>(w & 0xFF), (w >> 47) != 0, kHiddenBit | ((w >> 8) & kFractionMask)};
}

// M's leading 1, shifted to the fraction's place in the word, lands on bit
// 47, the sign's place: it is replaced by the sign.
constexpr std::uint64_t PackWord(std::uint64_t exp, std::uint64_t sign, std::uint64_t mant) {
  return ((mant << 8) ^ kSignBit ^ sign) | exp;
}

constexpr Real6 Pack(int exp, bool negative, std::uint64_t mant) {
  return FromWord(PackWord(static_cast<std::uint64_t>(exp), std::uint64_t{negative} << 47, mant));
}

// ---- Operations -----------------------------------------------------------

inline Real6Result Add(Real6 a, Real6 b) { return AddWords(ToWord(a), ToWord(b)); }

// A zero b is never looked at beyond its exponent byte, so its sign bit may
// be inverted too.
inline Real6Result Sub(Real6 a, Real6 b) { return AddWords(ToWord(a), ToWord(b) ^ kSignBit); }

inline Real6Result Mul(Real6 a, Real6 b) {
  std::uint64_t wa = ToWord(a);
  std::uint64_t wb = ToWord(b);
  if constexpr (!kShortcuts) return MulStepwise(wa, wb);

  // The shortcut: every product whose exponent cannot leave the range, in
  // words. An exponent sum t from 130 to 383 gives an exponent byte of at
  // least t - 129 >= 1 and at most 255. The rest (a zero operand, whose
  // exponent byte makes the product of the two 0, and t outside; t - 130
  // wraps for t below 130) takes the steps; a run's products never do.
  std::uint64_t ea = wa & 0xFF;
  std::uint64_t eb = wb & 0xFF;
  std::uint64_t t = ea + eb;
  if (ea * eb == 0 || t - 130 >= 384 - 130) return MulStepwise(wa, wb);

  // M(a) * 2^24 and M(b) * 2^8: each word with its sign bit made the leading
  // 1 and its exponent byte cleared. The high word of their 128-bit product
  // is the integer part of P / 2^32 for P = M(a) * M(b), from 2^78 to below
  // 2^80: 47 or 48 bits.
  constexpr std::uint64_t kFraction = kFractionMask << 8;
  std::uint64_t ma = ((wa & kFraction) | kSignBit) << 16;
  std::uint64_t mb = (wb & kFraction) | kSignBit;
  std::uint64_t high = HighWord(WideMul(ma, mb));

  // Its top 40 bits are the significand: P / 2^40 when P >= 2^79 (bit 47 of
  // high set), else P / 2^39. Chosen without a branch, as the two cases come
  // in no order a predictor could learn.
  std::uint64_t wide = high >> 47;
  std::uint64_t mant = high >> (7 + wide);
  std::uint64_t exp = t - 129 + wide;
  return Real6Result::OfWord(PackWord(exp, (wa ^ wb) & kSignBit, mant));
}

inline Real6Result Div(Real6 a, Real6 b) {
  std::uint64_t wa = ToWord(a);
  std::uint64_t wb = ToWord(b);
  if constexpr (!kShortcuts) return DivStepwise(wa, wb);

  // The shortcut: every quotient whose exponent cannot leave the range, in
  // words. An exponent difference t = ea - eb from -127 to 126 gives an
  // exponent byte from 1 to 255. The rest (a zero operand, and t outside;
  // ea + 127 - eb wraps for t below -127) takes the steps; a run's
  // quotients never do.
  std::uint64_t ea = wa & 0xFF;
  std::uint64_t eb = wb & 0xFF;
  if (ea * eb == 0 || ea + 127 - eb >= 254) return DivStepwise(wa, wb);

  // M(a) and M(b): the word less its exponent byte holds the fraction in
  // bits 0-38 and the sign in bit 39, where the leading 1 goes instead. The
  // 40-bit quotient of M(a) * 2^39 when M(a) >= M(b), else of M(a) * 2^40,
  // chosen without a branch.
  std::uint64_t ma = (wa >> 8) | kHiddenBit;
  std::uint64_t mb = (wb >> 8) | kHiddenBit;
  std::uint64_t not_less = ma >= mb ? 1 : 0;
  std::uint64_t mant = QuotientShifted(ma, 40 - static_cast<int>(not_less), mb);
  std::uint64_t exp = ea + 128 + not_less - eb;
  return Real6Result::OfWord(PackWord(exp, (wa ^ wb) & kSignBit, mant));
}

inline Real6 FromInt(std::int32_t v) {
  if constexpr (!kShortcuts) return FromIntStepwise(v);

  // The shortcut: FromIntStepwise without a branch. The magnitude 1..2^31,
  // in 64 bits so that -2^31 is no special case: with s all ones for a
  // negative v and 0 otherwise, (v ^ s) - s is -v or v.
  auto wide_v = static_cast<std::uint64_t>(std::int64_t{v});
  std::uint64_t s = std::uint64_t{0} - (wide_v >> 63);
  std::uint64_t mag = (wide_v ^ s) - s;
  // Its highest set bit moved to bit 47, where M's leading 1 would stand in
  // the word, and cleared there; then the sign in bit 47 and the exponent
  // byte, 128 plus the number of bits, in bits 0-7. Zero is counted as 1,
  // so that the count needs no test, and becomes six zero bytes at the end.
  int bits = std::bit_width(mag | 1);
  std::uint64_t word = ((mag << (48 - bits)) & (kSignBit - 1)) | (s & kSignBit) |
                       static_cast<std::uint64_t>(128 + bits);
  return FromWord(v == 0 ? 0 : word);
}

inline TruncResult Trunc(Real6 a) {
  if constexpr (!kShortcuts) return TruncStepwise(a);

  // The shortcut: TruncStepwise without a branch on the size, as values just
  // above and below 1 are common.
  std::uint64_t w = ToWord(a);
  std::uint64_t e = w & 0xFF;
  if (e > 159) return TruncResult::Failed(Real6Fault::OutOfRange);
  // The word shifted left by 15 holds the fraction in bits 23-61 and the
  // sign in bit 62, where the leading 1 goes instead: M * 2^23, with the
  // exponent byte below bit 23. Shifted right by 191 - e, that is the
  // integer part of M / 2^(168 - e), and a shift of 32 or more drops the
  // exponent byte. For e <= 128 (below 1, zero included) the shift is 63 or
  // more: capped at 63, it leaves nothing of a number below 2^63.
  std::uint64_t m = (w << 15) | (std::uint64_t{1} << 62);
  std::uint64_t mag = m >> std::min<std::uint64_t>(191 - e, 63);
  // The sign without a branch, as in FromInt.
  std::uint64_t s = std::uint64_t{0} - (w >> 47);
  return TruncResult::Of(static_cast<std::int32_t>(static_cast<std::uint32_t>((mag ^ s) - s)));
}

}  // namespace durvek

#endif
