// Source file discovery: one pass of the directory search over the current
// directory, keeping up to MaxSourceFiles names that match "*.SI1" in the
// order the search yields them.
#ifndef DURVEK_DURVEK_DISCOVERY_H
#define DURVEK_DURVEK_DISCOVERY_H

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "conversion/source_pattern.h"
#include "platform/directory.h"
#include "status/status.h"

namespace durvek {

// The names stand one after another in a pool sized for 246 names of the
// longest length the host allows, so that a run touches only as much of it
// as its names take: short names, the usual case, leave most of it
// untouched.
struct FileList {
  std::uint32_t start[MaxSourceFiles];
  std::uint16_t length[MaxSourceFiles];
  char pool[MaxSourceFiles * kMaxEntryNameLength];
};

// Fills list and FileCount. A directory that cannot be opened for the
// search, or whose entries cannot be read, stops the run with the error
// number: an unreadable directory is not an empty one.
Status CollectSourceFiles(FileList& list, int& file_count);

// The name at position (from 1) less its last character; the source file is
// it followed by "1", the result file it followed by "G".
std::string_view BaseName(const FileList& list, int position);

}  // namespace durvek

#endif
