// The record line's forms side by side: the words form and, where the
// processor has the vector registers, the vector form, each against the
// plain steps' text for every 16-bit value in every column, at every offset
// of the output buffer, with the bytes around the line watched.
#include "files/record_line.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace durvek {
namespace {

// How far a line's stores reach past its start: the last field's eight-byte
// word begins at byte 21 at the latest.
constexpr std::size_t kLineReach = 21 + 8;

using FormatForm = std::size_t (*)(const RecordTable&, int, char*);

struct Form {
  const char* name;
  FormatForm format;
};

const Form kForms[] = {
    {"words", FormatRecordLineInWords},
#if DURVEK_RECORD_LINE_IN_VECTORS
    {"vectors", FormatRecordLineInVectors},
#endif
};

// The line by the plain steps' integer form.
std::string PlainLine(const std::int16_t (&cols)[4]) {
  std::string line;
  char number[6];
  for (int i = 0; i < 4; ++i) {
    line.append(number, FormatInt(cols[i], number));
    line += i < 3 ? " " : "\r\n";
  }
  return line;
}

RecordTable g_table;

TEST(RecordLineForms, EverySixteenBitValueInEachColumnAtEveryOffset) {
  // The other three columns cycle through values of every width and sign,
  // the extremes among them, so that each field begins at each place it can.
  const std::int16_t others[] = {0,    -1,    7,     -9,    10,     -99,    100, -999,
                                 1000, -9999, 10000, 32767, -32768, -10000, 999, -32767};
  constexpr std::size_t kOthers = sizeof others / sizeof others[0];
  constexpr std::size_t kBlock = TextOutput::kBlockSize;
  // The buffer as it is before each line, all of it unwritten: after each
  // line the bytes it may reach are put back, and then the whole buffer must
  // be as before, or the line wrote outside its reach.
  char buf[kBlock + TextOutput::kLineRoom];
  char unwritten[sizeof buf];
  std::memset(unwritten, '#', sizeof unwritten);
  std::memcpy(buf, unwritten, sizeof buf);
  std::size_t turn = 0;
  for (const Form& form : kForms) {
    for (int column = 0; column < 4; ++column) {
      for (std::int32_t v = -32768; v <= 32767; ++v) {
        std::int16_t cols[4];
        for (int i = 0; i < 4; ++i) cols[i] = others[(turn + 5 * i) % kOthers];
        ++turn;
        cols[column] = static_cast<std::int16_t>(v);
        g_table.colA[1] = cols[0];
        g_table.colB[1] = cols[1];
        g_table.colC[1] = cols[2];
        g_table.colD[1] = cols[3];
        const std::string want = PlainLine(cols);
        for (std::size_t at = 0; at < kBlock; ++at) {
          std::size_t n = form.format(g_table, 1, buf + at);
          bool same = n == want.size() && std::memcmp(buf + at, want.data(), n) == 0;
          char got[kLineReach];
          std::memcpy(got, buf + at, kLineReach);
          std::memcpy(buf + at, unwritten, kLineReach);
          bool within = std::memcmp(buf, unwritten, sizeof buf) == 0;
          if (same && within) continue;
          FAIL() << form.name << ", column " << column << ", value " << v << ", offset " << at
                 << ": [" << std::string(got, n < kLineReach ? n : kLineReach) << "], not [" << want
                 << "]" << (within ? "" : "; wrote outside its reach");
        }
      }
    }
  }
}

}  // namespace
}  // namespace durvek
