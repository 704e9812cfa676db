// The sources of a batch: each path given, a source file or a directory
// searched to every depth (symbolic links to directories are not
// followed), every name the converter would take as a source, in the order
// of their paths.
#ifndef DURVEK_BATCH_WALK_H
#define DURVEK_BATCH_WALK_H

#include <string>
#include <vector>

#include "batch/convert.h"
#include "batch/sources.h"
#include "batch/select.h"

namespace durvek::batch {

// Every source, its path, root, relative path and any warning of
// the search set; a path or directory that cannot be searched, and an
// entry that cannot be told a directory or not, is an Outcome already
// failed (error and the directory search's site), so the report names it
// in its place. An entry below a path given whose relative path an
// exclusion matches is left out (a directory with all it holds); the paths
// given themselves are always taken.
//
// A directory given is the root of what it holds. A source file given by a
// relative path that does not climb out ("..") stands at that path below
// "." (so that a list from `find . -print0` keeps its tree under --output);
// one given otherwise stands by its name alone in its own directory.
SourceList FindSources(const std::vector<std::string>& paths,
                       const std::vector<Exclusion>& exclusions = {});

}  // namespace durvek::batch

#endif
