#include "platform/batch/shell.h"

namespace durvek::host {
namespace {

// The path in single quotes, each quote in it closed, escaped and opened
// again, so that sh takes every other character as it stands.
std::string Quoted(const std::string& file) {
  std::string q = "'";
  for (char c : file) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// printf's argument: the end marker line, with a line end first if asked.
std::string MarkerBytes(bool line_open) { return line_open ? R"('\r\n 0\r\n')" : R"(' 0\r\n')"; }

}  // namespace

std::string CrLfCommand(const std::string& file) { return "sed -i 's/\\r*$/\\r/' " + Quoted(file); }

std::string AppendEndMarkerCommand(const std::string& file, bool line_open) {
  return "printf " + MarkerBytes(line_open) + " >> " + Quoted(file);
}

std::string CutAndEndCommand(const std::string& file, std::size_t length, bool line_open) {
  return "truncate -s " + std::to_string(length) + " " + Quoted(file) + " && " +
         AppendEndMarkerCommand(file, line_open);
}

std::string RemoveCtrlZCommand(const std::string& file) {
  return "sed -i 's/\\x1a//g' " + Quoted(file);
}

std::string RemoveFileCommand(const std::string& file) { return "rm -- " + Quoted(file); }

}  // namespace durvek::host
