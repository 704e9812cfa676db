// What the format reads without a word, noted as the reader takes each data
// line, for a caller that tells the user: a field that is not blank but is
// no number (it reads as 0), a data line that holds nothing (a record of
// four zeros), and a digit or sign in a column no field reads (a value cut
// short or shifted). The reader takes the notes as a template parameter;
// NoSilentReads notes nothing and costs nothing.
#ifndef DURVEK_FORMAT_SILENT_READS_H
#define DURVEK_FORMAT_SILENT_READS_H

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "format/records.h"

namespace durvek {

// Why a field's text is no number, as its first character that makes it so.
enum class FieldFault : std::uint8_t {
  None,           // a number, or blanks alone
  Tab,            // a tab, which is not a blank
  Point,          // a decimal point or comma
  BlankAfter,     // a blank after the number: written left-aligned, or shifted
  SignAlone,      // a sign or "$" with no digits after it
  SignApart,      // a blank between a sign and the digits
  OtherCharacter  // any other character
};

struct FieldLook {
  FieldFault fault;
  std::size_t at;  // the offending character's index in the text
};

// The look at a field's text by the rules of ParseIntField: FieldFault::None
// exactly when the text is blanks alone or a number; else the first
// character that makes it no number.
FieldLook LookAtField(std::string_view text);

// The first place of one kind of silent reading in a file, and how many
// there are. text holds the field's or the column's text at the first.
struct SilentFinding {
  int count = 0;
  int line = 0;
  int column = 0;
  int last_line = 0;
  int field = 0;  // 0 to 3 for colA to colD; 4 for the header field
  FieldFault fault = FieldFault::None;
  std::uint8_t length = 0;
  char text[8] = {};

  std::string_view view() const { return {text, length}; }
  void Note(int at_line, int at_column, int field_index, std::string_view shown,
            FieldFault why = FieldFault::None);
};

inline constexpr int kHeaderFieldIndex = 4;

// The columns between and after the fields that a digit or sign would be
// lost in: the three separators and the column right after colD.
inline constexpr std::size_t kOutsideColumns[4] = {kDataFields[0].last + 1, kDataFields[1].last + 1,
                                                   kDataFields[2].last + 1,
                                                   kDataFields[3].last + 1};

struct SilentReads {
  static constexpr bool kLooks = true;
  SilentFinding header;      // the header field, not blank, is no number
  SilentFinding no_number;   // a data field, not blank, that is no number
  SilentFinding empty_line;  // a data line of blanks alone, or empty
  SilentFinding outside;     // a digit or sign in a column no field reads

  // The usual data line at p, its four fields already taken as numbers by
  // the reader, after 'records' records: only the separators remain to be
  // looked at, and a line whose separators are blanks holds nothing more.
  [[gnu::always_inline]] inline void UsualLine(const char* p, int records) {
    constexpr std::size_t a = kOutsideColumns[0] - 1, b = kOutsideColumns[1] - 1,
                          c = kOutsideColumns[2] - 1;
    if (((p[a] ^ ' ') | (p[b] ^ ' ') | (p[c] ^ ' ')) != 0) LookAtLine({p, kFullDataLine}, records);
  }
  // Any other data line, as the reader holds it.
  void OtherLine(const TextLine& line, int records) { LookAtLine(line.view(), records); }

  void LookAtLine(std::string_view line, int records);
  // The header field of the header line.
  void LookAtHeader(const TextLine& line);
};

struct NoSilentReads {
  static constexpr bool kLooks = false;
  void UsualLine(const char*, int) {}
  void OtherLine(const TextLine&, int) {}
};

}  // namespace durvek

#endif
