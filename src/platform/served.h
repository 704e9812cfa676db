// For durvek-batch, which may read and write in whatever sizes are fastest:
// a source's bytes, read whole in a few large requests, handed to the block
// reads of its handle, and a result's bytes gathered from the block writes
// of its handle, to go to the system in one request. The converter's reader
// and writer are the same code either way; only the batch's build of the
// host's file services (DURVEK_SERVED_IO) asks here first. One source and
// one result at a time for each thread.
#ifndef DURVEK_PLATFORM_SERVED_H
#define DURVEK_PLATFORM_SERVED_H

#include <cstddef>

#include "platform/files.h"

namespace durvek {

// From now on the block reads of file take bytes[0..size) in turn, then the
// end of the file; until EndServing, which must come before file is closed
// (its number may be given to the next file opened).
void ServeSource(FileHandle file, const char* bytes, std::size_t size);
void EndServing();

// From now on the block writes of file go to buf[0..capacity); until
// EndGathering, which gives the number of bytes gathered. A write past the
// capacity fails as a disk that is full.
void GatherResult(FileHandle file, char* buf, std::size_t capacity);
std::size_t EndGathering();

// For the host's block read and write: true when the request was for the
// file served (or gathered), then answered here.
bool TakeServed(FileHandle file, char* buf, std::size_t n, std::size_t& got);
bool TakeGathered(FileHandle file, const char* buf, std::size_t n, int& error);

}  // namespace durvek

#endif
