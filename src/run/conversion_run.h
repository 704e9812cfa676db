// The conversion run: the clock from the command line, the search for source
// files and the conversion of each one, the console lines and the exit code.
#ifndef DURVEK_RUN_CONVERSION_RUN_H
#define DURVEK_RUN_CONVERSION_RUN_H

#include <cstddef>

#include "files/clock_ratio.h"
#include "numeric/real6.h"
#include "platform/process.h"
#include "platform/status.h"

namespace durvek {

inline constexpr int kMaxArgumentLength = 255;

// The first argument of the command line: the pieces the host hands over
// are joined with one blank between each two, and an argument is a maximal
// run of bytes whose codes are above 32. Cut to 255 characters.
struct FirstArgument {
  bool present;
  std::size_t length;
  char text[kMaxArgumentLength];
};

FirstArgument TakeFirstArgument(const CommandLine& command_line);

// The clock from the argument, limited to 35.8 with the warning line, and
// its ratio to 4.77, prepared for the records. A ratio that is zero or
// negative cannot be used (106).
Status SettleClock(const FirstArgument& arg, ClockRatio& clock_ratio);

// SettleClock's steps without the console: the clock from the argument (0
// for a rejected text), limited to 35.8, true when it was limited; then its
// ratio to 4.77, prepared, or the failure that makes it unusable.
bool ReadClock(const FirstArgument& arg, Real6& clock);
Status PrepareRatio(Real6 clock, ClockRatio& clock_ratio);

// The whole run, start-up to shut-down; returns the exit code.
int ConversionRun(int argc, const char* const* argv);

}  // namespace durvek

#endif
