#include "files/result_writer.h"

#include <bit>
#include <cstring>

#include "files/rescale.h"
#include "platform/files.h"
#include "platform/sites.h"

namespace durvek {
namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kClosingLine = " 0";
constexpr std::size_t kHeaderPrefixLength = 3;

// A line is checked once, after the whole of it.
Status CheckLine(const TextOutput& out, Site site) { return Check(out.error, site); }

// The decimal digits of a magnitude up to 32768 (that of -32768) as
// characters in a word, in the order they are written: the first digit in
// the lowest byte, zero bytes above the last one; count of them, 1 for zero.
// The digits are taken two at a time, the count by comparisons, and the
// leading zeros dropped by one shift: no loop ends at a different step for each
// width of number, which would be guessed wrong as the widths vary.
struct DigitWord {
  std::uint64_t word;
  std::size_t count;
};

// The two digits of each number from 0 to 99, "00" to "99".
struct DigitPairs {
  char pair[100][2];
};
constexpr DigitPairs MakeDigitPairs() {
  DigitPairs t{};
  for (int i = 0; i < 100; ++i) {
    t.pair[i][0] = static_cast<char>('0' + i / 10);
    t.pair[i][1] = static_cast<char>('0' + i % 10);
  }
  return t;
}
constexpr DigitPairs kDigitPairs = MakeDigitPairs();

// The pair for i in the word's byte order, first digit lowest.
std::uint64_t PairWord(std::uint32_t i) {
  return static_cast<std::uint64_t>(static_cast<unsigned char>(kDigitPairs.pair[i][0])) |
         static_cast<std::uint64_t>(static_cast<unsigned char>(kDigitPairs.pair[i][1])) << 8;
}

DigitWord DecimalDigits(std::uint32_t mag) {
  // mag = 10000 * top + 100 * middle + low, top from 0 to 3: two divisions
  // by 100 give all five digits, the last four from the table of pairs.
  std::uint32_t low = mag % 100;
  std::uint32_t rest = mag / 100;
  std::uint32_t middle = rest % 100;
  std::uint32_t top = rest / 100;
  std::uint64_t w = ('0' + top) | PairWord(middle) << 8 | PairWord(low) << 24;
  std::size_t count = 1 + std::size_t{mag >= 10} + std::size_t{mag >= 100} +
                      std::size_t{mag >= 1000} + std::size_t{mag >= 10000};
  return {w >> (8 * (5 - count)), count};
}

// The eight bytes of w at out, its lowest byte first: one store where the
// machine keeps the lowest byte first, byte by byte elsewhere.
void StoreWord(std::uint64_t w, char* out) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(out, &w, sizeof w);
  } else {
    for (int i = 0; i < 8; ++i) out[i] = static_cast<char>(w >> (8 * i));
  }
}

std::uint32_t Magnitude(std::int16_t v) {
  return static_cast<std::uint32_t>(v < 0 ? -std::int32_t{v} : std::int32_t{v});
}

// The longest record line: four numbers of six characters, three blanks,
// CR LF. A line is formatted straight into the output buffer when at least
// kRecordLineRoom bytes are left there, so that it needs no copy and cannot
// fill the buffer (see PutRecordField for the bytes it writes).
constexpr std::size_t kMaxRecordLine = 4 * 6 + 3 + 2;
constexpr std::size_t kRecordLineRoom = 32;

// v in its integer form at out, and its length. Unlike FormatInt it writes
// more than it keeps, in a fixed pattern: a "-" at out[0], which the first
// digit overwrites when v is not negative, then the eight bytes of the digit
// word from out[negative]: the digits and zero bytes after them, which the
// caller overwrites with what follows. So a field that begins at p writes
// no further than out[p + 8]. Record fields begin at 0 and at most 7, 14 and
// 21: a line writes no further than its byte 29, and its line end no further
// than byte 28.
std::size_t PutRecordField(std::int16_t v, char* out) {
  DigitWord dw = DecimalDigits(Magnitude(v));
  std::size_t negative = v < 0 ? 1 : 0;
  out[0] = '-';
  StoreWord(dw.word, out + negative);
  return negative + dw.count;
}

// Record k in its line at out: at most kMaxRecordLine characters are kept,
// and no byte beyond out[kRecordLineRoom - 1] is written.
std::size_t PutRecordLine(const RecordTable& t, int k, char* out) {
  static_assert(kMaxRecordLine < kRecordLineRoom && 21 + 8 < kRecordLineRoom);
  std::size_t n = PutRecordField(t.colA[k], out);
  out[n++] = ' ';
  n += PutRecordField(t.colB[k], out + n);
  out[n++] = ' ';
  n += PutRecordField(t.colC[k], out + n);
  out[n++] = ' ';
  n += PutRecordField(t.colD[k], out + n);
  out[n++] = '\r';
  out[n++] = '\n';
  return n;
}

}  // namespace

void StartTextOutput(TextOutput& out, int fd) {
  out.fd = fd;
  out.len = 0;
  out.error = 0;
}

void Put(TextOutput& out, std::string_view text) {
  while (!text.empty() && out.error == 0) {
    std::size_t room = TextOutput::kBlockSize - out.len;
    std::size_t n = text.size() < room ? text.size() : room;
    std::memcpy(out.buf + out.len, text.data(), n);
    out.len += n;
    text.remove_prefix(n);
    if (out.len == TextOutput::kBlockSize) {
      out.error = WriteBlock(out.fd, out.buf, TextOutput::kBlockSize);
      out.len = 0;
    }
  }
}

void Flush(TextOutput& out) {
  if (out.error == 0 && out.len > 0) out.error = WriteBlock(out.fd, out.buf, out.len);
  out.len = 0;
}

std::size_t FormatInt(std::int16_t v, char* out) {
  // Digits from the right into a scratch area, then copied out in order.
  char digits[6];
  std::size_t n = 0;
  std::int32_t mag = v < 0 ? -std::int32_t{v} : v;
  do {
    digits[n++] = static_cast<char>('0' + mag % 10);
    mag /= 10;
  } while (mag != 0);
  std::size_t len = 0;
  if (v < 0) out[len++] = '-';
  while (n > 0) out[len++] = digits[--n];
  return len;
}

Status WriteResultFile(std::string_view base_name, SourceData& data, Real6 clock_ratio) {
  // 1-2. Form the name and create the file.
  FileName name;
  if (!FormFileName(base_name, 'G', name)) return Fail(3, sites::kCreateResult);
  int fd = -1;
  Status st = Check(CreateResultFile(name, fd), sites::kCreateResult);
  if (!st.ok()) return st;
  static TextOutput out;  // fixed storage, one file at a time
  StartTextOutput(out, fd);
  char number[6];

  // 3. The title line.
  Put(out, data.TitleLine.view());
  Put(out, kLineEnd);
  st = CheckLine(out, sites::kTitleLine);
  if (!st.ok()) return st;

  // 4. The header prefix and the rescaled header value.
  std::string_view header = data.HeaderLine.view();
  Put(out, header.substr(0, kHeaderPrefixLength));
  Put(out, {number, FormatInt(data.HeaderValue, number)});
  Put(out, kLineEnd);
  st = CheckLine(out, sites::kHeaderLine);
  if (!st.ok()) return st;

  // 5. Each record, rescaled just before its line.
  RecordTable& t = data.Records;
  for (int k = 1; k <= data.RecordCount; ++k) {
    st = RescaleRecord(t, k, clock_ratio);
    if (!st.ok()) {
      // No file without its closing line is left behind.
      CloseFile(fd);
      RemoveFile(name);
      return st;
    }
    // Straight into the buffer when the line has room there: it then
    // cannot fill the buffer, so no request is due. Else through Put,
    // which makes the request once the buffer is full.
    if (out.error == 0 && TextOutput::kBlockSize - out.len >= kRecordLineRoom) {
      out.len += PutRecordLine(t, k, out.buf + out.len);
    } else {
      char line[kRecordLineRoom];
      Put(out, {line, PutRecordLine(t, k, line)});
    }
    st = CheckLine(out, sites::kRecordLine);
    if (!st.ok()) return st;
  }

  // 6. The closing line.
  Put(out, kClosingLine);
  Put(out, kLineEnd);
  st = CheckLine(out, sites::kClosingLine);
  if (!st.ok()) return st;

  // 7. Hand over the rest, then release the file.
  Flush(out);
  st = Check(out.error, sites::kCloseResult);
  if (!st.ok()) return st;
  CloseFile(fd);
  return kOk;
}

}  // namespace durvek
