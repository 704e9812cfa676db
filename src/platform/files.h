// File services for source and result files. Each returns 0 or the error
// number of the failure.
#ifndef DURVEK_PLATFORM_FILES_H
#define DURVEK_PLATFORM_FILES_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace durvek {

// An open file as the host names it; kNoFile names none.
using FileHandle = std::intptr_t;
inline constexpr FileHandle kNoFile = -1;

// Opens an existing file for reading only, without blocking, and fails with
// 5 for anything that is not a regular file, which is then never read.
// Symbolic links are followed.
int OpenSourceFile(const char* name, FileHandle& file);

// One read request of up to n bytes; got is 0 at the end of the file.
int ReadBlock(FileHandle file, char* buf, std::size_t n, std::size_t& got);

// Creates the file, or empties an existing regular file, with mode 0666 less
// the umask. An entry that is not a regular file, a dangling symbolic link,
// a regular file without any write permission bit and standard output's own
// file (under any name) fail with 5 and are left as they are. A file this
// call created and then could not use is removed again.
int CreateResultFile(const char* name, FileHandle& file);

// One write request of n bytes; fewer bytes stored is 101, more than asked
// 162.
int WriteBlock(FileHandle file, const char* buf, std::size_t n);

// Releases a source file; never an error.
void CloseFile(FileHandle file);

// Releases a result file. A file system that defers its writes tells at the
// close that data written earlier was lost: EIO (160), or no room (101)
// where ENOSPC or EDQUOT is reported; anything else counts as done.
int CloseResultFile(FileHandle file);

// For durvek-batch, which reads each source whole and must leave even its
// access time as it was under --check.
namespace host {

// Opens a source as OpenSourceFile does, without moving its access time
// where the host allows that.
int OpenSourceQuietly(const std::string& path, FileHandle& file);

// Back to the start of a file open for reading.
int Rewind(FileHandle file);

}  // namespace host

// A result file that could not be completed: emptied through its descriptor,
// released, and its name removed.
void DiscardResultFile(FileHandle file, const char* name);

}  // namespace durvek

#endif
