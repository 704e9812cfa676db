// The check sites of the run itself, segment 0001 of the failure report's
// SSSS:OOOO. The README and durvek(1) list every site with what to do after
// its failure (tests/man_test.sh holds both to these lists).
#ifndef DURVEK_CONVERSION_SITES_H
#define DURVEK_CONVERSION_SITES_H

#include "status/status.h"

namespace durvek::sites {

inline constexpr Site kUsageLine{0x0001, 0x0010};
inline constexpr Site kWarningLine{0x0001, 0x0020};
inline constexpr Site kClockRatio{0x0001, 0x0030};
inline constexpr Site kUnusableClock{0x0001, 0x0040};
inline constexpr Site kNoFilesLine{0x0001, 0x0050};
inline constexpr Site kHelpText{0x0001, 0x0060};
inline constexpr Site kVersionLine{0x0001, 0x0070};
inline constexpr Site kDirectorySearch{0x0001, 0x0080};

}  // namespace durvek::sites

#endif
