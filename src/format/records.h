// What the reader takes in from a source file and the writer puts out: the
// line texts, the header value and the record table, in fixed storage that
// every file of a run reuses.
#ifndef DURVEK_FORMAT_RECORDS_H
#define DURVEK_FORMAT_RECORDS_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "status/error_numbers.h"

namespace durvek {

inline constexpr int MaxLineLength = 255;
inline constexpr int MaxRecords = 5000;

// Every value stored into the 16-bit fields of a file (a field read, a
// rescaled value, the record index) is tested against this range first; a
// value outside it stops the run with kErrIntRange.
inline constexpr std::int32_t kInt16Min = -32768;
inline constexpr std::int32_t kInt16Max = 32767;

constexpr bool FitsInt16(std::int64_t v) { return v >= kInt16Min && v <= kInt16Max; }

struct TextLine {
  std::uint16_t length;
  char text[MaxLineLength];

  std::string_view view() const { return {text, length}; }
};

// The columns of a field, counted from 1.
struct FieldColumns {
  std::size_t first, last;
  constexpr std::size_t width() const { return last - first + 1; }
};

// The header value's field in the header line.
inline constexpr FieldColumns kHeaderField{4, 8};

// The four fields of a data line, colA to colD; the columns between them
// are not looked at. A line of kFullDataLine characters holds all four.
inline constexpr FieldColumns kDataFields[4] = {{1, 6}, {8, 13}, {15, 20}, {22, 25}};
inline constexpr std::size_t kFullDataLine = kDataFields[3].last;

// Columns f.first to f.last of a line: as many of them as the line has.
inline std::string_view Columns(const TextLine& line, FieldColumns f) {
  if (f.first > line.length) return {};
  std::size_t last = f.last < line.length ? f.last : line.length;
  return {line.text + (f.first - 1), last - f.first + 1};
}

// The end marker closes the records: any line whose second character is
// the digit 0, whatever else it holds.
inline constexpr std::size_t kEndMarkerColumn = 2;
inline constexpr char kEndMarkerDigit = '0';

inline bool IsEndMarker(const TextLine& line) {
  return line.length >= kEndMarkerColumn && line.text[kEndMarkerColumn - 1] == kEndMarkerDigit;
}

// The lines of a result: the title, the header line (its first three
// characters and a value), one line a record (four numbers of at most six
// characters, three blanks) and the closing line " 0", each with CR LF;
// the most a result can hold.
inline constexpr std::size_t kLineEndLength = 2;
inline constexpr std::size_t kMaxHeaderLine = 3 + 6 + kLineEndLength;
inline constexpr std::size_t kMaxRecordLine = 4 * 6 + 3 + kLineEndLength;
inline constexpr std::size_t kClosingLineLength = 2 + kLineEndLength;
inline constexpr std::size_t kMaxResultLength = (MaxLineLength + kLineEndLength) + kMaxHeaderLine +
                                                MaxRecords * kMaxRecordLine + kClosingLineLength;

// Four parallel columns indexed 1 to MaxRecords; entry 0 is never used.
// Entries above the record count may still hold an earlier file's values.
struct RecordTable {
  std::int16_t colA[MaxRecords + 1];
  std::int16_t colB[MaxRecords + 1];
  std::int16_t colC[MaxRecords + 1];
  std::int16_t colD[MaxRecords + 1];
};

struct SourceData {
  TextLine TitleLine;
  TextLine HeaderLine;
  std::int16_t HeaderValue;
  std::int16_t RecordCount;
  std::int16_t FailedRecord;  // the record whose rescaling failed, set by the writer
  RecordTable Records;
};

// A file name: the base name (a listed name less its last character) and
// the given last character, NUL-terminated for the host.
using FileName = char[MaxLineLength + 2];

inline bool FormFileName(std::string_view base_name, char last, FileName& name) {
  if (base_name.size() > MaxLineLength) return false;
  std::memcpy(name, base_name.data(), base_name.size());
  name[base_name.size()] = last;
  name[base_name.size() + 1] = '\0';
  return true;
}

}  // namespace durvek

#endif
