// The record line's forms side by side: the words form, the table of
// fields (durvek-batch's) and, in a build that takes the SSE2 vector form,
// the vector form, each for one record
// and for two at once, against the plain steps' text for every 16-bit value
// in every column, at every offset of the output buffer, with the bytes
// around the lines watched.
//
// DURVEK_LINE_OFFSET_STEP=K takes every K-th offset only, one further on for
// each value, so that every offset still meets thousands of values: for a
// run under an emulator, which is some twenty times slower.
#include "format/record_line.h"

#include <memory>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "format/record_line_table.h"
#include "numeric/shortcuts.h"

namespace durvek {
namespace {

using FormatForm = std::size_t (*)(const RecordTable&, int, char*);

// Two records at once by two calls of the words form.
std::size_t TwoLinesInWords(const RecordTable& t, int k, char* out) {
  std::size_t n = FormatRecordLineInWords(t, k, out);
  return n + FormatRecordLineInWords(t, k + 1, out + n);
}

// The form of durvek-batch, from the table of fields, filled here as the
// batch fills it.
std::size_t LineFromTable(const RecordTable& t, int k, char* out) {
  static const std::unique_ptr<FieldWords> table = [] {
    auto fields = std::make_unique<FieldWords>();
    FillFieldWords(*fields);
    return fields;
  }();
  return FormatRecordLineFromTable(*table, t, k, out);
}

// A form and the records it formats at once, 1 or 2, from record 1 on.
struct Form {
  const char* name;
  FormatForm format;
  int records;
};

const Form kForms[] = {
    {"words", FormatRecordLineInWords, 1},
    {"two in words", TwoLinesInWords, 2},
    {"two by the shortcut's choice", FormatTwoRecordLinesShortcut, 2},
    {"from the table of fields", LineFromTable, 1},
#if DURVEK_VECTOR_FORM_SSE2
    {"vectors", FormatRecordLineInVectors, 1},
    {"two in vectors", FormatTwoRecordLinesInVectors, 2},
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

// The form the code takes against the one the configuration asked for: a
// build with the vectors off that still took SSE2 would leave the word
// forms, those of every processor without it, untested.
TEST(VectorForm, IsTheOneTheConfigurationAsks) {
  EXPECT_EQ(kVectorForm == VectorForm::kSse2, DURVEK_EXPECT_SSE2 != 0);
}

RecordTable g_table;

std::size_t OffsetStep() {
  const char* v = std::getenv("DURVEK_LINE_OFFSET_STEP");
  unsigned long step = v != nullptr ? std::strtoul(v, nullptr, 10) : 1;
  return step >= 1 ? step : 1;
}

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
  const std::size_t step = OffsetStep();
  for (const Form& form : kForms) {
    // A second record holds the value one column on, among other
    // neighbours; its line begins wherever the first ends.
    const std::size_t reach = (form.records - 1) * kMaxRecordLine + kRecordLineReach;
    for (int column = 0; column < 4; ++column) {
      for (std::int32_t v = -32768; v <= 32767; ++v) {
        std::string want;
        for (int r = 1; r <= form.records; ++r) {
          std::int16_t cols[4];
          for (int i = 0; i < 4; ++i) cols[i] = others[(turn + 3 * (r - 1) + 5 * i) % kOthers];
          cols[(column + r - 1) % 4] = static_cast<std::int16_t>(v);
          g_table.colA[r] = cols[0];
          g_table.colB[r] = cols[1];
          g_table.colC[r] = cols[2];
          g_table.colD[r] = cols[3];
          want += PlainLine(cols);
        }
        for (std::size_t at = turn % step; at < kBlock; at += step) {
          std::size_t n = form.format(g_table, 1, buf + at);
          bool same = n == want.size() && std::memcmp(buf + at, want.data(), n) == 0;
          char got[kMaxRecordLine + kRecordLineReach];
          std::memcpy(got, buf + at, reach);
          std::memcpy(buf + at, unwritten, reach);
          bool within = std::memcmp(buf, unwritten, sizeof buf) == 0;
          if (same && within) continue;
          FAIL() << form.name << ", column " << column << ", value " << v << ", offset " << at
                 << ": [" << std::string(got, n < reach ? n : reach) << "], not [" << want
                 << "]" << (within ? "" : "; wrote outside its reach");
        }
        ++turn;
      }
    }
  }
}

}  // namespace
}  // namespace durvek
