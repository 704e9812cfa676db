// Source file discovery: one pass of the directory stream over the current
// directory, keeping up to MaxSourceFiles names that match "*.SI1" in the
// order the stream yields them.
#ifndef DURVEK_RUN_DISCOVERY_H
#define DURVEK_RUN_DISCOVERY_H

#include <climits>
#include <cstdint>
#include <string_view>

namespace durvek {

inline constexpr int MaxSourceFiles = 246;
// A name is kept whole, up to the longest the host allows.
inline constexpr int kMaxNameLength = NAME_MAX;

// The names stand one after another in a pool sized for 246 names of the
// longest length, so that a run touches only as much of it as its names
// take: short names, the usual case, leave most of it untouched.
struct FileList {
  std::uint16_t start[MaxSourceFiles];
  std::uint16_t length[MaxSourceFiles];
  char pool[MaxSourceFiles * kMaxNameLength];
};
static_assert(MaxSourceFiles * kMaxNameLength <= 65535, "pool offsets fit 16 bits");

// Fills list and FileCount. A failed search only ends the list.
void CollectSourceFiles(FileList& list, int& file_count);

// The name at position (from 1) less its last character; the source file is
// it followed by "1", the result file it followed by "G".
std::string_view BaseName(const FileList& list, int position);

}  // namespace durvek

#endif
