// A record line from a table of the fields of every 16-bit value: the form
// of a whole result held in memory (durvek-batch), where one table serves
// every line of every result of the run. Each field is one load from the
// table and one eight-byte store, with no digit worked out per line. The
// table is filled once, by the plain steps' integer form.
#ifndef DURVEK_FORMAT_RECORD_LINE_TABLE_H
#define DURVEK_FORMAT_RECORD_LINE_TABLE_H

#include <cstddef>
#include <cstdint>

#include "format/byte_words.h"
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

// v and a blank at out, and their length. The whole word is stored: past
// the blank it writes the zero bytes and the length, out[0] to out[7].
[[gnu::always_inline]] inline std::size_t PutFieldFromTable(const FieldWords& table,
                                                            std::int16_t v, char* out) {
  std::uint64_t w = table.word[static_cast<std::size_t>(std::int32_t{v} + 32768)];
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

}  // namespace durvek

#endif
