#include "format/int_field.h"

#include "numeric/digits.h"

namespace durvek {

std::int32_t ParseIntFieldShortcut(std::string_view field) {
  std::size_t n = field.size();
  std::int32_t value = 0;
  if (n >= 1 && n <= 6 && RightAlignedDecimal(FieldWord(field.data(), n), value)) return value;
  return ParseIntFieldSteps(field);
}

// The steps:
//   1. Leading blanks are passed over; nothing left is invalid.
//   2. An optional sign, with something after it.
//   3. Decimal digits, or "$" and hexadecimal digits, up to the end.
//   4. The value, negated after "-".
// Invalid text gives 0 at the step that finds it.
std::int32_t ParseIntFieldSteps(std::string_view field) {
  std::size_t i = 0;
  std::size_t n = field.size();
  // 1.
  while (i < n && field[i] == ' ') ++i;
  if (i == n) return 0;
  // 2.
  bool minus = false;
  if (field[i] == '+' || field[i] == '-') {
    minus = field[i] == '-';
    ++i;
    if (i == n) return 0;
  }
  // 3.
  std::int32_t value = 0;
  if (field[i] == '$') {
    ++i;
    if (i == n) return 0;
    for (; i < n; ++i) {
      int d = HexDigitValue(field[i]);
      if (d < 0) return 0;
      value = value * 16 + d;
    }
  } else {
    for (; i < n; ++i) {
      if (!IsDecimalDigit(field[i])) return 0;
      value = value * 10 + (field[i] - '0');
    }
  }
  // 4.
  return minus ? -value : value;
}

}  // namespace durvek
