// The clock of a run, as both programs take it: the first argument of the
// command line read as a number of MHz, limited to 35.8 with the warning
// line, and its ratio to the reference clock of 4.77 MHz, prepared once for
// every record of the run.
#ifndef DURVEK_CONVERSION_CLOCK_ARGUMENT_H
#define DURVEK_CONVERSION_CLOCK_ARGUMENT_H

#include <cstddef>
#include <string_view>

#include "format/clock_ratio.h"
#include "numeric/real6.h"
#include "platform/command_line.h"
#include "status/status.h"

namespace durvek {

inline constexpr int kMaxArgumentLength = 255;

// The line that says a clock above 35.8 was limited to it.
inline constexpr std::string_view kClockLimitedLine =
    "WARNING : Clock speed too high, limiting to 35.8 ...";

// The first argument of the command line: the pieces the host hands over
// are joined with one blank between each two, and an argument is a maximal
// run of bytes whose codes are above 32. Cut to 255 characters.
struct FirstArgument {
  bool present;
  std::size_t length;
  char text[kMaxArgumentLength];

  std::string_view view() const { return {text, length}; }
};

FirstArgument TakeFirstArgument(const CommandLine& command_line);

// The clock from the argument (0 for a rejected text), limited to 35.8;
// true when it was limited, and the warning line is then due.
bool ReadClock(const FirstArgument& arg, Real6& clock);

// The clock's ratio to 4.77, prepared for the records, or the failure that
// makes it unusable: a ratio that is zero or negative (106 at its own
// site), or a division that faults.
Status PrepareRatio(Real6 clock, ClockRatio& clock_ratio);

}  // namespace durvek

#endif
