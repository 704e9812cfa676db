/*
 * Builds expected texts and readable failure messages from the arguments alone, save that
 * StreamOrder asks the directory; RecordLine builds on Rec and ArgsText on Escaped.
 */
#include "support/e2e.h"

#include <cstdio>
#include <cstdlib>

namespace durvek::testing {

std::string Report(int error, const std::string& site) {
  // Room for three digits and the terminator: 5 gives "005", but 1000 would be cut to "100".
  char number[4];
  std::snprintf(number, sizeof number, "%03d", error);
  return "Runtime error " + std::string(number) + " at " + site + ".\r\n";
}

std::string Processing(const std::string& title) { return "Processing " + title + "\r\n"; }

std::string Rec(int a, int b, int c, int d) {
  char line[64];
  // The widths are minimums, so a wider value shifts the columns after it instead of being cut.
  std::snprintf(line, sizeof line, "%6d %6d %6d %4d", a, b, c, d);
  return line;
}

std::string RecordLine(int a, int b, int c, int d) { return Rec(a, b, c, d) + "\r\n"; }

std::string CrLf(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\r\n";
  return s;
}

std::string ResultName(const std::string& source) {
  return source.substr(0, source.size() - 1) + "G";
}

std::string Escaped(const std::string& bytes) {
  std::string s;
  char buf[8];
  // Unsigned, so that byte 0x80 prints as \x80 and is not sign-extended.
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      s += static_cast<char>(c);
    } else {
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      s += buf;
    }
  }
  return s;
}

std::string FirstDifferentLine(const std::string& got, const std::string& want) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < got.size() && i < want.size() && got[i] == want[i]; ++i) {
    if (got[i] == '\n') start = i + 1;
  }
  // start follows the last line feed both texts share, so it lies within both and substr cannot
  // throw: "a\r\nb\r\n" against "a\r\nc\r\n" gives start 3 and "[b], not [c]".
  auto line_at = [start](const std::string& s) {
    std::size_t end = s.find('\r', start);
    return s.substr(start, end == std::string::npos ? std::string::npos : end - start);
  };
  // Appended piece by piece: g++ 12 at -O3 warns falsely of overlapping
  // copies on a chain of + that begins with a literal.
  std::string message = "[";
  message += line_at(got);
  message += "], not [";
  message += line_at(want);
  message += "]";
  return message;
}

std::string ArgsText(const std::vector<std::string>& args) {
  std::string s;
  for (const auto& a : args) {
    s += '[';
    s += Escaped(a);
    s += ']';
  }
  // A single empty argument gives "[]", distinct from no arguments.
  return s.empty() ? "(none)" : s;
}

std::vector<std::string> StreamOrder(const TempDir& dir) { return EntriesInHostOrder(dir); }

}  // namespace durvek::testing
