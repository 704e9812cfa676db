#include "conversion/failure_report.h"

#include <cstring>

namespace durvek {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// The four hexadecimal digits of v at out, the highest first.
void PutHex4(unsigned v, char* out) {
  for (int i = 0; i < 4; ++i) out[i] = kHexDigits[(v >> (12 - 4 * i)) & 0xF];
}

}  // namespace

FailureReport FormatFailureReport(const Status& failure) {
  constexpr char kPattern[] = "Runtime error NNN at SSSS:OOOO.\r\n";
  static_assert(sizeof kPattern == sizeof FailureReport::text);
  FailureReport report;
  std::memcpy(report.text, kPattern, sizeof kPattern);
  // Every error number of the tool lies below 1000 (all below 256).
  report.text[14] = static_cast<char>('0' + failure.error / 100 % 10);
  report.text[15] = static_cast<char>('0' + failure.error / 10 % 10);
  report.text[16] = static_cast<char>('0' + failure.error % 10);
  PutHex4(failure.site.segment, report.text + 21);
  PutHex4(failure.site.offset, report.text + 26);
  return report;
}

}  // namespace durvek
