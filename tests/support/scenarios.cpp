/*
 * Makes random test input for the tool, from single field texts up to whole directories. Small
 * generators build a field, a line and a clock text; SourceBytes joins lines into a file, and
 * MakeScenario puts such files among earlier results and near-miss names, with arguments beside
 * them. Valid forms are weighted to be common and broken ones rare, so that many runs get past the
 * first check. The generators share nothing but the Rng passed in, which every draw advances:
 * adding, dropping or moving a draw changes what a seed yields from there on.
 */
#include "support/scenarios.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <utility>

#include "support/e2e.h"

namespace durvek::testing {

namespace m = durvek::model;

namespace {

std::string Printable(Rng& rng, std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += rng.Byte(0x20, 0x7E);
  return s;
}

// Any byte but CR and Ctrl-Z, which end lines and text.
std::string AnyBytes(Rng& rng, std::size_t n) {
  std::string s;
  while (s.size() < n) {
    // A refused byte is drawn again, so the length is exactly n. LF is let through, so one
    // generated line can hold a bare LF.
    char c = rng.Byte(0, 255);
    if (c != '\r' && c != '\x1a') s += c;
  }
  return s;
}

// Only ever widens: Pad("12", 5) gives three blanks and "12", while a text already as wide as the
// field comes back whole. Callers that need a hard limit cut with substr afterwards.
std::string Pad(const std::string& text, std::size_t width, bool left_aligned = false) {
  if (text.size() >= width) return text;
  std::string blanks(width - text.size(), ' ');
  return left_aligned ? text + blanks : blanks + text;
}

// Callers pass magnitudes, never negative values: -1 would print as sixteen F digits. The "$" and
// any sign are theirs to add.
std::string HexDigits(Rng& rng, std::int64_t v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, rng.Percent(50) ? "%llX" : "%llx", static_cast<long long>(v));
  return buf;
}

// A value worth rescaling for a record column (0, 1, 2) or the header (3).
std::int64_t InterestingValue(Rng& rng, int column) {
  // One draw in four comes from this list, one from the whole 16-bit range, one from small
  // numbers, and one from around the column's pivot.
  static const std::int64_t kEdges[] = {-32768, -32767, -24577, -24576, -24575, -16385, -16384,
                                        -16383, -1,     0,      1,      100,    8191,   8192,
                                        16383,  16384,  16385,  32766,  32767,  -9999,  -28768};
  switch (rng.Below(4)) {
    case 0:
      return rng.Pick(kEdges);
    case 1:
      return rng.Between(-32768, 32767);
    case 2:
      return rng.Between(-300, 300);
    default: {
      // Column 0 sits at the bottom of the 16-bit range, so it only goes upward from its pivot.
      // The others go both ways: column 1 gives -26576 to -22576.
      const std::int64_t pivots[4] = {-32768, -24576, -16384, 16384};
      return column == 0 ? pivots[0] + rng.Between(0, 2000)
                         : pivots[column] + rng.Between(-2000, 2000);
    }
  }
}

// The text of a field of the given width, valid or not.
std::string FieldText(Rng& rng, std::size_t width, int column, bool first_field) {
  // Widths in use are 6 for the first three record columns, 5 for the header and 4 for the last
  // record column. Several branches return fewer characters than the width, which moves the rest
  // of the line to the left.
  const bool wide = width >= 5;
  std::int64_t v = InterestingValue(rng, column);
  // A narrow field has no room for the column's values, so the one just drawn is dropped. -999 to
  // 9999 is exactly what fits in four characters.
  if (!wide) v = rng.Percent(50) ? rng.Between(-999, 9999) : rng.Between(-20, 20);
  std::string num = std::to_string(v);
  // Matters for the header: -32768 takes six characters and becomes "-3276" in a field of five.
  if (num.size() > width) num = num.substr(0, width);
  unsigned kind = static_cast<unsigned>(rng.Below(100));
  if (kind < 55) return Pad(num, width);  // right-aligned decimal
  if (kind < 60) {                        // leading zeros (a second-column 0 ends the records)
    // Keeps most first fields from getting a zero as their second character, which would end the
    // file's records early.
    if (first_field && rng.Percent(70)) return Pad(num, width);
    std::string digits = std::to_string(v < 0 ? -v : v);
    std::string sign = v < 0 ? "-" : (rng.Percent(30) ? "+" : "");
    // For -42 in width 6 there is room for 3 zeros, so the result runs from "-42" to "-00042". The
    // comparison keeps the unsigned subtraction from wrapping when sign and digits already fill
    // the field.
    std::size_t zeros =
        width > sign.size() + digits.size() ? width - sign.size() - digits.size() : 0;
    return (sign + std::string(rng.Below(zeros + 1), '0') + digits).substr(0, width);
  }
  // A negative value is folded with -(v + 1), so that -32768 becomes +32767 and stays within 16
  // bits; plain negation would give 32768.
  if (kind < 64) return Pad("+" + std::to_string(v < 0 ? -(v + 1) : v), width).substr(0, width);
  if (kind < 72) {  // hexadecimal, either case, maybe signed
    std::int64_t h = v < 0 ? -v : v;
    std::string text = "$" + HexDigits(rng, h);
    if (v < 0 || rng.Percent(10)) text = "-" + text;
    // Too long with its sign: start over from the low byte, unsigned. In width 5, -16385 gives
    // "-$4001", six characters, and so becomes "$1".
    if (text.size() > width) text = "$" + HexDigits(rng, h & 0xFF);
    return Pad(text, width);
  }
  if (kind < 76) return Pad(num, width, true);  // left-aligned: trailing blanks
  if (kind < 80) return std::string(rng.Below(width + 1), ' ');
  if (kind < 88) {
    static const char* const kInvalid[] = {"x1",  "1.5", "\t12", "1 2", "-",   "$", "$-10", "+-3",
                                           "- 5", "$G",  "0x10", "1e3", "--1", "+", "12a",  "$ 1"};
    return Pad(rng.Pick(kInvalid), width).substr(0, width);
  }
  // When the 8 percent draw fails, or the field is narrow, kinds 88 to 91 go on to the arbitrary
  // bytes below. Out-of-range values thus stay well under one percent of fields.
  if (kind < 92 && wide && rng.Percent(8)) {  // valid, but beyond the 16-bit range
    static const char* const kBeyond[] = {"32768",  "-32769", "99999",  "$8000", "$FFFF", "-$8001",
                                          "$FFFFF", "40000",  "-99999", "65535", "$10000"};
    return Pad(rng.Pick(kBeyond), width).substr(0, width);
  }
  if (kind < 96) return AnyBytes(rng, rng.Below(width + 1));
  // Narrows by up to two columns but never below one. A number longer than the reduced width is
  // kept whole.
  return Pad(num, width - std::min<std::size_t>(width - 1, rng.Below(3)));  // a short field
}

std::string Separator(Rng& rng) {
  if (rng.Percent(85)) return " ";
  static const char kSeps[] = {'|', '\t', 'x', '0', '-', '$', '\xa7', '\0', '\n'};
  // Built from a count and a character, because the list holds a NUL, which a C string would lose.
  return std::string(1, rng.Pick(kSeps));
}

std::string DataLine(Rng& rng) {
  unsigned kind = static_cast<unsigned>(rng.Below(100));
  if (kind < 4) return "";
  if (kind < 7) return std::string(1, rng.Byte('0', '9'));
  // With full fields and one-character separators the line has 6+1+6+1+6+1+4 = 25 characters.
  std::string line = FieldText(rng, 6, 0, true) + Separator(rng) + FieldText(rng, 6, 1, false) +
                     Separator(rng) + FieldText(rng, 6, 2, false) + Separator(rng) +
                     FieldText(rng, 4, 3, false);
  if (rng.Percent(10)) line += Printable(rng, rng.Below(30));
  // The cut can fall anywhere, from an empty line to the whole one.
  if (rng.Percent(8)) line = line.substr(0, rng.Below(line.size() + 1));
  return line;
}

std::string HeaderLine(Rng& rng) {
  unsigned kind = static_cast<unsigned>(rng.Below(100));
  if (kind < 1) return "";
  if (kind < 3) return Printable(rng, rng.Below(4));
  std::string prefix = rng.Percent(70) ? "HD " : Printable(rng, 3);
  std::string field;
  if (kind < 88) {
    // Stays within 15284 to 17484, so it fills the five columns exactly.
    field = Pad(std::to_string(16384 + rng.Between(rng.Percent(50) ? -1100 : -300,
                                                   rng.Percent(50) ? 1100 : 300)),
                5);
  } else if (kind < 90) {
    field = Pad(std::to_string(rng.Between(-9999, 32767)), 5);
  } else if (kind < 91) {
    field = rng.Percent(50) ? "99999" : " $8000";
    field = field.substr(0, 5);
  } else if (kind < 96) {
    // 16384 give or take 1024: four hexadecimal digits throughout, which with the "$" fill the
    // field.
    field = Pad("$" + HexDigits(rng, rng.Between(0x3C00, 0x4400)), 5);
  } else {
    field = FieldText(rng, 5, 3, false);
  }
  std::string line = prefix + field;
  if (rng.Percent(30)) line += Printable(rng, rng.Below(12));
  if (rng.Percent(5)) line = line.substr(0, rng.Below(line.size() + 1));
  return line;
}

std::string TitleLine(Rng& rng) {
  switch (rng.Below(10)) {
    case 0:
      return "";
    case 1:
      return AnyBytes(rng, rng.Below(40));
    case 2:
      return Printable(rng, 240 + rng.Below(80));  // around the 255-character cut
    case 3:
      return "Tab\there \x80\xff\xe9 " + Printable(rng, rng.Below(10));
    default:
      return Printable(rng, 1 + rng.Below(30));
  }
}

std::string SourceBytes(Rng& rng) {
  std::vector<std::string> lines;
  lines.push_back(TitleLine(rng));
  lines.push_back(HeaderLine(rng));
  std::size_t records = rng.Percent(10) ? 0 : rng.Below(rng.Percent(15) ? 120 : 16);
  for (std::size_t i = 0; i < records; ++i) lines.push_back(DataLine(rng));
  if (rng.Percent(96)) {
    // Each marker has '0' as its second character, whatever stands before or after it.
    static const char* const kMarkers[] = {" 0",      " 0", " 0", " 0",     "00",
                                           "-0 tail", "10", "x0", " 0 more"};
    lines.push_back(rng.Pick(kMarkers));
    if (rng.Percent(20)) lines.push_back(Printable(rng, rng.Below(20)));
    // Stands after the marker and carries values beyond 16 bits, so reading on past the end of the
    // records would meet them.
    if (rng.Percent(10)) lines.push_back(FieldText(rng, 6, 0, false) + " 99999 $8000");
  }
  // Line ends: CR LF mostly, or one other style, or a mix.
  static const char* const kEnds[] = {"\r\n", "\r", "\n", "\r\r\n", "\n\r"};
  // Drawn once for the file: below 86 all lines end alike, from 86 up each line draws its own end.
  unsigned style = static_cast<unsigned>(rng.Below(100));
  std::string bytes;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    bytes += lines[i];
    bool last = i + 1 == lines.size();
    if (last && rng.Percent(20)) break;  // no line end after the last line
    if (style < 75) {
      bytes += "\r\n";
    } else if (style < 83) {
      bytes += "\r";
    } else if (style < 86) {
      bytes += "\n";
    } else {
      bytes += rng.Pick(kEnds);
    }
  }
  if (rng.Percent(5)) bytes += '\x1a';
  // The test for empty keeps Below from dividing by zero.
  if (rng.Percent(3) && !bytes.empty()) bytes.insert(rng.Below(bytes.size()), 1, '\x1a');
  if (rng.Percent(1)) bytes.clear();
  return bytes;
}

std::string BaseName(Rng& rng) {
  static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-.";
  std::string s;
  std::size_t n = 1 + rng.Below(rng.Percent(10) ? 20 : 8);
  // The -1 leaves out the terminating NUL of the array.
  for (std::size_t i = 0; i < n; ++i) s += kChars[rng.Below(sizeof kChars - 1)];
  if (s == "." || s == "..") s = "D";
  return s;
}

std::string ClockText(Rng& rng) {
  static const char* const kListed[] = {
      "4.77",
      "8",
      "9.54",
      "35.8",
      "36",
      "12",
      "25",
      "33",
      "4",
      "4.7",
      "4.76",
      "1",
      "0.5",
      "0.01",
      "1e-5",
      "1e-30",
      "1e-36",
      "1e-38",
      "3e-39",
      "1e-39",
      "358E-1",
      "1e$A",
      "1e$FFFFFFFF",
      "4.770",
      "477e-2",
      "0.477E1",
      "35.80",
      "35.8000000001",
      "35.7999999999",
      "-8",
      "0",
      "-0",
      "7,16",
      "36MHz",
      "\"8\"",
      ".5",
      "5.",
      "1e+",
      "1e38",
      "10e37",
      "1000",
      "+8",
      "  8",
      "8 x",
      "9.54\t12",
      "\t4.77",
      "99999999999999999999999999999999999999999",
      "0.000000000000001",
      "2.385",
      "4.769999999",
      "4.7700000001",
      "19.08",
      "1E1",
      "1e0",
  };
  // Below 55 a listed text, 55 to 64 a tiny fraction with up to 39 zeros after the point, the rest
  // a number from 0 to 40 with up to 12 decimals.
  unsigned kind = static_cast<unsigned>(rng.Below(100));
  if (kind < 55) return rng.Pick(kListed);
  // A random decimal text: mostly 0 to 40, sometimes tiny or with an exponent.
  std::string text;
  if (rng.Percent(10)) text += rng.Percent(50) ? "-" : "+";
  if (kind < 65) {
    text += "0.";
    text += std::string(rng.Below(40), '0');
    text += std::to_string(1 + rng.Below(999));
  } else {
    text += std::to_string(rng.Below(41));
    if (rng.Percent(70)) {
      text += ".";
      // n is drawn once in the initialiser; a draw in the condition would change the bound on each
      // pass.
      for (std::size_t i = 0, n = 1 + rng.Below(12); i < n; ++i) text += rng.Byte('0', '9');
    }
  }
  if (rng.Percent(15)) {
    text += rng.Percent(50) ? "e" : "E";
    if (rng.Percent(50)) text += rng.Percent(50) ? "-" : "+";
    // One exponent in five is written in hexadecimal, so 40 appears as "$28" or in decimal as
    // "40".
    text +=
        rng.Percent(80) ? std::to_string(rng.Below(45)) : "$" + HexDigits(rng, rng.Between(0, 40));
  }
  if (rng.Percent(3)) text += rng.Percent(50) ? " " : "x";
  return text;
}

}  // namespace

Scenario MakeScenario(Rng& rng) {
  Scenario sc;
  unsigned a = static_cast<unsigned>(rng.Below(100));
  if (a < 3) {
    // no argument at all, or blanks only
  } else if (a < 5) {
    sc.args = {rng.Percent(50) ? " " : "\t"};
  } else {
    sc.args.push_back(ClockText(rng));
    if (rng.Percent(10)) sc.args.push_back(rng.Percent(50) ? "x" : ClockText(rng));
  }
  sc.stdout_to_file = rng.Percent(10);

  std::map<std::string, bool> taken;
  auto add = [&](m::Entry e) {
    // The first entry of a name wins. Names are compared byte by byte, so "A.SI1" and "A.si1" both
    // stay. ".stdout" is kept free because RunOptions uses it by default for the output file in
    // the same directory.
    if (taken.count(e.name) || e.name == ".stdout") return;
    taken[e.name] = true;
    sc.entries.push_back(std::move(e));
  };
  static const char* const kSourceExts[] = {".SI1", ".SI1", ".SI1", ".SI1", ".si1", ".Si1", ".sI1"};
  std::size_t sources = rng.Percent(5) ? 0 : 1 + rng.Below(8);
  for (std::size_t i = 0; i < sources; ++i) {
    // Built by appending: g++ -O3 warns falsely on a chain of + from a literal.
    std::string name = rng.Percent(5) ? "." : "";
    name += BaseName(rng);
    name += rng.Pick(kSourceExts);
    // A directory under a source's name; it gets no earlier result beside it.
    if (rng.Percent(2)) {
      add({name, m::Entry::Kind::Directory, "", false});
      continue;
    }
    // Braces evaluate from left to right, so the bytes are drawn before the read-only flag. Both
    // are drawn even when add then drops the entry as a duplicate.
    add({name, m::Entry::Kind::File, SourceBytes(rng), rng.Percent(5)});
    unsigned r = static_cast<unsigned>(rng.Below(100));
    std::string result = m::ResultNameOf(name);
    // About 85 in 100 sources have no earlier result; the others find one that is writable,
    // read-only or a directory.
    if (r < 12) {
      add({result, m::Entry::Kind::File, AnyBytes(rng, rng.Below(400)), false});
    } else if (r < 14) {
      add({result, m::Entry::Kind::File, "an earlier result", true});
    } else if (r < 15) {
      add({result, m::Entry::Kind::Directory, "", false});
    }
  }
  static const char* const kOtherNames[] = {".SI1", "X.SI2", "X.TXT", "X.SI1~",    "XSI1",
                                            "X.SI", "X.SIG", "X.S1",  "X.SI1.bak", "X.ISI1"};
  for (std::size_t i = 0, n = rng.Below(3); i < n; ++i) {
    std::string name = rng.Pick(kOtherNames);
    // The X stands for a random base name: "X.SI1~" may become "ab.SI1~". ".SI1" is used as it is,
    // with nothing before the extension.
    if (name[0] == 'X') name = BaseName(rng) + name.substr(1);
    add({name, m::Entry::Kind::File, rng.Percent(50) ? SourceBytes(rng) : Printable(rng, 20),
         false});
  }
  return sc;
}

m::Entry File(const std::string& name, const std::string& bytes, bool read_only) {
  return m::Entry{name, m::Entry::Kind::File, bytes, read_only};
}

std::string LongClockText(Rng& rng) {
  std::string text = rng.Percent(80) ? "" : std::string(1 + rng.Below(2), ' ');
  if (rng.Percent(10)) text += rng.Percent(70) ? "+" : "-";
  std::size_t int_digits = 1 + rng.Below(rng.Percent(50) ? 3 : 25);
  std::size_t frac_digits = rng.Percent(30) ? 0 : 1 + rng.Below(rng.Percent(50) ? 6 : 40);
  std::string digits;
  for (std::size_t i = 0; i < int_digits + frac_digits; ++i) digits += rng.Byte('0', '9');
  // Mostly a nonzero first digit, so that the exponent below really sets the size of the number;
  // the rest may start with zeros.
  if (rng.Percent(80)) digits[0] = rng.Byte('1', '9');
  text += digits.substr(0, int_digits);
  if (frac_digits > 0) text += "." + digits.substr(int_digits);
  // Mostly from 1 to 100, sometimes down to 10^-4, sometimes anywhere.
  long exponent = -static_cast<long>(int_digits - 1);
  unsigned kind = static_cast<unsigned>(rng.Below(100));
  // The exponent so far undoes the integer digits: "1234.5" with -3 is 1.2345. This branch makes
  // it 12.345, the next goes down as far as 10^-4 of it, and the third ignores the digit count
  // altogether.
  if (kind < 20) {
    exponent += 1;
  } else if (kind < 35) {
    exponent += static_cast<long>(rng.Between(-4, -1));
  } else if (kind < 45) {
    exponent = static_cast<long>(rng.Between(-80, 45));
  }
  // A zero exponent is usually left out but sometimes written, as "e0" or "E+0".
  if (exponent != 0 || rng.Percent(20)) {
    text += rng.Percent(50) ? "e" : "E";
    if (exponent < 0) {
      text += "-";
    } else if (rng.Percent(30)) {
      text += "+";
    }
    long magnitude = exponent < 0 ? -exponent : exponent;
    text += rng.Percent(20) ? "$" + HexDigits(rng, magnitude) : std::to_string(magnitude);
  }
  return text;
}

std::string ManyRecords(std::size_t n, bool marker, const std::string& last) {
  std::string s = "many\r\nHD 16400\r\n";
  // Each column wraps at its own period, so rows repeat late. Record 70000 has -28304, -23576,
  // -6384 and 0. The remainder is cast to int before the subtraction, which would wrap in
  // std::size_t.
  for (std::size_t i = 0; i < n; ++i)
    s += Rec(static_cast<int>(i % 65536) - 32768, static_cast<int>(i % 3000) - 24576,
             static_cast<int>(i % 20000) - 16384, static_cast<int>(i % 10000)) +
         "\r\n";
  if (!last.empty()) s += last + "\r\n";
  return marker ? s + " 0\r\n" : s;
}

}  // namespace durvek::testing
