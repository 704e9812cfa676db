// Standard output's own disk file, as the console found it at start-up, for
// the file services: a result file that is the very file standard output
// writes to would be emptied under the console text and then written over by
// it.
#ifndef DURVEK_PLATFORM_WINDOWS_STANDARD_OUTPUT_H
#define DURVEK_PLATFORM_WINDOWS_STANDARD_OUTPUT_H

#include <windows.h>

namespace durvek {

// Whether info (of an open file) is standard output's disk file: the same
// volume serial number and file index, under whatever name.
bool IsStandardOutput(const BY_HANDLE_FILE_INFORMATION& info);

}  // namespace durvek

#endif
