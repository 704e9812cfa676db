// The two options every tool of this host answers, --help and --version.
// Only a first argument that is exactly one of them is an option; every
// other text, -h and --HELP included, is a clock.
#ifndef DURVEK_DURVEK_OPTIONS_H
#define DURVEK_DURVEK_OPTIONS_H

#include <string_view>

#include "conversion/clock_argument.h"
#include "status/status.h"

namespace durvek {

// Whether the first argument is --help or --version.
bool IsOption(const FirstArgument& arg);

// Writes the answer to the option: for --help the usage line followed by a
// few lines on what the tool does, for --version the name and version. No
// file is looked at.
Status AnswerOption(const FirstArgument& arg, std::string_view usage_line);

}  // namespace durvek

#endif
