// A source read whole, in large requests, and a first look at its bytes for
// what the reader takes without a word: lone LF line ends and a title longer
// than a line may be. The bytes then serve the reader's block reads.
#ifndef DURVEK_BATCH_SCAN_H
#define DURVEK_BATCH_SCAN_H

#include <cstddef>
#include <vector>

#include "platform/files.h"

namespace durvek::batch {

// The most of a source that is held in memory; a longer one (a source holds
// at most about 1.3 MB before its end marker, so only what follows it can
// be longer) is looked at up to here and read by the block reads of the
// file itself.
inline constexpr std::size_t kMaxHeldSource = std::size_t{16} << 20;

struct ByteLook {
  bool whole = false;             // bytes holds the whole file
  std::size_t title_length = 0;   // characters before the first CR, Ctrl-Z or the end
  std::size_t lone_lf = 0;        // LF bytes not right after a CR, before any Ctrl-Z
  std::size_t cr = 0;
  std::size_t lone_lf_line = 0;   // the line (CRs before it, plus one) of the first
};

// Reads the open file from its start into bytes (up to kMaxHeldSource) and
// looks at them, up to a Ctrl-Z, where the readable text ends. A failed read
// leaves whole false: the reader then meets the failure itself.
ByteLook ReadAndLook(FileHandle file, std::vector<char>& bytes);

}  // namespace durvek::batch

#endif
