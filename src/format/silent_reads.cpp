#include "format/silent_reads.h"

#include <algorithm>

namespace durvek {
namespace {

constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }
constexpr bool IsHexDigit(char c) {
  return IsDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}
constexpr bool IsSign(char c) { return c == '+' || c == '-'; }

// The fault that character c makes where a digit (or, after_digits, the
// end of the text) should stand.
constexpr FieldFault FaultOf(char c, bool after_digits) {
  if (c == '\t') return FieldFault::Tab;
  if (c == '.' || c == ',') return FieldFault::Point;
  if (c == ' ' && after_digits) return FieldFault::BlankAfter;
  return FieldFault::OtherCharacter;
}

// Columns f.first to f.last of a line, as far as it has them.
std::string_view ColumnsOf(std::string_view line, FieldColumns f) {
  if (f.first > line.size()) return {};
  return line.substr(f.first - 1, std::min(f.last, line.size()) - f.first + 1);
}

}  // namespace

// The steps of ParseIntField, each failing at the character it stops at.
FieldLook LookAtField(std::string_view text) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  // Leading blanks; blanks alone (or nothing) are a blank field.
  while (i < n && text[i] == ' ') ++i;
  if (i == n) return {FieldFault::None, 0};
  // An optional sign, which must be followed by something.
  if (IsSign(text[i])) {
    if (i + 1 == n) return {FieldFault::SignAlone, i};
    if (text[i + 1] == ' ') return {FieldFault::SignApart, i + 1};
    ++i;
  }
  // Decimal digits, or "$" and hexadecimal digits.
  bool hexadecimal = text[i] == '$';
  if (hexadecimal) {
    if (i + 1 == n) return {FieldFault::SignAlone, i};
    ++i;
  }
  auto is_digit = hexadecimal ? IsHexDigit : IsDigit;
  if (!is_digit(text[i])) return {FaultOf(text[i], false), i};
  // The digits run to the end of the text.
  while (i < n && is_digit(text[i])) ++i;
  if (i < n) return {FaultOf(text[i], true), i};
  return {FieldFault::None, 0};
}

void SilentFinding::Note(int at_line, int at_column, int field_index, std::string_view shown,
                         FieldFault why) {
  if (count++ == 0) {
    line = at_line;
    column = at_column;
    field = field_index;
    fault = why;
    length = static_cast<std::uint8_t>(std::min(shown.size(), sizeof text));
    std::copy_n(shown.data(), length, text);
  }
  last_line = at_line;
}

void SilentReads::LookAtLine(std::string_view line, int records) {
  const int number = records + 3;  // the line of record records + 1
  if (std::ranges::all_of(line, [](char c) { return c == ' '; })) {
    empty_line.Note(number, 1, 0, line);
    return;
  }
  for (int i = 0; i < 4; ++i) {
    const FieldColumns f = kDataFields[i];
    std::string_view text = ColumnsOf(line, f);
    FieldLook look = LookAtField(text);
    if (look.fault != FieldFault::None) {
      no_number.Note(number, static_cast<int>(f.first + look.at), i, text, look.fault);
    }
  }
  for (int i = 0; i < 4; ++i) {
    const std::size_t column = kOutsideColumns[i];
    if (column > line.size()) break;
    char c = line[column - 1];
    if (IsDigit(c) || IsSign(c) || c == '$') {
      outside.Note(number, static_cast<int>(column), i, line.substr(column - 1, 1));
    }
  }
}

void SilentReads::LookAtHeader(const TextLine& line) {
  std::string_view text = Columns(line, kHeaderField);
  FieldLook look = LookAtField(text);
  if (look.fault == FieldFault::None) return;
  header.Note(2, static_cast<int>(kHeaderField.first + look.at), kHeaderFieldIndex, text,
              look.fault);
}

}  // namespace durvek
