// A record line from a table of the fields of every 16-bit value: the form
// of a whole result held in memory (durvek-batch), where one table serves
// every line of every result of the run. Each field is one load from the
// table and one eight-byte store, with no digit worked out per line. The
// table is filled once for the run.
#ifndef DURVEK_FORMAT_RECORD_LINE_TABLE_H
#define DURVEK_FORMAT_RECORD_LINE_TABLE_H

#include <cstddef>
#include <cstdint>

#include "format/byte_words.h"
#include "format/clock_ratio.h"
#include "format/record_line_words.h"
#include "format/records.h"

namespace durvek {

// The field of each value v at entry v + 32768, its first character in the
// lowest byte: the integer form (1 to 6 characters), a blank, zero bytes,
// and in byte 7 the length of the form and the blank (2 to 7), which no
// character reaches.
struct FieldWords {
  static constexpr std::size_t kEntries = 1 << 16;
  std::uint64_t word[kEntries];
};

void FillFieldWords(FieldWords& table);

// The entry of v: v + 32768, which is v's 16 bits with the top one flipped.
constexpr std::size_t EntryOf(std::int16_t v) {
  return std::size_t{static_cast<std::uint16_t>(v)} ^ 0x8000;
}

// For a ratio whose in_range is set (at least 1, no rescaled value leaves
// the 16-bit range): the fields of the rescaled values of colA, colB and
// colC, word[i][v + 32768] that of column i's value v rescaled, filled once
// for the run's ratio from the short way's rescaling and the fields of
// every value. A record line is then four loads, one from each column's
// table (colD, copied, from FieldWords), with nothing rescaled per record.
struct RescaledFieldWords {
  std::uint64_t reciprocal;  // the ratio's column_reciprocal they were filled for
  std::uint64_t word[3][FieldWords::kEntries];
};

// False, nothing filled, for a ratio whose in_range is not set.
bool FillRescaledFieldWords(const FieldWords& fields, const ClockRatio& ratio,
                            RescaledFieldWords& table);

// v and a blank at out, and their length. The whole word is stored: past
// the blank it writes the zero bytes and the length, out[0] to out[7].
[[gnu::always_inline]] inline std::size_t PutFieldFromTable(const FieldWords& table, std::int16_t v,
                                                            char* out) {
  std::uint64_t w = table.word[EntryOf(v)];
  StoreWord(w, out);
  return static_cast<std::size_t>(w >> 56);
}

// The record a, b, c, d in its line at out, and its length. The last field's
// blank is written over by CR LF. Like the other forms it writes at most
// kRecordLineReach bytes from out: the last field begins at byte 21 at the
// latest and its word, and its CR LF, end before byte 29.
[[gnu::always_inline]] inline std::size_t FormatRecordLineFromTable(const FieldWords& table,
                                                                    std::int16_t a, std::int16_t b,
                                                                    std::int16_t c, std::int16_t d,
                                                                    char* out) {
  std::size_t n = PutFieldFromTable(table, a, out);
  n += PutFieldFromTable(table, b, out + n);
  n += PutFieldFromTable(table, c, out + n);
  n += PutFieldFromTable(table, d, out + n);
  // The blank after d becomes CR, and LF follows over the zero byte.
  out[n - 1] = '\r';
  out[n] = '\n';
  return n + 1;
}

inline std::size_t FormatRecordLineFromTable(const FieldWords& table, const RecordTable& t, int k,
                                             char* out) {
  return FormatRecordLineFromTable(table, t.colA[k], t.colB[k], t.colC[k], t.colD[k], out);
}

// Record k rescaled in its line at out, and its length, by the tables: the
// record itself is left as it is.
[[gnu::always_inline]] inline std::size_t FormatRescaledLineFromTables(
    const RescaledFieldWords& rescaled, const FieldWords& fields, const RecordTable& t, int k,
    char* out) {
  auto at = [k](const std::int16_t* column) { return EntryOf(column[k]); };
  std::uint64_t a = rescaled.word[0][at(t.colA)];
  std::uint64_t b = rescaled.word[1][at(t.colB)];
  std::uint64_t c = rescaled.word[2][at(t.colC)];
  std::uint64_t d = fields.word[at(t.colD)];
  StoreWord(a, out);
  std::size_t n = static_cast<std::size_t>(a >> 56);
  StoreWord(b, out + n);
  n += static_cast<std::size_t>(b >> 56);
  StoreWord(c, out + n);
  n += static_cast<std::size_t>(c >> 56);
  StoreWord(d, out + n);
  n += static_cast<std::size_t>(d >> 56);
  out[n - 1] = '\r';
  out[n] = '\n';
  return n + 1;
}

}  // namespace durvek

#endif
