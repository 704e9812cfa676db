// Hexadecimal pairs of bytes, for failure messages; the same on both hosts.
#include "support/harness.h"

namespace durvek::testing {

std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string s;
  for (unsigned char c : bytes) {
    if (!s.empty()) s += ' ';
    s += kDigits[c >> 4];
    s += kDigits[c & 15];
  }
  return s;
}

}  // namespace durvek::testing
