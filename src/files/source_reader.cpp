#include "files/source_reader.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "numeric/digits.h"
#include "platform/console.h"
#include "platform/files.h"
#include "files/sites.h"

namespace durvek {
namespace {

constexpr char kCR = 0x0D;
constexpr char kLF = 0x0A;
constexpr char kCtrlZ = 0x1A;
constexpr int kNone = -1;  // no character: the end of the file, or a failed read

// The next character without taking it; refills the buffer when it is empty.
int Peek(TextInput& in) {
  if (in.pos == in.len) {
    if (in.at_end || in.error != 0) return kNone;
    std::size_t got = 0;
    in.error = ReadBlock(in.file, in.buf, TextInput::kBlockSize, got);
    in.pos = 0;
    in.len = got;
    if (got == 0) {
      in.at_end = true;
      return kNone;
    }
  }
  return static_cast<unsigned char>(in.buf[in.pos]);
}

// The number of characters at the start of text[0..n) before the first CR
// or Ctrl-Z, n when there is neither.
std::size_t OrdinaryRun(const char* text, std::size_t n) {
  const void* cr = std::memchr(text, kCR, n);
  std::size_t k = cr == nullptr ? n : static_cast<std::size_t>(static_cast<const char*>(cr) - text);
  const void* ctrl_z = std::memchr(text, kCtrlZ, k);
  return ctrl_z == nullptr ? k : static_cast<std::size_t>(static_cast<const char*>(ctrl_z) - text);
}

// The usual line: the rest of the buffer holds all of it and its CR LF.
// Then it is taken here in one pass over the bytes, copied as they are
// scanned, with no request and no call per line; the steps of ReadTextLine
// would take the same characters and leave the buffer at the same place.
// Anything else (a line that runs on into the next block, a Ctrl-Z, a CR
// without LF, the end of the file, a line of 255 characters or more) is
// left for those steps, nothing taken.

// Marks in a word the bytes that are zero: bit 7 of the lowest zero byte is
// set, and no bit below it. Below that byte no byte borrows from the one
// beneath, so each gives b - 1 in its place, and b - 1 and ~b both have bit
// 7 set only for b = 0 (b - 1 has it for b = 0 and b > 0x80, ~b for
// b < 0x80). The lowest zero byte gives 0xFF, marked. Above it a borrow can
// mark bytes that are not zero, so only the lowest mark is looked at.
constexpr std::uint64_t kEveryByte = 0x0101010101010101;
std::uint64_t ZeroByteMarks(std::uint64_t x) {
  return (x - kEveryByte) & ~x & (kEveryByte << 7);
}

// Not 0 just when a word holds a control character, a byte below 0x20, as
// CR and Ctrl-Z are and the rest of a line seldom is. With every byte at
// 0x20 or above nothing borrows, and no byte is marked: b - 0x20 is below
// 0x80 for b below 0x80, and ~b clears bit 7 for the others. Else the
// lowest byte below 0x20 borrows from nothing below it, and b - 0x20 and
// ~b both have bit 7 set there. Only whether any byte is marked is used.
std::uint64_t HasControlByte(std::uint64_t x) {
  return (x - kEveryByte * 0x20) & ~x & (kEveryByte << 7);
}

// The number of bytes at p[0..n) before the first CR or Ctrl-Z, copied to
// out[0..n) as they are scanned (what lies past the count is not part of
// the line). Where the machine keeps the lowest byte
// of a word first, eight bytes are scanned and copied at a time: the lowest
// mark of either byte searched is the first of the two in the text, as
// each one's marks above its first match lie above it. A word without any
// control character is passed at once; only the one that ends the line,
// as a rule, is searched for the two.
std::size_t ScanOrdinary(const char* p, std::size_t n, char* out) {
  std::size_t k = 0;
  if constexpr (std::endian::native == std::endian::little) {
    for (; k + 8 <= n; k += 8) {
      std::uint64_t w;
      std::memcpy(&w, p + k, 8);
      std::memcpy(out + k, &w, 8);
      if (HasControlByte(w) == 0) continue;
      std::uint64_t marks =
          ZeroByteMarks(w ^ (kEveryByte * kCR)) | ZeroByteMarks(w ^ (kEveryByte * kCtrlZ));
      if (marks != 0) return k + static_cast<std::size_t>(std::countr_zero(marks)) / 8;
    }
    // The last bytes, fewer than eight, as the last word of p[0..n). It
    // overlaps bytes already scanned, which hold neither character, so
    // its first mark is the first in those last bytes, and what it stores
    // over the others is what they hold already. So the part of a line at
    // the end of a block is scanned before the refill, not byte by byte.
    if (k != 0 && k < n) {
      std::uint64_t w;
      std::memcpy(&w, p + n - 8, 8);
      std::memcpy(out + n - 8, &w, 8);
      std::uint64_t marks =
          ZeroByteMarks(w ^ (kEveryByte * kCR)) | ZeroByteMarks(w ^ (kEveryByte * kCtrlZ));
      if (marks != 0) return n - 8 + static_cast<std::size_t>(std::countr_zero(marks)) / 8;
      return n;
    }
  }
  for (; k < n; ++k) {
    char c = p[k];
    if (c == kCR || c == kCtrlZ) break;
    out[k] = c;
  }
  return k;
}

bool TakeBufferedLine(TextInput& in, TextLine& line) {
  const char* p = in.buf + in.pos;
  // At most as many characters as the line keeps: a line that reaches that
  // length is left for the steps, which pass over the rest of it.
  std::size_t n = std::min<std::size_t>(in.len - in.pos, MaxLineLength);
  std::size_t k = ScanOrdinary(p, n, line.text);
  if (k + 1 >= n || p[k] != kCR || p[k + 1] != kLF) return false;
  line.length = static_cast<std::uint16_t>(k);
  in.pos += k + 2;
  return true;
}

// A field in the form the data lines hold, decimal digits right-aligned in
// their columns: blanks, at most one "-" right before the digits, and the
// digits up to the end, six characters at most. The width of the numbers
// differs from line to line, so a loop or a branch per character would be
// guessed wrong often; instead the field is taken as one word of eight
// bytes, right-aligned: its last character in byte 7 (byte 0 being the
// lowest), blanks in the bytes below the field. These are leading blanks,
// which change neither the form nor the value. Every step then works on
// all eight bytes at once.

std::uint64_t Byte(char c) { return static_cast<unsigned char>(c); }

// The four bytes at p, p[0] in the lowest byte (one load where the machine
// keeps the lowest byte first: the compilers join the four), and the eight.
// The eight are loaded as one word there outright: where the four fields of
// a line are taken together, g++ no longer joined the bytes of each.
std::uint64_t Load4(const char* p) {
  return Byte(p[0]) | Byte(p[1]) << 8 | Byte(p[2]) << 16 | Byte(p[3]) << 24;
}
std::uint64_t Load8(const char* p) {
  if constexpr (std::endian::native == std::endian::little) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
  }
  return Load4(p) | Load4(p + 4) << 32;
}

// The word of a field of n characters, 1 to 6, from a word whose bytes 0
// to n-1 are those characters: the bytes above are shifted out.
std::uint64_t RightAligned(std::uint64_t text, std::size_t n) {
  return text << (8 * (8 - n)) | kEveryByte * ' ' >> (8 * n);
}

// The word of the n characters at p, reading no others. From four on, two
// loads of four that overlap (the shared bytes are the same in both, so the
// OR keeps them); below four, the first, middle and last, which are all.
std::uint64_t FieldWord(const char* p, std::size_t n) {
  std::uint64_t text =
      n >= 4 ? Load4(p) | Load4(p + n - 4) << (8 * (n - 4))
             : Byte(p[0]) | Byte(p[n / 2]) << (8 * (n / 2)) | Byte(p[n - 1]) << (8 * (n - 1));
  return RightAligned(text, n);
}

// Marks, by bit 7 of each byte, the bytes of x below c, for c from 1 to 128.
// In each byte (b & 0x7F) + (128 - c) is at most 127 + 127, so no byte
// carries into the next; its bit 7 is set exactly when b & 0x7F >= c, and
// the OR with x sets it when b >= 128 as well. What stays clear is b < c.
constexpr std::uint64_t kHighBits = kEveryByte << 7;
std::uint64_t BytesBelow(std::uint64_t x, unsigned c) {
  return ~(((x & (kEveryByte * 0x7F)) + kEveryByte * (128 - c)) | x) & kHighBits;
}

// The value of the field in the word w, of at most six characters, and
// true, when it has the data lines' form; false for any other text, which
// the full parser then takes. Inline: it is taken into the loop over the
// data lines at each of their four fields, with no call.
[[gnu::always_inline]] inline bool RightAlignedDecimal(std::uint64_t w, std::int32_t& value) {
  // A byte is a digit when b ^ '0' is below 10 ('0' is 0x30: exactly the
  // bytes 0x30 to 0x39 give 0 to 9).
  std::uint64_t digits = BytesBelow(w ^ (kEveryByte * '0'), 10);
  // The digits. first marks the lowest one (x & -x keeps the lowest set
  // bit of x), and 0 - first has every bit from it up set: the digits run
  // from there to the end, byte 7, with no gap, when their marks are all
  // the marks of those bits. No digit gives first 0, excluded at once.
  std::uint64_t first = digits & (0 - digits);
  if (digits == 0 || digits != (kHighBits & (0 - first))) return false;
  // So the digits are the bytes from first's up, and in_digits, 0xFF in
  // each of them, has every bit from bit 0 of first's byte up set.
  std::uint64_t in_digits = 0 - (first >> 7);
  // What lies below them: each byte XOR a blank is 0 for a blank and
  // '-' ^ ' ' = 0x0D for a "-". So rest is 0 when they are all blanks, and
  // 0x0D in the byte right below the first digit alone when that one is a
  // "-"; that byte begins 15 bits below first (bit 7 of the digit's byte).
  // The first digit is in byte 2 or above, bytes 0 and 1 being blanks put
  // below the field, so the byte below it is in the word.
  std::uint64_t rest = (w ^ (kEveryByte * ' ')) & ~in_digits;
  std::uint64_t sign = 0x0D * (first >> 15);
  if (rest != 0 && rest != sign) return false;
  // The value. w & 0x0F in each digit byte is its digit, so d holds the
  // digits, the first of the field in the lowest of their bytes, and zeros
  // below them: leading zeros. Then neighbours are joined, the lower one
  // the higher place, in one multiplication a step: d times 1 + m * 2^s
  // adds m times each part to the part above it, and the shift by s brings
  // the sums down into the lower part's place. Every sum stays inside its
  // own part, so nothing carries, and the mask keeps the parts that hold
  // the sums of two whole neighbours:
  //   bytes:          10 * d + next digit  <= 99, in each even byte;
  //   16-bit parts:  100 * p + next pair   <= 9999, in parts 0 and 2;
  //   32-bit halves: 10000 * q + next four <= 99999999, in the low half
  //   (what the high half adds to the product lies above bit 63).
  std::uint64_t d = w & (kEveryByte * 0x0F) & in_digits;
  d = (d * (1 + (10 << 8)) >> 8) & 0x00FF00FF00FF00FF;
  d = (d * (1 + (100 << 16)) >> 16) & 0x0000FFFF0000FFFF;
  d = d * (1 + (std::uint64_t{10000} << 32)) >> 32;
  auto v = static_cast<std::int32_t>(d);  // six digits at most: below 10^6
  value = rest != 0 ? -v : v;
  return true;
}

bool ParseRightAlignedDecimal(std::string_view field, std::int32_t& value) {
  std::size_t n = field.size();
  if (n == 0 || n > 6) return false;  // six digits at most: no overflow
  return RightAlignedDecimal(FieldWord(field.data(), n), value);
}

// Columns a to a + width - 1 of a data line as a number, for a line that
// holds all of them, as it nearly always does. The field's word comes from
// one load of the eight bytes from column a: the line's fixed storage of
// 255 bytes holds them all, and the bytes past the field (past the line's
// end, it may be) are shifted out. A field of any other form goes to the
// full parser.
template <std::size_t a, std::size_t width>
std::int32_t FullDataField(const TextLine& line) {
  static_assert(width >= 1 && width <= 6 && a - 1 + 8 <= MaxLineLength);
  std::int32_t value = 0;
  if (RightAlignedDecimal(RightAligned(Load8(line.text + (a - 1)), width), value)) return value;
  return ParseIntField(Columns(line, a, a + width - 1));
}

// The four fields of a data line, in columns 1-6, 8-13, 15-20 and 22-25.
// Taking them has no effect but the values, so they are all taken before
// any of them is tested or stored. A line that reaches column 25 holds all
// four in full, which is then tested once for the line, not per field. A
// shorter line, rare, has each field taken by the full parser as far as
// the line holds it; for a field it holds in full, that gives the same
// value as FullDataField.
struct DataValues {
  std::int32_t a, b, c, d;
};
constexpr std::size_t kFullDataLine = 25;

DataValues DataFields(const TextLine& line) {
  if (line.length < kFullDataLine) {
    return {ParseIntField(Columns(line, 1, 6)), ParseIntField(Columns(line, 8, 13)),
            ParseIntField(Columns(line, 15, 20)), ParseIntField(Columns(line, 22, 25))};
  }
  return {FullDataField<1, 6>(line), FullDataField<8, 6>(line), FullDataField<15, 6>(line),
          FullDataField<22, 4>(line)};
}

// The next block read in after the untaken rest of the buffer, which moves
// to the start of it, for a line that runs on past the buffer: when the rest
// holds no CR and no Ctrl-Z, the steps of the line would make this very
// request next, as they would when nothing is left. Then the line is whole
// in the buffer, unless it is longer than what the buffer holds. False, with
// nothing read and nothing moved, when the steps would make no request here:
// the rest ends a line, the file is at its end, a read has failed; or when
// the rest is longer than a block, which only a long line leaves.
bool ReadOnAfterRest(TextInput& in) {
  std::size_t rest = in.len - in.pos;
  if (in.at_end || in.error != 0 || rest > TextInput::kBlockSize) return false;
  if (OrdinaryRun(in.buf + in.pos, rest) != rest) return false;
  std::memmove(in.buf, in.buf + in.pos, rest);
  std::size_t got = 0;
  in.error = ReadBlock(in.file, in.buf + rest, TextInput::kBlockSize, got);
  in.pos = 0;
  in.len = rest + got;
  if (got == 0) in.at_end = true;
  return true;
}

// The usual data line: 25 characters holding the four fields in full, each
// in the form RightAlignedDecimal takes, then CR LF. When the buffer holds
// such a line (after reading on, if its end lies past the buffer), its
// values are taken straight from the buffer and so is the line, with no copy
// of it: what ReadTextLine, the end marker's test and DataFields would give
// for it, and the buffer left where ReadTextLine leaves it. False, nothing
// taken, for any other line, which those steps then take from the start.
constexpr std::size_t kUsualDataLine = kFullDataLine + 2;

bool TakeUsualDataLine(TextInput& in, DataValues& v) {
  if (in.len - in.pos < kUsualDataLine && !ReadOnAfterRest(in)) return false;
  if (in.len - in.pos < kUsualDataLine) return false;
  // The buffer has room for eight-byte loads from its bytes held, and at
  // least 27 are held from p: the loads from p reach p[31].
  static_assert(2 * TextInput::kBlockSize - kUsualDataLine + 32 <= TextInput::kBufferSize);
  const char* p = in.buf + in.pos;
  // No byte below 0x20 among the 25 characters, so neither a CR nor a
  // Ctrl-Z; the CR LF right after them; and not the end marker.
  if ((HasControlByte(Load8(p)) | HasControlByte(Load8(p + 8)) | HasControlByte(Load8(p + 16))) !=
      0) {
    return false;
  }
  std::uint64_t last = Load8(p + 24);
  if ((last & 0xFF) < 0x20 || (last >> 8 & 0xFFFF) != (Byte(kCR) | Byte(kLF) << 8)) return false;
  if (p[1] == '0') return false;
  // The fields in columns 1-6, 8-13, 15-20 and 22-25.
  if (!RightAlignedDecimal(RightAligned(Load8(p), 6), v.a) ||
      !RightAlignedDecimal(RightAligned(Load8(p + 7), 6), v.b) ||
      !RightAlignedDecimal(RightAligned(Load8(p + 14), 6), v.c) ||
      !RightAlignedDecimal(RightAligned(Load8(p + 21), 4), v.d)) {
    return false;
  }
  in.pos += kUsualDataLine;
  return true;
}

// The end of a line whose characters are all taken, at the CR or Ctrl-Z
// that the buffer holds next: a Ctrl-Z stays, a CR is passed over, and an
// LF right after it too, which may take a refill.
void EndAtStop(TextInput& in) {
  if (in.buf[in.pos] == kCtrlZ) return;
  ++in.pos;  // the CR
  if (Peek(in) == kLF) ++in.pos;
}

// Passes over the rest of a line up to and including the CR, and an LF
// right after it; a Ctrl-Z or the end of the file stops this, the Ctrl-Z
// not taken.
void PassOverRest(TextInput& in) {
  for (;;) {
    if (Peek(in) == kNone) return;
    std::size_t n = in.len - in.pos;
    std::size_t k = OrdinaryRun(in.buf + in.pos, n);
    in.pos += k;
    if (k < n) break;  // else the buffer holds no end of the line
  }
  EndAtStop(in);
}

// The line in the steps, when the buffer does not hold all of it: its part
// there, refills, the end of the file, a Ctrl-Z, a CR without an LF, a line
// of more than 255 characters. Kept out of ReadTextLine, so that the usual
// line there needs none of what these steps keep in registers.
[[gnu::noinline]] int ReadTextLineInSteps(TextInput& in, TextLine& line) {
  // 1-2. Up to a CR, a Ctrl-Z or the end, at most 255 characters kept. The
  // characters are taken a buffered run at a time, not one by one, copied
  // as they are scanned.
  for (;;) {
    if (Peek(in) == kNone) return in.error;  // nothing left to pass over
    std::size_t room = MaxLineLength - line.length;
    std::size_t n = std::min(in.len - in.pos, room);
    std::size_t k = ScanOrdinary(in.buf + in.pos, n, line.text + line.length);
    line.length = static_cast<std::uint16_t>(line.length + k);
    in.pos += k;
    if (k < n) {
      // 3. A CR or Ctrl-Z, next in the buffer: the line ends there.
      EndAtStop(in);
      return in.error;
    }
    if (line.length == MaxLineLength) break;
  }
  // 3. A full line: the rest of it is passed over.
  PassOverRest(in);
  return in.error;
}

}  // namespace

void StartTextInput(TextInput& in, FileHandle file) {
  in.file = file;
  in.pos = 0;
  in.len = 0;
  in.at_end = false;
  in.error = 0;
}

int ReadTextLine(TextInput& in, TextLine& line) {
  line.length = 0;
  if (TakeBufferedLine(in, line)) return in.error;
  return ReadTextLineInSteps(in, line);
}

std::int32_t ParseIntField(std::string_view field) {
  std::int32_t fast = 0;
  if (ParseRightAlignedDecimal(field, fast)) return fast;
  std::size_t i = 0;
  std::size_t n = field.size();
  // 1-2. Leading blanks; nothing left is invalid.
  while (i < n && field[i] == ' ') ++i;
  if (i == n) return 0;
  // 3. An optional sign, with something after it.
  bool minus = false;
  if (field[i] == '+' || field[i] == '-') {
    minus = field[i] == '-';
    ++i;
    if (i == n) return 0;
  }
  // 4-5. Decimal digits, or "$" and hexadecimal digits, up to the end.
  std::int32_t value = 0;
  if (field[i] == '$') {
    ++i;
    if (i == n) return 0;
    for (; i < n; ++i) {
      int d = HexDigitValue(field[i]);
      if (d < 0) return 0;
      value = value * 16 + d;
    }
  } else {
    for (; i < n; ++i) {
      if (!IsDecimalDigit(field[i])) return 0;
      value = value * 10 + (field[i] - '0');
    }
  }
  // 6. Negated after "-".
  return minus ? -value : value;
}

std::string_view Columns(const TextLine& line, std::size_t a, std::size_t b) {
  if (a > line.length) return {};
  std::size_t last = b < line.length ? b : line.length;
  return {line.text + (a - 1), last - a + 1};
}

Status ReadSourceFile(std::string_view base_name, HeaderStep header_step, const ClockRatio& ratio,
                      SourceData& data) {
  // 1. Open the source file for reading only.
  FileName name;
  if (!FormFileName(base_name, '1', name)) return Fail(3, sites::kOpenSource);
  FileHandle file = kNoFile;
  Status st = Check(OpenSourceFile(name, file), sites::kOpenSource);
  if (!st.ok()) return st;
  TextInput in;  // the buffer of this file, for as long as it is open
  StartTextInput(in, file);

  // 2-3. The title, and the console line that names the file.
  st = Check(ReadTextLine(in, data.TitleLine), sites::kReadTitle);
  if (!st.ok()) return st;
  st = Check(WriteConsoleLine("Processing ", data.TitleLine.view()), sites::kProcessingLine);
  if (!st.ok()) return st;

  // 4-6. The header line, its value, and the header step before any data.
  st = Check(ReadTextLine(in, data.HeaderLine), sites::kReadHeader);
  if (!st.ok()) return st;
  std::int32_t header = ParseIntField(Columns(data.HeaderLine, 4, 8));
  if (!FitsInt16(header)) return Fail(kErrIntRange, sites::kHeaderField);
  data.HeaderValue = static_cast<std::int16_t>(header);
  st = header_step(ratio, data.HeaderValue);
  if (!st.ok()) return st;

  // 7-8. Data lines up to the end marker.
  TextLine line;  // the data line in hand
  RecordTable& t = data.Records;
  int count = 0;
  data.RecordCount = 0;
  for (;;) {
    DataValues v;
    if (!TakeUsualDataLine(in, v)) {
      st = Check(ReadTextLine(in, line), sites::kReadDataLine);
      if (!st.ok()) return st;
      if (line.length >= 2 && line.text[1] == '0') break;
      v = DataFields(line);
    }

    int k = count + 1;
    // Each value is tested against the 16-bit range, then the index, then
    // stored. colD's four characters always fit.
    if (!FitsInt16(v.a)) return Fail(kErrIntRange, sites::kFieldA);
    if (k > MaxRecords) return Fail(kErrIntRange, sites::kRecordIndex);
    t.colA[k] = static_cast<std::int16_t>(v.a);
    if (!FitsInt16(v.b)) return Fail(kErrIntRange, sites::kFieldB);
    t.colB[k] = static_cast<std::int16_t>(v.b);
    if (!FitsInt16(v.c)) return Fail(kErrIntRange, sites::kFieldC);
    t.colC[k] = static_cast<std::int16_t>(v.c);
    t.colD[k] = static_cast<std::int16_t>(v.d);
    count = k;
    data.RecordCount = static_cast<std::int16_t>(count);
  }

  // 9. Close; nothing after the end marker is taken in.
  CloseFile(file);
  return kOk;
}

}  // namespace durvek
