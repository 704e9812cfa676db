// The command line's arguments as UTF-8 text, the program name taken off:
// the arguments of main on POSIX, the system's UTF-16 command line split by
// its own rules on Windows.
#ifndef DURVEK_PLATFORM_BATCH_ARGUMENTS_H
#define DURVEK_PLATFORM_BATCH_ARGUMENTS_H

#include <string>
#include <vector>

namespace durvek::host {

std::vector<std::string> ProgramArguments(int argc, char** argv);

}  // namespace durvek::host

#endif
