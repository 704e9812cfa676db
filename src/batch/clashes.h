// Sources of one run whose results clash: a result that would be written
// over its own source or over another source of the run, and one result
// that two or more sources share. Each result is renamed over what stands
// at its name, so either would lose a source, or keep whichever of the
// results came last, and report them all converted. Such sources fail
// before any source is converted, each with error 5 where its result would
// be created (the converter's number for a result it may not write) and
// words that name the others; nothing is written for any of them.
#ifndef DURVEK_BATCH_CLASHES_H
#define DURVEK_BATCH_CLASHES_H

#include <vector>

#include "batch/sources.h"

namespace durvek::batch {

// Fails each source of the list (those not failed already) whose result
// clashes. Two names are the same file when their directories' identities
// are and their names compare equal as the host compares them (on Windows
// without regard to case); a result that is a symbolic link to a file it
// may replace stands where the rename lands, at the file it leads to. A
// result whose directory is still to be made (--output) stands in the
// nearest directory that exists. Results whose names differ only in ASCII
// case clash where that directory's file system takes them for one name
// (platform/batch/tree.h NamesFoldCase; may_write lets it make a probe
// file there). The list is to be in its final order: the words name the
// other sources in that order.
void RefuseClashingResults(SourceList& list, bool may_write);

}  // namespace durvek::batch

#endif
