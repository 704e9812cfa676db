#include "platform/batch/paths.h"

namespace durvek::host {

std::string DirectoryOf(const std::string& path, std::string_view separators) {
  std::size_t slash = path.find_last_of(separators);
  if (slash == std::string::npos) return ".";
  return path.substr(0, slash == 0 ? 1 : slash);
}

std::string LastPart(const std::string& path, std::string_view separators) {
  std::size_t slash = path.find_last_of(separators);
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace durvek::host
