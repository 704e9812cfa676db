// Standard output's own file, as the console found it at start-up, for the
// file services: a result file that is the very file standard output writes
// to would be emptied under the console text and then written over by it.
#ifndef DURVEK_PLATFORM_POSIX_STANDARD_OUTPUT_H
#define DURVEK_PLATFORM_POSIX_STANDARD_OUTPUT_H

#include <sys/stat.h>

namespace durvek {

// Whether st (of a file's name or descriptor) is standard output's regular
// file: the same device and inode, under whatever name.
bool IsStandardOutput(const struct stat& st);

}  // namespace durvek

#endif
