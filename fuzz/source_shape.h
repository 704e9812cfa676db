// Fuzz bytes decoded into a source file of the format's own shape, so that
// the targets reach every rule of the format with no seed: a title, a header
// line, data lines whose fields are drawn from their alphabets (right- and
// left-aligned numbers, hexadecimal, signs, blanks, leading zeros, values at
// and past the 16-bit range and near each column's pivot), lines whose
// second character is 0 (every form of the end marker, data-shaped ones
// among them), CR LF, CR, LF-only and Ctrl-Z line ends, lines around 255
// characters, titles of every length (so that the lines after them cross
// the 128-byte blocks at every offset), and files of 5000 and 5001 records.
// Beside it, a clock text from each class of clocks: those of the table,
// above the limit, below 4.77, tiny, long digit strings, and texts that are
// no number.
//
// Every byte string decodes to some file. The bytes are taken in order, one
// choice at a time, and past the end every choice is 0, so choice 0 is
// always the ordinary case (a usual line, CR LF, a header value near its
// pivot): a short input is a small file of the usual form, and a mutation
// of a byte changes one choice of the file.
#ifndef DURVEK_FUZZ_SOURCE_SHAPE_H
#define DURVEK_FUZZ_SOURCE_SHAPE_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace durvek::fuzz {

// The fuzz bytes as a stream of choices.
class Choices {
 public:
  Choices(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  // A choice among n, 1 to 256.
  unsigned Of(unsigned n) { return Byte() % n; }
  // True once in n choices, false for choice 0.
  bool OneIn(unsigned n) { return Of(n) == n - 1; }
  unsigned Word() { return static_cast<unsigned>(Byte()) << 8 | Byte(); }
  template <std::size_t n>
  const char* From(const char* const (&table)[n]) {
    return table[Of(n)];
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// ---- Clock texts -----------------------------------------------------------

inline const char* const kTableClocks[] = {
    "4.77", "8",    "10",     "12",     "16",      "20",  "25", "33",    "35.8",  "6",
    "7.16", "9.54", "4.77E0", "477E-2", "0.477E1", "8.0", "+8", "00008", "19.08", "14.31"};
inline const char* const kAboveLimit[] = {"35.81",  "36",     "40",   "100",  "1E3",
                                          "3.58E1", "358E-1", "1E30", "1E38", "35.800000000001"};
inline const char* const kBelowReference[] = {"4.76", "4",    "3",   "2.5",       "1",
                                              "0.5",  "0.25", "1.5", "4.7699999", "2.385"};
inline const char* const kTinyClocks[] = {"1E-5",   "1E-35", "0.01",  "0.0372", "0.04", "1E-3",
                                          "0.0001", "1E-37", "1E-38", "3E-39",  "0.03", "0.02",
                                          "0.0373", "0.005", "1E-10", "4.77E-3"};
inline const char* const kNoClock[] = {"0",  "-8", "0.0", "36MHz", "7,16", "-0",  "1E-99", "abc",
                                       "8.", ".5", "$8",  "1E",    "1E64", "8 9", "\"8\"", "1E-80"};

// A decimal number of 1 to 3 integer digits, up to 15 fraction digits and an
// optional exponent: texts whose digits fill the accumulator's 40 bits.
inline std::string DigitClock(Choices& c) {
  std::string t;
  if (c.OneIn(8)) t += c.Of(2) == 0 ? "+" : "-";
  for (unsigned i = 0, n = 1 + c.Of(3); i < n; ++i) t += static_cast<char>('0' + c.Of(10));
  if (unsigned f = c.Of(16); f > 0) {
    t += '.';
    for (unsigned i = 0; i < f; ++i) t += static_cast<char>('0' + c.Of(10));
  }
  if (c.OneIn(4)) {
    t += c.Of(2) == 0 ? 'E' : 'e';
    int e = c.OneIn(4) ? static_cast<int>(c.Of(81)) - 40 : static_cast<int>(c.Of(9)) - 4;
    t += std::to_string(e);
  }
  return t;
}

// Most clocks can be used, so that most files are converted; one in eight
// is no number, or any text.
inline std::string ShapeClock(Choices& c) {
  switch (c.Of(16)) {
    case 6:
    case 7:
      return c.From(kAboveLimit);
    case 8:
    case 9:
      return c.From(kBelowReference);
    case 10:
    case 11:
      return c.From(kTinyClocks);
    case 12:
    case 13:
      return DigitClock(c);
    case 14:
      return c.From(kNoClock);
    case 15: {
      static const char kAlphabet[] = "0123456789.+-eE $";
      std::string t;
      for (unsigned i = 0, n = c.Of(16); i < n; ++i) {
        std::uint8_t b = c.Byte();
        t += b < 0xF0 ? kAlphabet[b % (sizeof kAlphabet - 1)] : static_cast<char>(b & 0x7F);
      }
      return t;
    }
    default:
      return c.From(kTableClocks);
  }
}

// ---- Characters and lines --------------------------------------------------

inline constexpr char kCR = 0x0D;
inline constexpr char kLF = 0x0A;
inline constexpr char kCtrlZ = 0x1A;

// A character of free text: mostly printable, one in sixteen a byte that a
// careless reader might take apart (LF, tab, NUL, bytes above 0x7F, the
// digit 0). CR and Ctrl-Z come only as line ends: in the text of a long
// line they would end nearly every file early.
inline char TextChar(Choices& c) {
  std::uint8_t b = c.Byte();
  if (b < 0xF0) return static_cast<char>(0x20 + b % 95);
  static const char kSpecial[] = {kLF, '\t', '\0', '\x80', '\xFF', '0', ' ', '\x7F'};
  return kSpecial[b % sizeof kSpecial];
}

inline std::string FreeText(Choices& c, std::size_t n) {
  std::string t;
  for (std::size_t i = 0; i < n; ++i) t += TextChar(c);
  return t;
}

// Lengths around the line limit of 255 and the block size of 128.
inline std::size_t LongLength(Choices& c) {
  switch (c.Of(4)) {
    case 0:
      return 250 + c.Of(11);
    case 1:
      return 255;
    case 2:
      return 256 + c.Of(64);
    default:
      return 120 + c.Of(16);
  }
}

inline std::string ShapeTitle(Choices& c) {
  static const char* const kTitles[] = {"Sample", "TEST RUN 1", "T", "RUN 01 at 8 MHz", " 0"};
  switch (c.Of(8)) {
    case 1:
      return "";
    case 2:
      return FreeText(c, 1 + c.Of(20));
    case 3:
    case 4:
      return FreeText(c, LongLength(c));
    case 5:
    case 6:
      return FreeText(c, c.Byte());  // every offset of the lines after it in a block
    default:
      return c.From(kTitles);
  }
}

// How a line ends. A file takes one way for every line, or a choice per line.
enum class LineEnd : std::uint8_t { CrLf, Cr, Lf, None, CtrlZ, CrCrLf };

inline LineEnd ChooseLineEnd(Choices& c) {
  unsigned k = c.Of(64);
  if (k < 36) return LineEnd::CrLf;
  if (k < 48) return LineEnd::Cr;
  if (k < 56) return LineEnd::Lf;
  if (k < 60) return LineEnd::None;
  return k < 63 ? LineEnd::CrCrLf : LineEnd::CtrlZ;
}

inline void PutLineEnd(std::string& out, LineEnd e) {
  switch (e) {
    case LineEnd::CrLf:
      out += "\r\n";
      break;
    case LineEnd::Cr:
      out += kCR;
      break;
    case LineEnd::Lf:
      out += kLF;
      break;
    case LineEnd::None:
      break;
    case LineEnd::CtrlZ:
      out += kCtrlZ;
      break;
    case LineEnd::CrCrLf:
      out += "\r\r\n";
      break;
  }
}

// ---- Fields ----------------------------------------------------------------

// The pivots of the three rescaled columns, 0 for the fourth, which is
// copied, and the header's.
inline constexpr int kPivots[4] = {-32768, -24576, -16384, 0};
inline constexpr int kHeaderPivot = 16384;

// A value near the pivot, most often close enough that the rescaling of
// every clock keeps it within the 16-bit range. One below -32768 is turned
// up about the pivot (the edges come from ChooseValue).
inline int NearPivot(Choices& c, int pivot) {
  int v = c.OneIn(4) ? pivot + static_cast<int>(c.Word() % 4096) - 2048
                     : pivot + static_cast<int>(c.Byte()) - 128;
  return v < -32768 ? 2 * pivot - v : v;
}

inline int ChooseValue(Choices& c, int pivot) {
  static const int kEdges[] = {0,      1,      -1,   32767, -32768, 32768, -32769, 16384,
                               -16384, -24576, 9999, -9999, 999,    -999,  99999,  -99999,
                               12000,  16484,  -250, 40,    8191,   16383, -5,     12};
  switch (c.Of(4)) {
    case 1:
      return static_cast<std::int16_t>(c.Word());
    case 2:
      return kEdges[c.Of(sizeof kEdges / sizeof kEdges[0])];
    case 3:
      return static_cast<int>(c.Byte()) - 128;
    default:
      return NearPivot(c, pivot);
  }
}

inline std::string Decimal(Choices& c, int v) {
  std::string digits = std::to_string(v < 0 ? -static_cast<long>(v) : v);
  if (c.OneIn(4)) digits.insert(0, c.Of(3) + 1, '0');  // leading zeros
  std::string sign = v < 0 ? "-" : (c.OneIn(8) ? "+" : "");
  return sign + digits;
}

inline std::string Hexadecimal(Choices& c, int v) {
  char digits[16];
  bool lower = c.Of(2) == 1;
  std::snprintf(digits, sizeof digits, lower ? "%x" : "%X", static_cast<unsigned>(v < 0 ? -v : v));
  return std::string(v < 0 ? "-" : "") + "$" + digits;
}

inline std::string RightAlign(const std::string& t, std::size_t width) {
  if (t.size() >= width) return t.substr(t.size() - width);
  return std::string(width - t.size(), ' ') + t;
}

inline std::string LeftAlign(const std::string& t, std::size_t width) {
  if (t.size() >= width) return t.substr(0, width);
  return t + std::string(width - t.size(), ' ');
}

// A decimal number right-aligned in the field: without its leading zeros
// or plus sign where these would not fit, and taken smaller where the
// number itself would not.
inline std::string RightAlignedDecimal(Choices& c, std::size_t width, int v) {
  std::string t = Decimal(c, v);
  if (t.size() > width) t = std::to_string(v);
  if (t.size() > width) t = std::to_string(v % 100);
  return RightAlign(t, width);
}

// A field of the given width, its characters drawn from the field alphabet.
inline std::string ShapeField(Choices& c, std::size_t width, int pivot) {
  static const char kFieldAlphabet[] = " +-$0123456789abcdefABCDEFx.\t";
  switch (c.Of(32)) {
    case 1:
    case 2:
      return RightAlign(Hexadecimal(c, ChooseValue(c, pivot)), width);
    case 3:
      return LeftAlign(Decimal(c, ChooseValue(c, pivot)), width);
    case 4:
      return std::string(c.Of(width + 1), ' ');
    case 5: {
      std::string t;
      for (std::size_t i = 0; i < width; ++i) t += kFieldAlphabet[c.Of(sizeof kFieldAlphabet - 1)];
      return t;
    }
    case 6: {
      static const char* const kOutside[] = {"99999",  "$8000",  "32768", "-32769", "-$8001",
                                             "$FFFFF", "-$FFFF", "65535", "$7fff",  "-$8000"};
      return RightAlign(c.From(kOutside), width);
    }
    case 7:
      return RightAlign(Decimal(c, ChooseValue(c, pivot)), width - 1);  // one short
    case 8:
      return FreeText(c, width);
    default:
      return RightAlignedDecimal(c, width, ChooseValue(c, pivot));
  }
}

// ---- Data lines ------------------------------------------------------------

inline constexpr std::size_t kFieldWidths[4] = {6, 6, 6, 4};

// The four fields in their columns, the columns between them a blank or,
// now and then, any character.
inline std::string UsualDataLine(Choices& c) {
  std::string line;
  for (int i = 0; i < 4; ++i) {
    if (i > 0) line += c.OneIn(8) ? TextChar(c) : ' ';
    line += ShapeField(c, kFieldWidths[i], kPivots[i]);
  }
  return line;
}

// The end marker's forms: the result files' own " 0", any line whose second
// character is 0, data-shaped ones among them (a number whose second
// character is 0, a left-aligned 10, "-0").
inline std::string EndMarkerLine(Choices& c) {
  static const char* const kMarkers[] = {" 0", "00", "-0", "10", " 0 never read",
                                         "x0", "+0", "$0", "\t0"};
  switch (c.Of(4)) {
    case 0:
      return " 0";
    case 1:
      return c.From(kMarkers);
    default: {
      std::string line = UsualDataLine(c);
      line[1] = '0';
      return line;
    }
  }
}

inline std::string ShapeDataLine(Choices& c) {
  switch (c.Of(16)) {
    case 9:
      return UsualDataLine(c) + FreeText(c, c.Of(2) == 0 ? c.Of(40) : LongLength(c) - 25);
    case 10:
      return UsualDataLine(c).substr(0, c.Of(25));
    case 11:
      return "";
    case 12:
    case 13:
      return EndMarkerLine(c);
    case 14:
      return FreeText(c, c.Of(2) == 0 ? c.Of(8) : c.Byte());
    default:
      return UsualDataLine(c);
  }
}

// ---- The file --------------------------------------------------------------

// The header line: the prefix, then a value near the pivot, or any field;
// now and then another prefix and more text after the field, or a short
// line of any text.
inline std::string ShapeHeader(Choices& c) {
  static const char* const kPrefixes[] = {"HD ", "AB ", "   ", "HD", "H"};
  switch (c.Of(16)) {
    case 13:
      return FreeText(c, c.Of(9));
    case 14: {
      std::string prefix = c.From(kPrefixes);
      return prefix + ShapeField(c, 5, kHeaderPivot) + (c.Of(2) == 0 ? FreeText(c, c.Of(12)) : "");
    }
    case 15:
      return "HD " + ShapeField(c, 5, kHeaderPivot);
    default:
      return "HD " + RightAlignedDecimal(c, 5, NearPivot(c, kHeaderPivot));
  }
}

// Record counts of a file made of a repeated pattern of lines: at the
// limit of 5000 and past it, and around the block size.
inline std::size_t ManyRecords(Choices& c) {
  static const std::size_t kCounts[] = {5000, 5001, 4999, 5000, 5001, 127, 128, 129, 1000};
  std::size_t n = kCounts[c.Of(sizeof kCounts / sizeof kCounts[0])];
  return n == 1000 ? 200 + c.Byte() * 16 : n;
}

// A source file from the choices.
inline std::string ShapeSource(Choices& c) {
  std::string out;
  // One line end for every line (CR LF, CR, LF) or a choice per line.
  unsigned style = c.Of(16);
  auto line_end = [&c, style]() {
    switch (style) {
      case 1:
      case 2:
      case 3:
        return ChooseLineEnd(c);
      case 4:
      case 5:
        return LineEnd::Cr;
      case 6:
        return LineEnd::Lf;
      default:
        return LineEnd::CrLf;
    }
  };
  auto put = [&](std::string_view line) {
    out += line;
    PutLineEnd(out, line_end());
  };
  put(ShapeTitle(c));
  put(ShapeHeader(c));

  if (c.OneIn(8)) {
    // A pattern of lines, repeated to the record count.
    std::string pattern[8];
    unsigned lines = 1 + c.Of(8);
    for (unsigned i = 0; i < lines; ++i) pattern[i] = UsualDataLine(c);
    if (c.OneIn(4)) pattern[c.Of(lines)] = ShapeDataLine(c);
    std::size_t n = ManyRecords(c);
    for (std::size_t k = 0; k < n; ++k) put(pattern[k % lines]);
  } else {
    for (unsigned k = 0, n = c.Of(24); k < n; ++k) put(ShapeDataLine(c));
  }

  switch (c.Of(8)) {
    case 5:
      break;  // no end marker: empty lines from the end on, 5001 records
    case 6:
      put(EndMarkerLine(c));
      break;
    case 7:
      out += kCtrlZ;
      out += FreeText(c, c.Of(16));
      break;
    default:
      put(" 0");
      break;
  }
  // What follows the end marker is never read.
  if (c.OneIn(4)) out += FreeText(c, c.Of(64));
  return out;
}

}  // namespace durvek::fuzz

#endif
