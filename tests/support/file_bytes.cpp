// A file's bytes read and written by path; the same on both hosts.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/harness.h"

namespace durvek::testing {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteAll(const std::string& path, const std::string& bytes) {
  std::filesystem::path parent = std::filesystem::path(path).parent_path();
  if (!parent.empty()) std::filesystem::create_directories(parent);
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

}  // namespace durvek::testing
