// A first look at a source's bytes, in large reads, for what the reader
// takes without a word: lone LF line ends and a title longer than a line
// may be. Nothing here decides the conversion; a failed read only leaves
// the look incomplete, and the reader then meets the failure itself.
#ifndef DURVEK_BATCH_SCAN_H
#define DURVEK_BATCH_SCAN_H

#include <cstddef>

#include "platform/files.h"

namespace durvek::batch {

struct ByteLook {
  std::size_t title_length = 0;  // characters before the first CR, Ctrl-Z or the end
  std::size_t lone_lf = 0;       // LF bytes not right after a CR
  std::size_t cr = 0;
  std::size_t lone_lf_line = 0;  // the line (CRs before it, plus one) of the first
};

// Reads the open file from its start to its end (or to a Ctrl-Z, where the
// readable text ends).
ByteLook LookAtBytes(FileHandle file);

}  // namespace durvek::batch

#endif
