// A path split at its last separator into the directory it is in and its
// last part, for the walk and for the results replaced whole.
#ifndef DURVEK_PLATFORM_BATCH_PATHS_H
#define DURVEK_PLATFORM_BATCH_PATHS_H

#include <string>
#include <string_view>

namespace durvek::host {

// The characters a path's parts are separated by on this host: '/', and on
// Windows '\' as well; and the one the batch writes between them: '\' on
// Windows, as its users write paths and its programs show them.
#if defined(_WIN32)
inline constexpr std::string_view kPathSeparators = "/\\";
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr std::string_view kPathSeparators = "/";
inline constexpr char kPathSeparator = '/';
#endif

// The path with every separator written as kPathSeparator.
std::string NativePath(std::string path);

// dir and name joined by one separator: name alone in ".", none added after
// a separator that ends dir, nor after a drive ("C:" names the current
// directory of that drive on Windows).
std::string JoinPath(const std::string& dir, const std::string& name);

// The directory part of path: what comes before its last separator; "."
// for a path without one, and the separator itself when the last one is the
// path's first character ("/NAME" is in "/").
std::string DirectoryOf(const std::string& path, std::string_view separators = kPathSeparators);

// What comes after path's last separator: the whole path when it has none.
std::string LastPart(const std::string& path, std::string_view separators = kPathSeparators);

}  // namespace durvek::host

#endif
