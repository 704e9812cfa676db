#include "format/record_line.h"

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

}  // namespace durvek
