#include "format/record_line.h"

#include "format/record_line_table.h"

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

template void PutRecordLineStepwise(TextOutput& out, const RecordTable& t, int k);
template void PutRecordLineStepwise(MemoryTextOutput& out, const RecordTable& t, int k);

void FillFieldWords(FieldWords& table) {
  char number[6];
  for (std::size_t i = 0; i < FieldWords::kEntries; ++i) {
    auto v = static_cast<std::int16_t>(static_cast<std::int32_t>(i) - 32768);
    std::size_t n = FormatInt(v, number);
    std::uint64_t w = std::uint64_t{' '} << (8 * n) | std::uint64_t{n + 1} << 56;
    for (std::size_t j = 0; j < n; ++j) w |= Byte(number[j]) << (8 * j);
    table.word[i] = w;
  }
}

}  // namespace durvek
