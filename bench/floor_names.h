// The names both I/O floors take as sources: "*.SI1", the extension's
// letters in either case, as the tool's pattern takes them.
#ifndef DURVEK_BENCH_FLOOR_NAMES_H
#define DURVEK_BENCH_FLOOR_NAMES_H

#include <cstddef>
#include <cstring>

inline bool IsSourceName(const char* name) {
  std::size_t n = std::strlen(name);
  if (n < 5) return false;
  const char* ext = name + n - 4;
  return ext[0] == '.' && (ext[1] == 'S' || ext[1] == 's') && (ext[2] == 'I' || ext[2] == 'i') &&
         ext[3] == '1';
}

#endif
