/*
 * Tests a name by its last four characters, whatever the locale.
 */
#include "conversion/source_pattern.h"

namespace durvek {
namespace {

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

bool MatchesSourcePattern(std::string_view name) {
  // Also keeps the subtraction below from wrapping; "A.SI1" is among the shortest matches.
  if (name.size() < 5) return false;
  std::string_view ext = name.substr(name.size() - 4);
  return ext[0] == '.' && Upper(ext[1]) == 'S' && Upper(ext[2]) == 'I' && ext[3] == '1';
}

}  // namespace durvek
