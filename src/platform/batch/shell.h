// The commands the report's advice gives for mending a source, written for
// the shell a user of this host types them into: sh on POSIX, PowerShell on
// Windows (which has no sed or truncate). Each works on the file's bytes
// exactly, whatever they are, and each is tested by running it as written.
#ifndef DURVEK_PLATFORM_BATCH_SHELL_H
#define DURVEK_PLATFORM_BATCH_SHELL_H

#include <cstddef>
#include <string>

namespace durvek::host {

// Gives every line of the file CR LF line ends: a lone LF gets its CR, and
// a line end that has one keeps it.
std::string CrLfCommand(const std::string& file);

// Appends the end marker line " 0"; line_open: ends the file's last line
// first, which the file left without its line end.
std::string AppendEndMarkerCommand(const std::string& file, bool line_open);

// Cuts the file to its first 'length' bytes, then appends the end marker as
// AppendEndMarkerCommand does.
std::string CutAndEndCommand(const std::string& file, std::size_t length, bool line_open);

// Removes every Ctrl-Z byte (1A) from the file.
std::string RemoveCtrlZCommand(const std::string& file);

// Removes the file.
std::string RemoveFileCommand(const std::string& file);

}  // namespace durvek::host

#endif
