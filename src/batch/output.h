// Results in a tree of their own (--output DIR): each at its source's path
// below the path argument that found it, in directories made as they are
// needed; the sources and their directories are never written.
#ifndef DURVEK_BATCH_OUTPUT_H
#define DURVEK_BATCH_OUTPUT_H

#include <string>

#include "status/status.h"

namespace durvek::batch {

// DIR/RELATIVE with RELATIVE's result name.
std::string OutputResultPath(const std::string& output, const std::string& relative);

// Makes the directories that result is to stand in, each level from the
// first missing one down (a directory another worker made meanwhile is no
// failure). A failure is the error of the level that failed where the
// result would be created, with words naming that directory.
Status MakeDirectoriesFor(const std::string& result, std::string& words);

// For --check, which makes nothing: the failure MakeDirectoriesFor would
// meet at a level where something other than a directory stands.
Status CheckDirectoriesFor(const std::string& result, std::string& words);

}  // namespace durvek::batch

#endif
