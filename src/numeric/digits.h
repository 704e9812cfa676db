// The digit characters of the number texts: the clock argument and the
// integer fields of a source file read decimal digits, and hexadecimal ones
// after a "$".
#ifndef DURVEK_NUMERIC_DIGITS_H
#define DURVEK_NUMERIC_DIGITS_H

namespace durvek {

constexpr bool IsDecimalDigit(char c) { return c >= '0' && c <= '9'; }

// The value 0 to 15 of a hexadecimal digit in either case, -1 for any
// other character.
constexpr int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace durvek

#endif
