// The conversion run: the clock from the command line, the search for source
// files and the conversion of each one, the console lines and the exit code.
#ifndef DURVEK_DURVEK_CONVERSION_RUN_H
#define DURVEK_DURVEK_CONVERSION_RUN_H

#include "conversion/clock_argument.h"
#include "format/clock_ratio.h"
#include "status/status.h"

namespace durvek {

// The clock from the argument, limited to 35.8 with the warning line, and
// its ratio to 4.77, prepared for the records. A ratio that is zero or
// negative cannot be used (106).
Status SettleClock(const FirstArgument& arg, ClockRatio& clock_ratio);

// The whole run, start-up to shut-down; returns the exit code.
int ConversionRun(int argc, const char* const* argv);

}  // namespace durvek

#endif
