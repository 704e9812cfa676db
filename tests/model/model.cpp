// The reference model of the conversion. It is deliberately plain and slow:
// products and quotients are formed exactly in 128-bit whole numbers (the
// tests' own, support/wide_number.h) and only then cut to 40 bits, every
// line is cut from the whole file by a small state machine, and the run
// works on an in-memory picture of the directory.
#include "model/model.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "format/sites.h"
#include "conversion/sites.h"
#include "support/wide_number.h"

namespace durvek::model {
namespace {

using Wide = durvek::testing::WideNumber;

// A nonzero Real stands for sig * 2^(exp - 168) with sig from kTop up to, not including, kLimit.
// So 1 is sig 2^39 with exp 129. Compare, Trunc and Div rely on the top bit being set.
constexpr std::uint64_t kTop = std::uint64_t{1} << 39;    // the hidden leading 1
constexpr std::uint64_t kLimit = std::uint64_t{1} << 40;  // one past the largest significand

RealOr Value(const Real& r) { return RealOr{r, 0}; }
RealOr Error(int e) { return RealOr{Real{}, e}; }

// The exact positive number n * 2^e2 (n > 0) with its significand cut to 40
// bits: too large an exponent byte overflows, too small a one gives zero.
RealOr Cut(bool neg, Wide n, int e2) {
  // The length of n fixes the result: for n = 1 and e2 = 0, len is 1, so sig becomes 2^39 and exp
  // 129. Bits below the 40 kept are dropped, not rounded, and since the sign is held apart the cut
  // goes towards zero.
  int len = n.BitLength();
  Wide sig = len > 40 ? (n >> (len - 40)) : (n << (40 - len));
  int exp = e2 + len + 128;
  if (exp >= 256) return Error(kOverflow);
  if (exp <= 0) return Value(Real{});
  return Value(Real{neg, exp, static_cast<std::uint64_t>(sig)});
}

// Zero goes back unchanged, so negating it cannot produce a zero with a sign.
Real Negated(const Real& r) {
  if (r.IsZero()) return r;
  Real n = r;
  n.neg = !n.neg;
  return n;
}

// The ten table entries of powers 10^(4j), as bytes.
constexpr const char* kPowerTable[10] = {
    "81 00 00 00 00 00", "8E 00 00 00 40 1C", "9B 00 00 20 BC 3E", "A8 00 10 A5 D4 68",
    "B6 04 BF C9 1B 0E", "C3 AC C5 EB 78 2D", "D0 CD CE 1B C2 53", "DE F9 78 39 3F 01",
    "EB 2B A8 AD C5 1D", "F8 C9 7B CE 97 40",
};

// Takes the table entry for the multiple of four below k, then up to three steps of ten: k = 13
// starts from entry 3 (10^12) and steps once. TimesTen drops low bits, so another split of k could
// end in other last bits. k must lie in 0 to 39 to stay inside the table.
Real PowerOfTen(int k) {
  Real p = FromBytesText(kPowerTable[k / 4]);
  for (int i = 0; i < k % 4; ++i) p = TimesTen(p).value;  // never overflows up to 10^38
  return p;
}

// acc * 10^n; nullopt when the multiplication overflows or n is out of reach.
std::optional<Real> ScaleByPowerOfTen(const Real& acc, int n) {
  // This bound also keeps the index into kPowerTable valid.
  if (n < -38 || n > 38) return std::nullopt;
  // A negative n divides by the positive power, because a fraction such as 0.1 has no exact binary
  // form and would bring in a second cut.
  RealOr r = n >= 0 ? Mul(acc, PowerOfTen(n)) : Div(acc, PowerOfTen(-n));
  if (r.error != 0) return std::nullopt;
  return r.value;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

constexpr char kCR = 0x0D;
constexpr char kLF = 0x0A;
constexpr char kCtrlZ = 0x1A;

Failure At(int error, const Site& site) { return Failure{error, site.segment, site.offset}; }

std::string IntText(std::int64_t v) { return std::to_string(v); }

bool In16(std::int64_t v) { return v >= -32768 && v <= 32767; }

}  // namespace

// ------------------------------------------------------------ six-byte reals

Real FromBytes(const std::array<std::uint8_t, 6>& b) {
  // A zero exponent byte makes the whole number zero, whatever the other five bytes and the sign
  // bit hold.
  if (b[0] == 0) return Real{};
  std::uint64_t fraction = 0;
  // The fraction is stored low byte first, so it is gathered from byte 5 down. The top bit of byte
  // 5 is the sign; the mask removes it and the hidden 1 takes its place. Ten is 84 00 00 00 00 20:
  // fraction 0x2000000000, sig 0xA000000000.
  for (int i = 5; i >= 1; --i) fraction = (fraction << 8) | b[static_cast<std::size_t>(i)];
  fraction &= kTop - 1;
  return Real{(b[5] & 0x80) != 0, b[0], kTop | fraction};
}

std::array<std::uint8_t, 6> ToBytes(const Real& r) {
  std::array<std::uint8_t, 6> b{};
  if (r.IsZero()) return b;
  b[0] = static_cast<std::uint8_t>(r.exp);
  // Taking off the hidden 1 leaves the top bit of byte 5 clear, ready for the sign below.
  std::uint64_t fraction = r.sig - kTop;
  for (std::size_t i = 1; i <= 5; ++i) {
    b[i] = static_cast<std::uint8_t>(fraction & 0xFF);
    fraction >>= 8;
  }
  if (r.neg) b[5] = static_cast<std::uint8_t>(b[5] | 0x80);
  return b;
}

std::string BytesText(const Real& r) {
  std::string s;
  char two[4];
  for (std::uint8_t byte : ToBytes(r)) {
    std::snprintf(two, sizeof two, "%02X", byte);
    if (!s.empty()) s += ' ';
    s += two;
  }
  return s;
}

// Characters that are not hex digits are skipped wherever they stand. Bytes not given stay zero, a
// lone last digit is dropped and digits after the sixth byte are ignored.
Real FromBytesText(std::string_view text) {
  std::array<std::uint8_t, 6> b{};
  std::size_t n = 0;
  int hi = -1;
  for (char c : text) {
    int v = HexValue(c);
    if (v < 0) continue;
    if (hi < 0) {
      hi = v;
    } else if (n < 6) {
      b[n++] = static_cast<std::uint8_t>(hi * 16 + v);
      hi = -1;
    }
  }
  return FromBytes(b);
}

Real FromInt(std::int64_t v) {
  if (v == 0) return Real{};
  std::uint64_t magnitude = static_cast<std::uint64_t>(v < 0 ? -v : v);
  // The error can be passed over here: 32 bits give an exponent of at most 160, far from overflow.
  return Cut(v < 0, magnitude, 0).value;  // exact: at most 32 bits
}

RealOr Add(const Real& a, const Real& b) {
  if (b.IsZero()) return Value(a);
  if (a.IsZero()) return Value(b);
  const Real& y = a.exp > b.exp ? a : b;  // on a tie y is b
  const Real& x = a.exp > b.exp ? b : a;
  int d = y.exp - x.exp;
  // All 40 bits of x would be shifted out, so y is the answer whatever the signs.
  if (d >= 40) return Value(y);
  if (x.neg == y.neg) {
    // The exact sum, cut: the bits of x shifted out cannot carry into what is kept.
    Wide exact = (Wide{y.sig} << d) + x.sig;
    // The sum counts in units of x's lowest bit, 2^(x.exp - 168). For 2 + 1, d is 1 and the sum 3
    // * 2^39 has 41 bits, so Cut gives exponent 130 and sig 3 * 2^38.
    return Cut(y.neg, exact, x.exp - 168);
  }
  // Unlike signs: x loses its low bits first, and a cancellation fills with zeros.
  std::int64_t diff = static_cast<std::int64_t>(y.sig) - static_cast<std::int64_t>(x.sig >> d);
  bool neg = y.neg;
  // This happens only with equal exponents: once d is 1 or more, the shifted x is below 2^39 and y
  // is not. x is then the larger, and as the signs differ the result takes the opposite of y's.
  if (diff < 0) {
    diff = -diff;
    neg = !neg;
  }
  // Full cancellation must leave here, since the loop below would not end with a zero significand.
  if (diff == 0) return Value(Real{});
  std::uint64_t sig = static_cast<std::uint64_t>(diff);
  int exp = y.exp;
  // Moves the leading 1 back to bit 39. For 1 - 0.5 the difference is 2^38, so one shift brings
  // the exponent from 129 to 128. The exponent can only fall, so no overflow test is needed.
  while (sig < kTop) {
    sig <<= 1;
    --exp;
  }
  if (exp <= 0) return Value(Real{});
  return Value(Real{neg, exp, sig});
}

RealOr Sub(const Real& a, const Real& b) { return Add(a, Negated(b)); }

RealOr Mul(const Real& a, const Real& b) {
  if (a.IsZero() || b.IsZero()) return Value(Real{});
  int t = a.exp + b.exp;
  // The product's exponent will be t - 128 or t - 129, so below 128 the result is zero in either
  // case, as Cut would find.
  if (t < 128) return Value(Real{});
  // At t = 384 a 79-bit product would come out with exponent 255 and fit, yet it is an overflow
  // here. Leaving the test to Cut would change that result.
  if (t >= 384) return Error(kOverflow);  // before the normalisation
  Wide exact = Wide{a.sig} * b.sig;
  return Cut(a.neg != b.neg, exact, (a.exp - 168) + (b.exp - 168));
}

RealOr Div(const Real& a, const Real& b) {
  // The divisor is looked at first, so 0 / 0 is a division by zero and not zero.
  if (b.IsZero()) return Error(kDivByZero);
  if (a.IsZero()) return Value(Real{});
  // The quotient's exponent will be t + 128 or t + 129. The two tests below settle the cases
  // certain from t alone; at t = 127 it depends on the significands and Cut decides.
  int t = a.exp - b.exp;
  if (t >= 128) return Error(kOverflow);
  if (t < -128) return Value(Real{});
  // 41 extra bits: the quotient has 41 or 42 bits, and the cut of its
  // integer part is the cut of the exact quotient.
  Wide q = (Wide{a.sig} << 41) / b.sig;
  return Cut(a.neg != b.neg, q, (a.exp - b.exp) - 41);
}

// Signs decide first, then exponents, then significands; exponents may go before significands
// because both are normalised. For two negatives the order turns round: -2 against -1 has the
// larger magnitude and so gives -1.
int Compare(const Real& a, const Real& b) {
  auto sign = [](const Real& r) { return r.IsZero() ? 0 : (r.neg ? -1 : 1); };
  if (sign(a) != sign(b)) return sign(a) < sign(b) ? -1 : 1;
  if (sign(a) == 0) return 0;
  int magnitude = 0;
  if (a.exp != b.exp) {
    magnitude = a.exp < b.exp ? -1 : 1;
  } else if (a.sig != b.sig) {
    magnitude = a.sig < b.sig ? -1 : 1;
  }
  return a.neg ? -magnitude : magnitude;
}

IntOr Trunc(const Real& r) {
  // Exponent 159 is the last with a magnitude below 2^31. The limit ignores the sign, so -2^31,
  // with exponent 160, is refused too.
  if (r.exp > 159) return IntOr{0, kTruncRange};
  // Below one half the answer is 0, and leaving here keeps the shift in the next step at 40 or
  // less. The fraction is cut from the magnitude, so -2.5 gives -2.
  if (r.exp < 128) return IntOr{0, 0};
  std::int64_t magnitude = static_cast<std::int64_t>(r.sig >> (168 - r.exp));
  return IntOr{r.neg ? -magnitude : magnitude, 0};
}

// Forms r * 1.25 by a shift and an addition, then adds 3 to the exponent for the factor 8. The two
// bits shifted out are lost, so the result can differ from Mul by ten. The sign is not carried, so
// r must not be negative.
RealOr TimesTen(const Real& r) {
  if (r.IsZero()) return Value(r);
  std::uint64_t s = r.sig + (r.sig >> 2);
  int exp = r.exp;
  // 1.25 times a significand stays below twice kLimit, so one halving is enough.
  if (s >= kLimit) {
    s >>= 1;
    ++exp;
  }
  exp += 3;
  if (exp > 255) return Error(kOverflow);
  return Value(Real{false, exp, s});
}

std::optional<Real> TextToReal(std::string_view text) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  auto at = [&](std::size_t k) { return k < n ? text[k] : '\0'; };

  // Step by step as the accepted form reads.
  while (i < n && text[i] == ' ') ++i;
  // Blanks may lead but not follow: a trailing one fails the final test that the whole text was
  // used.
  if (i == n) return std::nullopt;
  bool negative = false;
  if (at(i) == '+' || at(i) == '-') {
    negative = at(i) == '-';
    ++i;
  }
  std::string digits;  // integer digits, then fraction digits
  while (IsDigit(at(i))) digits += text[i++];
  // Digits are required on both sides of a point, so ".5" and "5." are both refused.
  if (digits.empty()) return std::nullopt;
  int fraction_digits = 0;
  if (at(i) == '.') {
    ++i;
    while (IsDigit(at(i))) {
      digits += text[i++];
      ++fraction_digits;
    }
    if (fraction_digits == 0) return std::nullopt;
  }
  std::int64_t exponent = 0;
  if (at(i) == 'E' || at(i) == 'e') {
    ++i;
    bool exp_negative = false;
    if (at(i) == '+' || at(i) == '-') {
      exp_negative = at(i) == '-';
      ++i;
    }
    std::uint32_t pattern = 0;
    if (at(i) == '$') {
      ++i;
      std::uint64_t value = 0;
      int count = 0;
      while (HexValue(at(i)) >= 0) {
        value = value * 16 + static_cast<std::uint64_t>(HexValue(text[i++]));
        // Tested at each digit, so a long run of digits cannot overflow value.
        if (value > 0xFFFFFFFFu) return std::nullopt;
        ++count;
      }
      if (count == 0) return std::nullopt;
      pattern = static_cast<std::uint32_t>(value);
    } else {
      std::uint64_t value = 0;
      int count = 0;
      while (IsDigit(at(i))) {
        value = value * 10 + static_cast<std::uint64_t>(text[i++] - '0');
        if (value >= (std::uint64_t{1} << 31)) return std::nullopt;
        ++count;
      }
      if (count == 0) return std::nullopt;
      pattern = static_cast<std::uint32_t>(value);
    }
    // The pattern is read as a signed 32-bit number: "1E$FFFFFFFF" has exponent -1, and
    // "1E-$FFFFFFFF" has exponent 1.
    if (exp_negative) pattern = ~pattern + 1u;  // two's complement negation in 32 bits
    exponent = static_cast<std::int32_t>(pattern);
    if (exponent < -63 || exponent > 63) return std::nullopt;
  }
  if (i != n) return std::nullopt;

  Real acc;
  // All digits are gathered as one whole number and the point is settled by the scale: "12.5"
  // becomes 125 with scale -1. Each step cuts to 40 bits, so long digit runs lose their low part
  // on the way.
  for (char c : digits) {
    RealOr times_ten = TimesTen(acc);
    if (times_ten.error != 0) return std::nullopt;
    RealOr sum = Add(times_ten.value, FromInt(c - '0'));
    if (sum.error != 0) return std::nullopt;
    acc = sum.value;
  }
  std::int64_t scale = exponent - fraction_digits;
  // The lowest scale, -74, is the exponent -63 with 11 fraction digits, and is as far as two
  // divisions reach: 36 and then 38.
  if (scale < -74 || scale > 38) return std::nullopt;
  if (scale < -36) {
    // Dividing by 10^36 can neither overflow nor meet a zero divisor, so there is a value to take.
    // The remaining scale lies in -38 to -1.
    acc = *ScaleByPowerOfTen(acc, -36);
    scale += 36;
  }
  std::optional<Real> scaled = ScaleByPowerOfTen(acc, static_cast<int>(scale));
  if (!scaled) return std::nullopt;
  if (scaled->IsZero()) return Real{};
  return negative ? Negated(*scaled) : *scaled;
}

// These constants are given by their bytes, so they do not depend on TextToReal and its cuts.
Real ClockLimit() { return FromBytesText("86 33 33 33 33 0F"); }
Real ReferenceClock() { return FromBytesText("83 3D 0A D7 A3 18"); }
Real Const2364() { return FromBytesText("82 EF A7 C6 4B 17"); }
Real Const1364() { return FromBytesText("81 DF 4F 8D 97 2E"); }

// ------------------------------------------------------------ source files

std::string LineReader::Next() {
  // Taking collects up to 255 characters and leaves the CR for PassingOver, which also throws away
  // the rest of a longer line. AfterCR then swallows one LF if there is one. An LF without a CR
  // before it ends nothing and stays in the line as text.
  enum class State { Taking, PassingOver, AfterCR, Done };
  std::string line;
  State state = State::Taking;
  while (state != State::Done) {
    bool at_end = pos_ >= bytes_.size();
    char c = at_end ? '\0' : bytes_[pos_];
    switch (state) {
      case State::Taking:
        // Ctrl-Z is not stepped over, so every later call stops at it again and returns an empty
        // line, just as at the real end.
        if (at_end || c == kCtrlZ) {
          state = State::Done;
        } else if (c == kCR || line.size() == 255) {
          state = State::PassingOver;
        } else {
          line += c;
          ++pos_;
        }
        break;
      case State::PassingOver:
        if (at_end || c == kCtrlZ) {
          state = State::Done;
        } else {
          ++pos_;
          if (c == kCR) state = State::AfterCR;
        }
        break;
      case State::AfterCR:
        if (!at_end && c == kLF) ++pos_;
        state = State::Done;
        break;
      case State::Done:
        break;
    }
  }
  return line;
}

// There is no error result: text that does not fit the form counts as 0. Hex is not read as
// signed, so "$FFFF" is 65535 and fails the caller's 16-bit test. Callers pass at most six
// columns, which keeps value far from overflow.
std::int64_t ParseIntField(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  if (i == text.size()) return 0;
  bool negative = false;
  if (text[i] == '+' || text[i] == '-') {
    negative = text[i] == '-';
    ++i;
    if (i == text.size()) return 0;
  }
  std::int64_t value = 0;
  int base = 10;
  if (text[i] == '$') {
    base = 16;
    ++i;
  }
  std::size_t first_digit = i;
  for (; i < text.size(); ++i) {
    int v = base == 16 ? HexValue(text[i]) : (IsDigit(text[i]) ? text[i] - '0' : -1);
    if (v < 0) return 0;  // anything after the digits, a blank too
    value = value * base + v;
  }
  if (i == first_digit) return 0;
  return negative ? -value : value;
}

// Columns count from 1 and both ends are included. A short line gives what it has: columns 4 to 8
// of six characters are its last three.
std::string Columns(const std::string& line, std::size_t first, std::size_t last) {
  if (first > line.size()) return "";
  return line.substr(first - 1, std::min(last, line.size()) - first + 1);
}

SourceRead ReadSource(std::string_view bytes, const Real& ratio) {
  SourceRead read;
  LineReader lines(bytes);
  // The title is set before anything can fail, because Run prints it even when the read has
  // failed.
  read.title = lines.Next();
  read.header_line = lines.Next();
  read.header_value = ParseIntField(Columns(read.header_line, 4, 8));
  if (!In16(read.header_value)) {
    read.failure = At(kRange16, sites::kHeaderField);
    return read;
  }
  // The header is rescaled before any record is read, so its failure is reported ahead of one in
  // the records.
  HeaderStepResult step = RescaleHeader(read.header_value, ratio);
  if (step.failure) {
    read.failure = step.failure;
    return read;
  }
  read.rescaled_header = step.value;

  const Site field_sites[3] = {sites::kFieldA, sites::kFieldB, sites::kFieldC};
  const std::size_t field_columns[4][2] = {{1, 6}, {8, 13}, {15, 20}, {22, 25}};
  // A file with no closing line still ends the loop: past the end each line is empty and reads as
  // a record of zeros, until record 5001 fails on the index.
  for (;;) {
    std::string line = lines.Next();
    // Only the second character counts, so a line starting "10" closes the records as well as " 0"
    // does.
    if (line.size() >= 2 && line[1] == '0') break;
    std::size_t k = read.records.size() + 1;
    Record r;
    std::int64_t* columns[4] = {&r.a, &r.b, &r.c, &r.d};
    // Each store: the value's range first, then the index.
    for (std::size_t col = 0; col < 4; ++col) {
      std::int64_t v = ParseIntField(Columns(line, field_columns[col][0], field_columns[col][1]));
      if (!In16(v)) {
        // The fourth field is four columns wide, at most 9999, so this index stays within the
        // three sites.
        read.failure = At(kRange16, field_sites[col]);  // colD cannot leave the range
        return read;
      }
      if (k > 5000) {
        read.failure = At(kRange16, sites::kRecordIndex);
        return read;
      }
      *columns[col] = v;
    }
    read.records.push_back(r);
  }
  return read;
}

// ------------------------------------------------------------ rescaling

Real HeaderGainOf(const Real& ratio) {
  return Sub(Mul(Const2364(), ratio).value, Const1364()).value;
}

// Unreadable text counts as a clock of zero and so gives a zero ratio, which Run refuses. The
// limit applies here without Run's warning.
Real ClockRatio(std::string_view clock_text) {
  Real clock = TextToReal(clock_text).value_or(Real{});
  if (Compare(clock, ClockLimit()) > 0) clock = ClockLimit();
  return Div(clock, ReferenceClock()).value;
}

// Scales the distance from 16384 by the gain and puts the 16384 back, so a header of 16384 stays
// as it is. With a gain of 1.5, 16484 gives 100 * 1.5 = 150 and so 16534. Each step reports its
// error at its own site, so the order of the checks decides which failure is seen.
HeaderStepResult RescaleHeader(std::int64_t header_value, const Real& ratio) {
  HeaderStepResult out;
  RealOr product = Mul(Const2364(), ratio);
  if (product.error != 0) {
    out.failure = At(product.error, sites::kHeaderGain);
    return out;
  }
  RealOr gain = Sub(product.value, Const1364());
  if (gain.error != 0) {
    out.failure = At(gain.error, sites::kHeaderGain);
    return out;
  }
  RealOr y = Mul(FromInt(header_value - 16384), gain.value);
  if (y.error != 0) {
    out.failure = At(y.error, sites::kHeaderProduct);
    return out;
  }
  IntOr t = Trunc(y.value);
  if (t.error != 0) {
    out.failure = At(t.error, sites::kHeaderTrunc);
    return out;
  }
  std::int64_t result = t.value + 16384;
  if (!In16(result)) {
    out.failure = At(kRange16, sites::kHeaderRange);
    return out;
  }
  out.value = result;
  return out;
}

// Divides each column's distance from its own base by the ratio: with ratio 2, a = 0 gives 32768 /
// 2 - 32768 = -16384, and c = 0 gives -8192. Column d is left alone. The record changes in place,
// so after a failure the earlier columns already hold new values.
std::optional<Failure> RescaleRecord(Record& r, const Real& ratio) {
  std::int64_t* columns[3] = {&r.a, &r.b, &r.c};
  const std::int64_t offsets[3] = {32768, 24576, 16384};
  for (std::size_t col = 0; col < 3; ++col) {
    std::int64_t s = *columns[col] + offsets[col];
    RealOr q = Div(FromInt(s), ratio);
    if (q.error != 0) return At(q.error, sites::kColumnSites[col].division);
    IntOr t = Trunc(q.value);
    if (t.error != 0) return At(t.error, sites::kColumnSites[col].truncation);
    std::int64_t result = t.value - offsets[col];
    if (!In16(result)) return At(kRange16, sites::kColumnSites[col].range);
    *columns[col] = result;
  }
  return std::nullopt;
}

// ------------------------------------------------------------ the run

bool IsSourceName(const std::string& name) {
  // At least one character must stand before the four of the extension.
  if (name.size() < 5) return false;
  std::string ext = name.substr(name.size() - 4);
  return ext[0] == '.' && (ext[1] == 'S' || ext[1] == 's') && (ext[2] == 'I' || ext[2] == 'i') &&
         ext[3] == '1';
}

// Only the last character changes, so "a.si1" gives "a.siG". IsSourceName wants a 1 there, so a
// result name cannot itself be a source.
std::string ResultNameOf(const std::string& listed) {
  return listed.substr(0, listed.size() - 1) + "G";
}

std::string ReportLine(const Failure& f) {
  char text[64];
  std::snprintf(text, sizeof text, "Runtime error %03d at %04X:%04X.\r\n", f.error, f.segment,
                f.offset);
  return text;
}

Outcome Run(const std::vector<Entry>& directory, const std::vector<std::string>& args) {
  const std::string kCrLf = "\r\n";
  // The map holds the state of the directory during the run; the outcome lists its entries in name
  // order, not in the order given.
  std::map<std::string, Entry> files;
  for (const Entry& e : directory) files[e.name] = e;

  Outcome out;
  auto finish = [&](int exit_code) {
    out.exit_code = exit_code;
    for (auto& [name, entry] : files) out.entries.push_back(entry);
    return out;
  };
  auto stop = [&](const Failure& f) {
    out.output += ReportLine(f);
    return finish(f.error);
  };

  // The argument text, split into runs of characters above 32.
  std::string text;
  // Joining the arguments first makes one argument with blanks in it the same as several. Only the
  // first word is used.
  for (std::size_t i = 0; i < args.size(); ++i) text += (i == 0 ? "" : " ") + args[i];
  std::vector<std::string> words;
  std::string word;
  // The added blank closes the last word. The cast below makes bytes above 127 count as text where
  // char is signed.
  for (char c : text + ' ') {
    if (static_cast<unsigned char>(c) > 32) {
      word += c;
    } else if (!word.empty()) {
      words.push_back(word);
      word.clear();
    }
  }
  if (words.empty()) {
    out.output += "SYNTAX: DURVEK clock(MHz)" + kCrLf;
    return finish(0);
  }

  Real clock = TextToReal(words[0].substr(0, 255)).value_or(Real{});
  if (Compare(clock, ClockLimit()) > 0) {
    out.output += "WARNING : Clock speed too high, limiting to 35.8 ..." + kCrLf;
    clock = ClockLimit();
  }
  Real ratio = Div(clock, ReferenceClock()).value;
  // Unreadable text ends here too, as it was taken for a clock of zero.
  if (ratio.IsZero() || ratio.neg) return stop(At(106, sites::kUnusableClock));

  std::vector<std::string> listed;
  for (const Entry& e : directory) {
    // Names are taken in directory order, and those after the first 246 are passed over without a
    // message.
    if (IsSourceName(e.name) && listed.size() < 246) listed.push_back(e.name);
  }
  if (listed.empty()) {
    out.output += "ERROR : No Files To Process!" + kCrLf;
    return finish(0);
  }

  // Files are handled one by one, so a failure leaves the results of earlier files in place and
  // later files untouched.
  for (const std::string& name : listed) {
    const Entry& source = files.at(name);
    if (source.kind != Entry::Kind::File) return stop(At(5, sites::kOpenSource));
    SourceRead read = ReadSource(source.bytes, ratio);
    out.output += "Processing " + read.title + kCrLf;
    // Reading has to succeed before the result is created, so a fault in the source leaves an old
    // result as it was.
    if (read.failure) return stop(*read.failure);

    const std::string result_name = ResultNameOf(name);
    auto existing = files.find(result_name);
    if (existing != files.end() &&
        (existing->second.kind != Entry::Kind::File || existing->second.read_only)) {
      return stop(At(5, sites::kCreateResult));
    }
    Entry& result = files[result_name];
    // From here the old content is gone, so a record that fails below leaves neither the old
    // result nor a new one.
    result = Entry{result_name, Entry::Kind::File, "", false};

    std::string content = read.title + kCrLf;
    content += read.header_line.substr(0, 3) + IntText(read.rescaled_header) + kCrLf;
    for (Record& r : read.records) {
      if (std::optional<Failure> f = RescaleRecord(r, ratio)) {
        files.erase(result_name);  // no result without its closing line
        return stop(*f);
      }
      content +=
          IntText(r.a) + " " + IntText(r.b) + " " + IntText(r.c) + " " + IntText(r.d) + kCrLf;
    }
    // The 0 in the second place is what ReadSource takes as the end of the records.
    content += " 0" + kCrLf;
    result.bytes = content;
  }
  return finish(0);
}

}  // namespace durvek::model
