/*
 * Splits and joins paths purely as text, without asking the file system. Trailing separators are
 * not trimmed: "a/b/" has directory "a/b" and an empty last part.
 */
#include "platform/batch/paths.h"

namespace durvek::host {

std::string DirectoryOf(const std::string& path, std::string_view separators) {
  std::size_t slash = path.find_last_of(separators);
  if (slash == std::string::npos) return ".";
  // For "/a" the slash is at 0; an empty directory here would make JoinPath give a relative name.
  return path.substr(0, slash == 0 ? 1 : slash);
}

std::string LastPart(const std::string& path, std::string_view separators) {
  std::size_t slash = path.find_last_of(separators);
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string NativePath(std::string path) {
  for (char& c : path) {
    if (kPathSeparators.find(c) != std::string_view::npos) c = kPathSeparator;
  }
  return path;
}

std::string JoinPath(const std::string& dir, const std::string& name) {
  if (dir == ".") return name;
  if (dir.empty()) return name;
  if (kPathSeparators.find(dir.back()) != std::string_view::npos) return dir + name;
  // A separator after "C:" would change a drive-relative path into one from the drive's root.
  if (kPathSeparator == '\\' && dir.size() == 2 && dir[1] == ':') return dir + name;
  return dir + kPathSeparator + name;
}

}  // namespace durvek::host
