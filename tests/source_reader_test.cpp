// The source reader at unit level: number fields, line input from real
// files, columns, and whole source files read in a temporary directory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "format/records.h"
#include "format/source_reader.h"
#include "platform/console.h"
#include "format/sites.h"
#include "support/fixtures.h"
#include "support/harness.h"

namespace durvek {
namespace {

using durvek::testing::Hex;
using durvek::testing::TempDir;

// ---------------------------------------------------------------- fields

TEST(ParseIntField, ExamplesTable) {
  struct Case {
    std::string text;
    std::int32_t value;
  };
  const Case cases[] = {
      {"  1200", 1200},    // leading blanks skipped
      {"   -50", -50},     // sign
      {"   +15", 15},      // plus sign accepted
      {"-32768", -32768},  // lowest value
      {"  $7FF", 2047},    // hexadecimal
      {"  $7ff", 2047},    // hexadecimal digits in either case
      {" -$10", -16},      // sign before "$"
      {"000123", 123},     // leading zeros
      {"    -0", 0},       // minus zero
      {"123   ", 0},       // trailing blanks: invalid
      {" 1 2", 0},         // blank inside: invalid
      {"    x1", 0},       // letter: invalid
      {"   1.5", 0},       // point: invalid
      {"", 0},             // nothing to parse
      {"      ", 0},       // blanks only
      {"     -", 0},       // sign without digits
      {"     $", 0},       // "$" without digits
      {" $-10", 0},        // sign after "$"
      {"\t12", 0},         // a tab is not a blank
      {" 99999", 99999},   // valid, outside the 16-bit range
      {" $8000", 32768},   // valid, outside the 16-bit range
      {"-$8000", -32768},  // inside the range
      // Beyond the table: the widest values six characters can hold, and
      // signs and "$" that stand alone or twice.
      {"-99999", -99999},
      {"999999", 999999},
      {"$FFFFF", 0xFFFFF},
      {"+-5", 0},
      {"--5", 0},
      {"$$1", 0},
      {"+$1f", 31},
      {"12-", 0},
      {"$G", 0},
      {std::string("1\0" "2", 3), 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseIntField(c.text), c.value) << "field [" << c.text << "] " << Hex(c.text);
  }
}

TEST(Columns, TakesOnlyTheColumnsTheLineHas) {
  auto make = [](const std::string& s) {
    TextLine line{};
    line.length = static_cast<std::uint16_t>(s.size());
    s.copy(line.text, s.size());
    return line;
  };
  struct Case {
    std::string line;
    std::size_t a, b;
    std::string want;
  };
  const Case cases[] = {
      {"AB 20000 rest", 4, 8, "20000"},
      {"HD 123", 4, 8, "123"},  // a six-character header line: columns 4 to 6
      {"HD ", 4, 8, ""},        // a is past the end
      {"HD", 4, 8, ""},
      {"", 1, 6, ""},
      {"5", 1, 6, "5"},
      {"    42", 8, 13, ""},
      {"123456789", 8, 13, "89"},
      {"1234567", 7, 7, "7"},
      {"12345678901234567890123456789", 22, 25, "2345"},
  };
  for (const Case& c : cases) {
    TextLine line = make(c.line);
    EXPECT_EQ(Columns(line, {c.a, c.b}), c.want) << "[" << c.line << "] " << c.a << "-" << c.b;
  }
  TextLine full = make(std::string(255, 'x'));
  EXPECT_EQ(Columns(full, {250, 300}).size(), 6u);
}

// ------------------------------------------------------------ line input

// A real file holding the given bytes, open for reading from its start.
class ContentFile {
 public:
  explicit ContentFile(const std::string& bytes) {
    char path[] = "/tmp/durvek-lines-XXXXXX";
    fd_ = mkstemp(path);
    if (fd_ < 0) std::abort();
    unlink(path);
    if (!bytes.empty() &&
        write(fd_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
      std::abort();
    lseek(fd_, 0, SEEK_SET);
  }
  ~ContentFile() { close(fd_); }
  ContentFile(const ContentFile&) = delete;
  ContentFile& operator=(const ContentFile&) = delete;
  int fd() const { return fd_; }
  // How far the reader has asked the system for bytes.
  off_t offset() const { return lseek(fd_, 0, SEEK_CUR); }

 private:
  int fd_;
};

// The first n lines that ReadTextLine gives for the bytes.
std::vector<std::string> ReadLines(const std::string& bytes, int n) {
  ContentFile file(bytes);
  TextInput in;
  StartTextInput(in, file.fd());
  std::vector<std::string> lines;
  for (int i = 0; i < n; ++i) {
    TextLine line{};
    EXPECT_EQ(ReadTextLine(in, line), 0);
    lines.emplace_back(line.view());
  }
  return lines;
}

using Lines = std::vector<std::string>;

std::string Repeat(char c, int n) { return std::string(static_cast<std::size_t>(n), c); }
// n characters that tell their positions apart.
std::string Pattern(int n, char first = 'a') {
  std::string s;
  for (int i = 0; i < n; ++i) s += static_cast<char>(first + i % 26);
  return s;
}

TEST(ReadTextLine, LineEnds) {
  // Tab, NUL, other control characters and bytes from 0x80 up are text.
  const std::string kOrdinary("t\tn\0u\x7f\x80\xff\x1b", 9);
  struct Case {
    const char* what;
    std::string bytes;
    Lines want;
  };
  const Case cases[] = {
      {"CR LF", "one\r\ntwo\r\n", {"one", "two", ""}},
      {"lone CR", "one\rtwo\rthree", {"one", "two", "three"}},
      {"LF after CR dropped, one only", "a\r\n\nb\r\n", {"a", "\nb", ""}},
      {"LF before CR stays", "a\n\r\nb", {"a\n", "b", ""}},
      {"LF-only lines are one line", "Sample\nHD 1\n 0\n", {"Sample\nHD 1\n 0\n", "", ""}},
      {"CR CR LF: an empty line", "a\r\r\nb", {"a", "", "b"}},
      {"LF CR LF", "\n\r\nx", {"\n", "x", ""}},
      {"empty lines", "\r\n\r\n\r\n", {"", "", "", ""}},
      {"last line without line end", "title\r\nlast", {"title", "last", "", ""}},
      {"CR as the last byte", "last\r", {"last", "", ""}},
      {"ordinary characters", kOrdinary + "\r\n", {kOrdinary, ""}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReadLines(c.bytes, static_cast<int>(c.want.size())), c.want) << c.what;
  }
}

TEST(ReadTextLine, EndOfFileGivesEmptyLinesForEver) {
  EXPECT_EQ(ReadLines("", 4), Lines(4, ""));
  EXPECT_EQ(ReadLines("x", 5), (Lines{"x", "", "", "", ""}));
}

TEST(ReadTextLine, CtrlZEndsTheReadableTextForEver) {
  struct Case {
    const char* what;
    std::string bytes;
    Lines want;
  };
  const Case cases[] = {
      {"inside a line", "one\r\ntw\x1Ao\r\nthree\r\n", {"one", "tw", "", "", ""}},
      {"at the start", "\x1A" "abc\r\n", {"", "", ""}},
      {"right after a CR", "a\r\x1A\nb\r\n", {"a", "", ""}},
      {"while a long line is passed over", Pattern(280) + "\x1A" "rest\r\nnext\r\n",
       {Pattern(255), "", ""}},
      {"right after 255 characters", Pattern(255) + "\x1A\r\nnext", {Pattern(255), "", ""}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReadLines(c.bytes, static_cast<int>(c.want.size())), c.want) << c.what;
  }

  // The Ctrl-Z is never consumed: reading on asks the system for nothing more.
  ContentFile file("ab\x1A" + Repeat('z', 400));
  TextInput in;
  StartTextInput(in, file.fd());
  TextLine line{};
  ASSERT_EQ(ReadTextLine(in, line), 0);
  EXPECT_EQ(line.view(), "ab");
  off_t after_first = file.offset();
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(ReadTextLine(in, line), 0);
    EXPECT_EQ(line.length, 0);
  }
  EXPECT_EQ(after_first, 128);
  EXPECT_EQ(file.offset(), 128);
}

TEST(ReadTextLine, KeepsAtMost255CharactersAndPassesOverTheRest) {
  struct Case {
    const char* what;
    std::string bytes;
    Lines want;
  };
  const Case cases[] = {
      {"254", Pattern(254) + "\r\nnext", {Pattern(254), "next"}},
      {"255", Pattern(255) + "\r\nnext", {Pattern(255), "next"}},
      {"256", Pattern(256) + "\r\nnext", {Pattern(255), "next"}},
      {"300", Pattern(300) + "\r\nnext", {Pattern(255), "next"}},
      {"300, lone CR", Pattern(300) + "\rnext", {Pattern(255), "next"}},
      {"LFs in the part passed over", Pattern(260) + "\n\n\nx\r\nnext", {Pattern(255), "next"}},
      {"255 then the LF of a CR LF split off", Pattern(255) + "\r\n\nnext",
       {Pattern(255), "\nnext"}},
      {"255 without line end", Pattern(255), {Pattern(255), ""}},
      {"300 without line end", Pattern(300), {Pattern(255), ""}},
      {"LF-only file longer than 255",
       "title\n" + Repeat('x', 300) + "\nmore\n", {("title\n" + Repeat('x', 300)).substr(0, 255), ""}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReadLines(c.bytes, static_cast<int>(c.want.size())), c.want) << c.what;
  }
}

TEST(ReadTextLine, LinesAndLineEndsAcrossBlockBoundaries) {
  struct Case {
    const char* what;
    std::string bytes;
    Lines want;
  };
  const Case cases[] = {
      // The CR is byte 128 of the file, its LF the first of the next block.
      {"CR LF split", Pattern(127) + "\r\nnext\r\n", {Pattern(127), "next", ""}},
      // The CR ends the first block and nothing follows it in the file.
      {"CR at the end of a full block", Pattern(127) + "\r", {Pattern(127), ""}},
      // The LF after the block-ending CR is not an LF: the next line starts at once.
      {"CR at a block end, no LF", Pattern(127) + "\rnext", {Pattern(127), "next"}},
      {"CR LF at 127 and 128", Pattern(126) + "\r\nnext", {Pattern(126), "next"}},
      {"a line over two boundaries",
       "head\r\n" + Pattern(250, 'A') + "\r\ntail\r\n", {"head", Pattern(250, 'A'), "tail", ""}},
      {"the part passed over ends at a boundary",
       Pattern(255) + Repeat('-', 128 * 3 - 256) + "\r\nnext", {Pattern(255), "next"}},
      {"Ctrl-Z as the first byte of a block",
       Pattern(126) + "\r\n" + "\x1A" "after\r\n", {Pattern(126), "", ""}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReadLines(c.bytes, static_cast<int>(c.want.size())), c.want) << c.what;
  }

  // The file is asked for 128 bytes at a time, and only as far as needed.
  std::string bytes;
  for (int i = 0; i < 40; ++i) bytes += "line" + std::to_string(i) + "\r\n";
  ContentFile file(bytes);
  TextInput in;
  StartTextInput(in, file.fd());
  TextLine line{};
  ASSERT_EQ(ReadTextLine(in, line), 0);
  EXPECT_EQ(line.view(), "line0");
  EXPECT_EQ(file.offset(), 128);
  for (int i = 1; i < 40; ++i) {
    ASSERT_EQ(ReadTextLine(in, line), 0);
    EXPECT_EQ(line.view(), "line" + std::to_string(i));
  }
}

// ------------------------------------------------------ whole source files

Status KeepHeader(const ClockRatio&, std::int16_t&) { return kOk; }

SourceData g_data;

struct ReadOutcome {
  Status status;
  std::string console;
};

// Reads dir/<base>1 with standard output sent to a file, as the run would.
ReadOutcome ReadIn(const TempDir& dir, const std::string& base) {
  std::fflush(stdout);
  int saved_out = dup(1);
  std::string console_path = dir / "console.out";
  int console = open(console_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (saved_out < 0 || console < 0) std::abort();
  Status st;
  {
    testing::InDirectory in(dir);
    dup2(console, 1);
    close(console);
    OpenConsole();
    st = ReadSourceFile(base, KeepHeader, PrepareClockRatio(kReal6One), g_data);
    CloseConsole();
    dup2(saved_out, 1);
    close(saved_out);
  }
  return {st, dir.Read("console.out")};
}

TEST(ReadSourceFile, WorkedExample) {
  TempDir dir;
  dir.Write("EX.SI1", testing::kReaderWorkedExample);
  ReadOutcome r = ReadIn(dir, "EX.SI");
  ASSERT_TRUE(r.status.ok()) << r.status.error;
  EXPECT_EQ(r.console, "Processing Sample title\r\n");
  EXPECT_EQ(g_data.TitleLine.view(), "Sample title");
  EXPECT_EQ(g_data.HeaderLine.view(), "AB 20000 rest");
  EXPECT_EQ(g_data.HeaderValue, 20000);
  ASSERT_EQ(g_data.RecordCount, 9);
  const std::int16_t want[9][4] = {
      {1200, -50, 3000, 12}, {-32768, 32767, 0, 9999}, {15, 2047, 0, 7},
      {0, 123, 0, 0},        {0, -5, 0, 12},           {0, 0, 0, 0},
      {42, 0, 0, 0},         {1, 2, 3, 4},             {5, 0, 0, 0},
  };
  const RecordTable& t = g_data.Records;
  for (int k = 1; k <= 9; ++k) {
    EXPECT_EQ(t.colA[k], want[k - 1][0]) << "record " << k;
    EXPECT_EQ(t.colB[k], want[k - 1][1]) << "record " << k;
    EXPECT_EQ(t.colC[k], want[k - 1][2]) << "record " << k;
    EXPECT_EQ(t.colD[k], want[k - 1][3]) << "record " << k;
  }
}

// Line 3 decides by its second character alone; the line after it would stop
// the run with an out-of-range field if it were ever read.
TEST(ReadSourceFile, EndMarkerIsTheSecondCharacterAlone) {
  struct Case {
    std::string line3;
    int records;           // 0: line 3 is the end marker
    std::int16_t colA;     // of record 1 otherwise
  };
  const Case cases[] = {
      {" 0", 0, 0},
      {"00", 0, 0},
      {"-0", 0, 0},
      {"10", 0, 0},  // a left-aligned 10
      {"20    99      1    2", 0, 0},
      {"x0 anything", 0, 0},
      {std::string("\x00" "0", 2), 0, 0},
      {"\xB0" "0", 0, 0},
      {"", 1, 0},      // an empty line is a record of zeros
      {"0", 1, 0},     // so is a one-character line
      {"7", 1, 7},
      {"0 ", 1, 0},    // a blank second character: data, invalid colA
      {"  0", 1, 0},
      {" 1", 1, 1},
      {" O", 1, 0},    // a letter O
      {"\t0", 0, 0},
  };
  for (const Case& c : cases) {
    TempDir dir;
    dir.Write("M.SI1", "T\r\nHD 1\r\n" + c.line3 + "\r\n 0\r\n 99999 never read\r\n");
    ReadOutcome r = ReadIn(dir, "M.SI");
    ASSERT_TRUE(r.status.ok()) << Hex(c.line3) << ": " << r.status.error;
    EXPECT_EQ(g_data.RecordCount, c.records) << Hex(c.line3);
    if (c.records == 1) {
      EXPECT_EQ(g_data.Records.colA[1], c.colA) << Hex(c.line3);
    }
  }
}

TEST(ReadSourceFile, HeaderValueFromColumnsFourToEight) {
  struct Case {
    std::string header;
    std::int16_t value;
  };
  const Case cases[] = {
      {"HD 12000 xyz", 12000}, {"HD 123", 123},   {"HD", 0},       {"", 0},
      {"HD 12 ", 0},           {"HD -9999", -9999}, {"HD $7FFF", 32767}, {"HD  -$10", -16},
  };
  for (const Case& c : cases) {
    TempDir dir;
    dir.Write("H.SI1", "T\r\n" + c.header + "\r\n 0\r\n");
    ReadOutcome r = ReadIn(dir, "H.SI");
    ASSERT_TRUE(r.status.ok()) << c.header;
    EXPECT_EQ(g_data.HeaderLine.view(), c.header);
    EXPECT_EQ(g_data.HeaderValue, c.value) << c.header;
  }
}

}  // namespace
}  // namespace durvek
