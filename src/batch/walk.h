// The sources of a batch: each path given, a source file or a directory
// searched to every depth (symbolic links to directories are not
// followed), every name the converter would take as a source, in the order
// of their paths.
#ifndef DURVEK_BATCH_WALK_H
#define DURVEK_BATCH_WALK_H

#include <string>
#include <vector>

#include "batch/convert.h"

namespace durvek::batch {

// One Outcome per source, its path and any warning of the search set; a
// path or directory that cannot be searched, and an entry that cannot be
// told a directory or not, is an Outcome already failed (error and the
// directory search's site), so the report names it in its place.
std::vector<Outcome> FindSources(const std::vector<std::string>& paths);

}  // namespace durvek::batch

#endif
