// The result writer at unit level: the integer form, the 128-byte write
// requests of a text output, and whole result files written in a temporary
// directory, every 16-bit value in every column among them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "format/record_line_table.h"
#include "format/records.h"
#include "format/result_writer.h"
#include "format/sites.h"
#include "format/text_output.h"
#include "numeric/real6.h"
#include "support/e2e.h"
#include "support/harness.h"

namespace durvek {
namespace {

using durvek::testing::FirstDifferentLine;
using durvek::testing::Hex;
using durvek::testing::TempDir;

TEST(FormatInt, ShortestFormWithMinusSignOnly) {
  struct Case {
    std::int16_t v;
    const char* text;
  };
  const Case cases[] = {
      {0, "0"},       {-5, "-5"},         {5, "5"},         {9, "9"},     {10, "10"},
      {-10, "-10"},   {100, "100"},       {-1, "-1"},       {1000, "1000"},
      {12345, "12345"}, {32767, "32767"}, {-32767, "-32767"}, {-32768, "-32768"},
      {-9999, "-9999"}, {20000, "20000"},
  };
  for (const Case& c : cases) {
    char out[8] = "#######";
    std::size_t n = FormatInt(c.v, out);
    EXPECT_EQ(std::string(out, n), c.text) << c.v;
    EXPECT_EQ(out[n], '#') << "wrote past its " << n << " characters for " << c.v;
  }
}

TEST(FormatInt, EverySixteenBitValue) {
  for (std::int32_t v = -32768; v <= 32767; ++v) {
    char out[8] = "#######";
    std::size_t n = FormatInt(static_cast<std::int16_t>(v), out);
    ASSERT_EQ(std::string(out, n), std::to_string(v));
    ASSERT_EQ(out[n], '#') << "wrote past its " << n << " characters for " << v;
  }
}

// A socket that keeps the bounds of every write request: each request on the
// one end is one record at the other, a zero-length request included.
class RequestCounter {
 public:
  RequestCounter() {
    if (socketpair(AF_UNIX, SOCK_SEQPACKET, 0, fds_) != 0) std::abort();
  }
  ~RequestCounter() {
    close(fds_[0]);
    close(fds_[1]);
  }
  RequestCounter(const RequestCounter&) = delete;
  RequestCounter& operator=(const RequestCounter&) = delete;

  int write_end() const { return fds_[0]; }

  // The requests made since the last call, in order.
  std::vector<std::string> Take() {
    std::vector<std::string> requests;
    char buf[4096];
    for (;;) {
      ssize_t n = recv(fds_[1], buf, sizeof buf, MSG_DONTWAIT);
      if (n < 0) {
        EXPECT_TRUE(errno == EAGAIN || errno == EWOULDBLOCK) << errno;
        return requests;
      }
      requests.emplace_back(buf, static_cast<std::size_t>(n));
    }
  }

 private:
  int fds_[2];
};

std::vector<std::size_t> Sizes(const std::vector<std::string>& requests) {
  std::vector<std::size_t> sizes;
  for (const auto& r : requests) sizes.push_back(r.size());
  return sizes;
}

std::string Bytes(int n, char first = 'a') {
  std::string s;
  for (int i = 0; i < n; ++i) s += static_cast<char>(first + i % 26);
  return s;
}

using Sz = std::vector<std::size_t>;

TEST(TextOutput, HandsOverExactly128BytesAtATimeAndTheRestAtFlush) {
  RequestCounter sock;
  static TextOutput out;
  StartTextOutput(out, sock.write_end());
  std::string all;
  auto put = [&](const std::string& s) {
    Put(out, s);
    all += s;
  };

  put(Bytes(127));
  EXPECT_EQ(Sizes(sock.Take()), Sz{}) << "127 bytes are held";
  put("");
  EXPECT_EQ(Sizes(sock.Take()), Sz{});
  put("X");
  EXPECT_EQ(Sizes(sock.Take()), Sz{128}) << "the 128th byte fills the buffer";
  put(Bytes(300, 'A'));  // fills it twice more, 44 bytes held
  EXPECT_EQ(Sizes(sock.Take()), (Sz{128, 128}));
  for (int i = 0; i < 20; ++i) put("\r\n");  // line ends cause no request
  EXPECT_EQ(Sizes(sock.Take()), Sz{});
  Flush(out);
  std::vector<std::string> last = sock.Take();
  EXPECT_EQ(Sizes(last), Sz{84});
  EXPECT_EQ(out.error, 0);
  Flush(out);
  EXPECT_EQ(Sizes(sock.Take()), Sz{}) << "an empty buffer makes no request";

  // What went over is the text in order.
  RequestCounter again;
  StartTextOutput(out, again.write_end());
  Put(out, all);
  Flush(out);
  std::string joined;
  for (const auto& r : again.Take()) joined += r;
  EXPECT_EQ(joined, all);
}

TEST(TextOutput, ARegularFileGrowsBy128BytesAtATime) {
  TempDir dir;
  int fd = open((dir / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  auto size = [&] {
    struct stat st;
    EXPECT_EQ(fstat(fd, &st), 0);
    return st.st_size;
  };
  static TextOutput out;
  StartTextOutput(out, fd);
  struct Step {
    int put;
    off_t size;
  };
  const Step steps[] = {{1, 0}, {126, 0}, {1, 128}, {127, 128}, {1, 256}, {300, 512}, {2, 512}};
  std::string all;
  for (const Step& s : steps) {
    std::string text = Bytes(s.put, static_cast<char>('a' + all.size() % 26));
    Put(out, text);
    all += text;
    EXPECT_EQ(size(), s.size) << "after " << all.size() << " bytes";
  }
  Flush(out);
  EXPECT_EQ(size(), static_cast<off_t>(all.size()));
  EXPECT_EQ(out.error, 0);
  close(fd);
  EXPECT_EQ(dir.Read("out"), all);
}

TEST(TextOutput, AMultipleOf128LeavesNothingForTheFlush) {
  RequestCounter sock;
  static TextOutput out;
  StartTextOutput(out, sock.write_end());
  for (int i = 0; i < 16; ++i) Put(out, Bytes(16));  // 256 bytes in small pieces
  Flush(out);
  EXPECT_EQ(Sizes(sock.Take()), (Sz{128, 128}));
}

TEST(TextOutput, NoRequestAfterAFailedOne) {
  // A descriptor open for reading only refuses every write.
  TempDir dir;
  dir.Write("ro", "");
  int fd = open((dir / "ro").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  static TextOutput out;
  StartTextOutput(out, fd);
  Put(out, Bytes(128));
  int error = out.error;
  EXPECT_NE(error, 0);
  close(fd);
  // The descriptor now leads to a socket: a further request would show there.
  RequestCounter sock;
  ASSERT_GE(dup2(sock.write_end(), fd), 0);
  Put(out, Bytes(200));
  Flush(out);
  EXPECT_EQ(out.error, error);
  EXPECT_EQ(Sizes(sock.Take()), Sz{});
  close(fd);
}

// ------------------------------------------------------- whole result files

SourceData g_data;

void SetLine(TextLine& line, const std::string& s) {
  line.length = static_cast<std::uint16_t>(s.size());
  s.copy(line.text, s.size());
}

struct Record {
  std::int16_t a, b, c, d;
};

void Fill(const std::string& title, const std::string& header, std::int16_t header_value,
          const std::vector<Record>& records) {
  SetLine(g_data.TitleLine, title);
  SetLine(g_data.HeaderLine, header);
  g_data.HeaderValue = header_value;
  g_data.RecordCount = static_cast<std::int16_t>(records.size());
  for (std::size_t i = 0; i < records.size(); ++i) {
    g_data.Records.colA[i + 1] = records[i].a;
    g_data.Records.colB[i + 1] = records[i].b;
    g_data.Records.colC[i + 1] = records[i].c;
    g_data.Records.colD[i + 1] = records[i].d;
  }
}

// Writes <base>G in dir at a clock ratio of 1, which leaves every value as it is.
Status WriteIn(const TempDir& dir, const std::string& base) {
  testing::InDirectory in(dir);
  return WriteResultFile(base, g_data, PrepareClockRatio(kReal6One));
}

// The result text of g_data written into a room in memory at ratio 1, and
// the status: what durvek-batch hands to its file in one request.
std::vector<char> g_room(kMaxResultLength + MemoryTextOutput::kRoomPastText);

// The table of fields that durvek-batch fills once for its run.
const FieldWords& Fields() {
  static const std::unique_ptr<FieldWords> table = [] {
    auto t = std::make_unique<FieldWords>();
    FillFieldWords(*t);
    return t;
  }();
  return *table;
}

// The text into a room of capacity at the given ratio, with the record lines
// from the table of fields or without it; the record that failed, if any.
struct InMemory {
  std::string text;
  Status st;
  std::int16_t failed;
};

InMemory WriteToMemoryAs(const FieldWords* fields, const RescaledFieldWords* rescaled,
                         std::size_t capacity, const ClockRatio& ratio) {
  SourceData data = g_data;  // rescaled in place: each form takes its own copy
  data.FailedRecord = 0;
  MemoryTextOutput out = TextOutputToMemory(g_room.data(), capacity);
  out.fields = fields;
  out.rescaled = rescaled;
  Status st = WriteResultText(out, data, ratio);
  return {{g_room.data(), BytesHandedOver(out)}, st, data.FailedRecord};
}

// Every way into memory: the blocks, the table of fields, and for a ratio of
// at least 1 the tables of the rescaled fields too, filled for that ratio;
// they must agree in every byte handed over, the status and the failed
// record. The text and status of the table of fields.
InMemory WriteToMemoryBothWays(std::size_t capacity, const ClockRatio& ratio) {
  auto rescaled = std::make_unique<RescaledFieldWords>();
  bool in_range = FillRescaledFieldWords(Fields(), ratio, *rescaled);
  InMemory blocks = WriteToMemoryAs(nullptr, nullptr, capacity, ratio);
  InMemory table = WriteToMemoryAs(&Fields(), nullptr, capacity, ratio);
  std::vector<std::pair<const char*, InMemory>> ways = {{"the table of fields", table}};
  if (in_range) {
    ways.emplace_back("the tables of the rescaled fields",
                      WriteToMemoryAs(&Fields(), rescaled.get(), capacity, ratio));
  }
  for (const auto& [way, got] : ways) {
    EXPECT_TRUE(got.text == blocks.text) << way << " and the blocks differ at " << capacity
                                         << ": " << FirstDifferentLine(got.text, blocks.text);
    EXPECT_EQ(got.st.error, blocks.st.error) << way << ", " << capacity;
    EXPECT_EQ(got.st.site, blocks.st.site) << way << ", " << capacity;
    EXPECT_EQ(got.failed, blocks.failed) << way << ", " << capacity;
  }
  return table;
}

std::string WriteToMemory(Status& st, std::size_t capacity = g_room.size()) {
  InMemory got = WriteToMemoryBothWays(capacity, PrepareClockRatio(kReal6One));
  st = got.st;
  return got.text;
}

TEST(WriteResultFile, LinesOfTheResult) {
  struct Case {
    const char* what;
    std::string title, header;
    std::int16_t header_value;
    std::vector<Record> records;
    std::string want;
  };
  const Case cases[] = {
      {"no records: three lines", "T", "HD 5", 5, {}, "T\r\nHD 5\r\n 0\r\n"},
      {"empty title", "", "HD 5", 5, {}, "\r\nHD 5\r\n 0\r\n"},
      {"short header written whole", "T", "H", 7, {}, "T\r\nH7\r\n 0\r\n"},
      {"empty header: the number alone", "T", "", -7, {}, "T\r\n-7\r\n 0\r\n"},
      {"what follows the value field is not written", "T", "HD 12000 xyz", 12000, {},
       "T\r\nHD 12000\r\n 0\r\n"},
      {"prefix is three characters, value replaces the rest", "T", "ABCDEFGH", 3, {},
       "T\r\nABC3\r\n 0\r\n"},
      {"zeros", "T", "HD ", 0, {{0, 0, 0, 0}}, "T\r\nHD 0\r\n0 0 0 0\r\n 0\r\n"},
      {"widest record", "T", "HD ", 1, {{-32768, -32768, -32768, -999}},
       "T\r\nHD 1\r\n-32768 -32768 -32768 -999\r\n 0\r\n"},
      {"records in table order", "T", "HD ", 1, {{1, 2, 3, 4}, {-5, 32767, 9, 9999}},
       "T\r\nHD 1\r\n1 2 3 4\r\n-5 32767 9 9999\r\n 0\r\n"},
      {"title with every kind of byte", std::string("a\0\t\x1A\xff\n", 6), "", 0, {},
       std::string("a\0\t\x1A\xff\n\r\n0\r\n 0\r\n", 15)},
  };
  for (const Case& c : cases) {
    TempDir dir;
    Fill(c.title, c.header, c.header_value, c.records);
    Status st = WriteIn(dir, "R.SI");
    ASSERT_TRUE(st.ok()) << c.what << ": " << st.error;
    EXPECT_EQ(Hex(dir.Read("R.SIG")), Hex(c.want)) << c.what;
    EXPECT_EQ(Hex(WriteToMemory(st)), Hex(c.want)) << c.what << ", in memory";
    EXPECT_TRUE(st.ok()) << c.what << ", in memory: " << st.error;
  }
}

// The room durvek-batch gives a result holds the widest one there can be,
// to its last byte; a room that is short of it fails as a full disk does,
// at the line that no longer fits, with the blocks before it handed over.
TEST(WriteResultText, TheWidestResultFillsItsRoomInMemoryExactly) {
  std::vector<Record> widest(MaxRecords, Record{-32768, -32768, -32768, -32768});
  Fill(std::string(MaxLineLength, 't'), "HD 1", -32768, widest);
  Status st;
  std::string got = WriteToMemory(st);
  ASSERT_TRUE(st.ok()) << st.error;
  EXPECT_EQ(got.size(), kMaxResultLength);
  TempDir dir;
  ASSERT_TRUE(WriteIn(dir, "W.SI").ok());
  EXPECT_TRUE(got == dir.Read("W.SIG"));

  struct Case {
    std::size_t capacity;
    Site site;
  };
  const Case cases[] = {
      {0, sites::kTitleLine},
      {MemoryTextOutput::kRoomPastText + 100, sites::kTitleLine},
      {MemoryTextOutput::kRoomPastText + 1000, sites::kRecordLine},
      {kMaxResultLength - 1 + MemoryTextOutput::kRoomPastText, sites::kCloseResult},
  };
  for (const Case& c : cases) {
    got = WriteToMemory(st, c.capacity);
    EXPECT_EQ(st.error, kErrShortWrite) << c.capacity;
    EXPECT_EQ(st.site, c.site) << c.capacity << ": " << std::hex << st.site.offset;
    EXPECT_EQ(got.size() % TextOutput::kBlockSize, 0u) << c.capacity;
    EXPECT_LE(got.size() + MemoryTextOutput::kRoomPastText, std::max(c.capacity, MemoryTextOutput::kRoomPastText)) << c.capacity;
  }
}

// A record that cannot be rescaled stops the result there, by the table of
// fields as by the blocks: the same bytes handed over, the same failure and
// record, wherever among the blocks it falls.
TEST(WriteResultText, ARecordThatCannotBeRescaledInMemory) {
  // At 2 MHz the values grow away from their pivots: a colA of 10000 leaves
  // the range, the pivots stay.
  ClockRatio slow = PrepareClockRatio(Div(FromInt(2), ReferenceClock).value());
  for (int failing : {1, 2, 3, 5, 6, 100, 4999, 5000}) {
    std::vector<Record> records(MaxRecords, Record{-32768, -24576, -16384, -4567});
    records[static_cast<std::size_t>(failing - 1)].a = 10000;
    Fill("T", "HD ", 1, records);
    InMemory got = WriteToMemoryBothWays(g_room.size(), slow);
    EXPECT_EQ(got.st.error, 201) << failing;
    EXPECT_EQ(got.failed, failing);
  }
}

TEST(WriteResultFile, LengthAMultipleOf128IsWrittenWhole) {
  // A title of 100 and its line end, "HD 1" and its line end, 16 records
  // "1 2 3 4" of 9 bytes, the closing line: 102 + 6 + 144 + 4 = 256.
  std::vector<Record> records(16, Record{1, 2, 3, 4});
  std::string title(100, 't');
  TempDir dir;
  Fill(title, "HD 1", 1, records);
  ASSERT_TRUE(WriteIn(dir, "M.SI").ok());
  std::string want = title + "\r\nHD 1\r\n";
  for (int i = 0; i < 16; ++i) want += "1 2 3 4\r\n";
  want += " 0\r\n";
  ASSERT_EQ(want.size(), 256u);
  std::string got = dir.Read("M.SIG");
  EXPECT_EQ(got.size(), 256u);
  EXPECT_EQ(got, want);
}

// The record lines through the writer, two at a time with the shortcuts,
// against the integer form of each value.
TEST(WriteResultFile, EverySixteenBitValueInEachColumn) {
  // Each column in turn runs through all 65536 values, 5000 records to a
  // file; the other columns hold values of every width and sign from a
  // fixed sequence, and the title's length moves the records across the
  // offsets of the 128-byte buffer from file to file.
  TempDir dir;
  std::minstd_rand rng(7);
  auto any = [&rng] { return static_cast<std::int16_t>(rng() >> 8); };
  int file_no = 0;
  for (int column = 0; column < 4; ++column) {
    for (std::int32_t first = -32768; first <= 32767; first += MaxRecords, ++file_no) {
      std::string title(static_cast<std::size_t>(file_no % 128), 't');
      std::string want = title + "\r\nHD 1\r\n";
      SetLine(g_data.TitleLine, title);
      SetLine(g_data.HeaderLine, "HD ");
      g_data.HeaderValue = 1;
      int count = 0;
      RecordTable& t = g_data.Records;
      for (std::int32_t v = first; v <= 32767 && count < MaxRecords; ++v) {
        ++count;
        std::int16_t cols[4] = {any(), any(), any(), any()};
        cols[column] = static_cast<std::int16_t>(v);
        t.colA[count] = cols[0];
        t.colB[count] = cols[1];
        t.colC[count] = cols[2];
        t.colD[count] = cols[3];
        want += std::to_string(cols[0]) + ' ' + std::to_string(cols[1]) + ' ' +
                std::to_string(cols[2]) + ' ' + std::to_string(cols[3]) + "\r\n";
      }
      g_data.RecordCount = static_cast<std::int16_t>(count);
      want += " 0\r\n";
      Status st = WriteIn(dir, "R.SI");
      ASSERT_TRUE(st.ok()) << "column " << column << " from " << first << ": " << st.error;
      std::string got = dir.Read("R.SIG");
      ASSERT_EQ(got.size(), want.size()) << "column " << column << " from " << first << ": "
                                         << FirstDifferentLine(got, want);
      ASSERT_TRUE(got == want) << "column " << column << " from " << first << ": "
                               << FirstDifferentLine(got, want);
      got = WriteToMemory(st);
      ASSERT_TRUE(st.ok() && got == want) << "in memory, column " << column << " from " << first
                                          << ": " << FirstDifferentLine(got, want);
    }
  }
}

TEST(WriteResultFile, ReplacesALongerFileAndCreatesWithTheUmask) {
  TempDir dir;
  dir.Write("R.SIG", std::string(5000, 'o'));
  Fill("T", "HD ", 1, {{1, 2, 3, 4}});
  ASSERT_TRUE(WriteIn(dir, "R.SI").ok());
  EXPECT_EQ(dir.Read("R.SIG"), "T\r\nHD 1\r\n1 2 3 4\r\n 0\r\n");

  mode_t old = umask(027);
  Status st = WriteIn(dir, "N.SI");
  umask(old);
  ASSERT_TRUE(st.ok());
  struct stat sb;
  ASSERT_EQ(stat((dir / "N.SIG").c_str(), &sb), 0);
  EXPECT_EQ(sb.st_mode & 07777, 0640u);
}

}  // namespace
}  // namespace durvek
