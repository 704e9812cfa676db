// A source read whole, in large requests, and a first look at its bytes for
// what the reader takes without a word: line ends of LF alone and a title
// longer than a line may be. The reader then takes the bytes where they lie.
#ifndef DURVEK_BATCH_SCAN_H
#define DURVEK_BATCH_SCAN_H

#include <cstddef>
#include <vector>

#include "platform/files.h"

namespace durvek::batch {

// The most of a source that is held in memory; a longer one (a source holds
// at most about 1.3 MB before its end marker, so only what follows it can
// be longer) is read by the reader from the file itself.
inline constexpr std::size_t kMaxHeldSource = std::size_t{16} << 20;

// A source's bytes: bytes[0..size), then the reader's padding. The storage
// only grows, so that one worker's sources reuse it without clearing it.
struct HeldSource {
  std::vector<char> bytes;
  std::size_t size = 0;
};

// Reads the open file from its start into held. True when held then has
// the whole file; false when it is too long to hold, or a read failed (the
// reader then meets the failure itself).
bool ReadWhole(FileHandle file, HeldSource& held);

// Where the readable text p[0..text_length) of a whole source p[0..n) ends,
// as the reader cuts it into lines (each ended by a CR): for the words of a
// source whose records run out of text before any end marker.
struct TextEnd {
  std::size_t lines = 0;        // lines of the text, a last one without its line end included
  bool last_line_open = false;  // the text ends inside its last line
  bool ctrl_z = false;          // a Ctrl-Z ends the text before the file ends
  std::size_t ctrl_z_line = 0;  // the Ctrl-Z's place
  std::size_t ctrl_z_column = 0;
  std::size_t lines_after = 0;   // lines after the Ctrl-Z's line that hold more than Ctrl-Z
  std::size_t marker_after = 0;  // the first of them that is an end marker, 0 for none
};

TextEnd LookAtTextEnd(const char* p, std::size_t n, std::size_t text_length);

struct ByteLook {
  std::size_t text_length = 0;   // bytes before the first Ctrl-Z, where the readable text ends
  std::size_t title_length = 0;  // characters before the first CR, Ctrl-Z or the end
  std::size_t lone_lf = 0;       // LF bytes of the text not right after a CR
  std::size_t lone_lf_line = 0;  // the line (CRs before it, plus one) of the first
  bool whole = false;            // the look took the whole source
  std::size_t size = 0;          // the source's bytes
  // The records' lines that lone LF bytes join to the line before: set once
  // the source is read, where it has lone LF bytes.
  std::size_t hidden_records = 0;
  // Where the text ends: set for a source whose records ran out of text.
  TextEnd end{};
  // No CR in the whole text: it reads as a single line.
  bool single_line() const { return title_length == text_length; }
};

// The look at p[0..n), a whole source.
ByteLook LookAtBytes(const char* p, std::size_t n);

// The byte where line 'line' (from 1) of p[0..n) begins, n when the text
// has fewer lines.
std::size_t OffsetOfLine(const char* p, std::size_t n, std::size_t line);

// The LF bytes of p[0..n) not right after a CR: <true> with the shortcuts'
// forms (the SSE2 vectors where the build takes them, else eight-byte
// words), <false> a byte at a time; both give the same count.
template <bool shortcuts>
std::size_t CountLoneLineFeeds(const char* p, std::size_t n);

// The word form of the shortcuts on its own, in every build, so that a test
// holds it to the plain steps where the build takes the vectors instead.
std::size_t CountLoneLineFeedsInWords(const char* p, std::size_t n);

}  // namespace durvek::batch

#endif
