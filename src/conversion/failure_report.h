// The failure report: one line naming the error and the check that failed,
// "Runtime error NNN at SSSS:OOOO." and CR LF.
#ifndef DURVEK_CONVERSION_FAILURE_REPORT_H
#define DURVEK_CONVERSION_FAILURE_REPORT_H

#include <string_view>

#include "status/status.h"

namespace durvek {

struct FailureReport {
  char text[34];  // the line, its CR LF and a NUL
  std::string_view view() const { return {text, sizeof text - 1}; }  // without the NUL
};

// The report of a failed step: the error number as three decimal digits,
// the site as two groups of four uppercase hexadecimal digits.
FailureReport FormatFailureReport(const Status& failure);

}  // namespace durvek

#endif
