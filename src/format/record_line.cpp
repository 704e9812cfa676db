/*
 * Writes a record line field by field through Put, and fills the two lookup tables that let a line
 * be built without working out digits. FillFieldWords has to run first, as FillRescaledFieldWords
 * only copies finished words out of its table. Both tables hold value v at entry v + 32768.
 */
#include "format/record_line.h"

#include "format/record_line_table.h"
#include "format/rescale.h"

#include <cstring>
#include <string_view>

namespace durvek {

template <typename Output>
void PutRecordLineStepwise(Output& out, const RecordTable& t, int k) {
  const std::int16_t fields[4] = {t.colA[k], t.colB[k], t.colC[k], t.colD[k]};
  char number[6];
  for (int i = 0; i < 4; ++i) {
    Put(out, {number, FormatInt(fields[i], number)});
    Put(out, i < 3 ? std::string_view{" "} : std::string_view{"\r\n"});
  }
}

// The template's body is visible only here, so each output type needs its own instantiation to
// link.
template void PutRecordLineStepwise(TextOutput& out, const RecordTable& t, int k);
template void PutRecordLineStepwise(MemoryTextOutput& out, const RecordTable& t, int k);

// The magnitudes counted up in decimal from 0 to 32768, the digits in hand
// most significant first: each gives the entry of its value and of its
// negation. (The tests hold every entry to FormatInt.)
void FillFieldWords(FieldWords& table) {
  char digits[5] = {'0'};
  std::size_t n = 1;
  for (std::size_t m = 0; m <= 32768; ++m) {
    std::uint64_t w = 0;
    for (std::size_t j = 0; j < n; ++j) w |= Byte(digits[j]) << (8 * j);
    // 32768 exists only as a negative; its positive entry would lie one past the table.
    if (m <= 32767)
      table.word[32768 + m] = w | std::uint64_t{' '} << (8 * n) | std::uint64_t{n + 1} << 56;
    if (m > 0) {
      table.word[32768 - m] =
          (w << 8 | '-') | std::uint64_t{' '} << (8 * (n + 1)) | std::uint64_t{n + 2} << 56;
    }
    // Add one in decimal: 129 becomes 130, while 99 turns to 00 and then grows to 100.
    std::size_t j = n;
    while (j > 0 && digits[j - 1] == '9') digits[--j] = '0';
    if (j > 0) {
      ++digits[j - 1];
    } else if (n < sizeof digits) {
      std::memmove(digits + 1, digits, n);
      digits[0] = '1';
      ++n;
    }
  }
}

bool FillRescaledFieldWords(const FieldWords& fields, const ClockRatio& ratio,
                            RescaledFieldWords& table) {
  // Without in_range a rescaled value could index outside the fields table.
  if (!ratio.in_range) return false;
  table.reciprocal = ratio.column_reciprocal;
  for (int column = 0; column < 3; ++column) {
    std::int32_t c = kColumnOffset[column];
    for (std::size_t i = 0; i < FieldWords::kEntries; ++i) {
      std::int32_t v = static_cast<std::int32_t>(i) - 32768;
      std::int64_t rescaled = ShortValue(v + c, c, ratio.column_reciprocal);
      table.word[column][i] = fields.word[static_cast<std::size_t>(rescaled + 32768)];
    }
  }
  return true;
}

}  // namespace durvek
