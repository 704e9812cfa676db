// The buffered line reader of the source files: a file read in 128-byte
// requests and cut into lines by the source format's line rules.
#ifndef DURVEK_FORMAT_TEXT_INPUT_H
#define DURVEK_FORMAT_TEXT_INPUT_H

#include <cstddef>

#include "format/records.h"
#include "numeric/shortcuts.h"
#include "platform/files.h"

namespace durvek {

inline constexpr char kCR = 0x0D;
inline constexpr char kLF = 0x0A;
inline constexpr char kCtrlZ = 0x1A;

// A text open for reading, cut into lines by the source format's line
// rules. Where its bytes come from is the caller's choice, made by the kind
// of input it starts:
//   - TextInput, a host file, read in requests of kBlockSize bytes into buf,
//     a request made only when the bytes held are all taken (durvek);
//   - MemoryTextInput, bytes already in memory, taken where they lie: the
//     whole text is held from the start and no request is ever made
//     (durvek-batch, which reads each source whole).
// The line steps are the same code for both, each a template of the input;
// bytes()[pos..len) are the bytes held and not yet taken.

// A host file. Besides the block read last, buf has room for the untaken
// rest of the block before (ReadOnAfterRest), and for loads of eight bytes
// that begin in the bytes held and of kShortRest from pos (a rest that short
// is moved in whole words).
struct TextInput {
  static constexpr bool kReadsBlocks = true;
  static constexpr std::size_t kBlockSize = 128;
  static constexpr std::size_t kShortRest = 32;
  static constexpr std::size_t kBufferSize = 2 * kBlockSize + kShortRest;
  FileHandle file;
  std::size_t pos;
  std::size_t len;
  bool at_end;
  int error;  // the error number of a failed read; no request is made after it
  char buf[kBufferSize];

  const char* bytes() const { return buf; }
};

// bytes[0..len) in memory, followed by kPadding bytes that may be read by
// the same eight-byte loads (their values never count). The input is at the
// end of its bytes from the start, and no read can fail.
struct MemoryTextInput {
  static constexpr bool kReadsBlocks = false;
  static constexpr std::size_t kPadding = TextInput::kShortRest;
  static constexpr bool at_end = true;
  static constexpr int error = 0;
  const char* data;
  std::size_t pos;
  std::size_t len;

  const char* bytes() const { return data; }
};

// A host file, read from where it stands.
void StartTextInput(TextInput& in, FileHandle file);

// bytes[0..size) and their padding, which must stay for as long as the
// input is read.
inline MemoryTextInput TextInputFromMemory(const char* bytes, std::size_t size) {
  return {bytes, 0, size};
}

// Reads one line: up to a CR (dropped with an LF right after it), a Ctrl-Z
// (never consumed) or the end of the file; at most 255 characters are kept
// and the rest of a longer line is passed over up to its CR. At the end of
// the file, and after a Ctrl-Z, every read gives an empty line. Returns 0, or
// the error number of a read request that failed during the line.
//
// ReadTextLineAs<true> takes the shortcuts, <false> the plain steps alone;
// both give the same lines and leave the file at the same place.
template <bool shortcuts, typename Input>
int ReadTextLineAs(Input& in, TextLine& line);

template <typename Input>
int ReadTextLine(Input& in, TextLine& line) {
  return ReadTextLineAs<kShortcuts>(in, line);
}

// The number of bytes at the start of p[0..n) before the first CR or
// Ctrl-Z, n when there is neither. Reads no byte outside p[0..n).
// <true> scans eight bytes at a time, <false> one.
template <bool shortcuts>
std::size_t TextRun(const char* p, std::size_t n);

// For a host file: true when buf[pos..len) holds no CR and no Ctrl-Z; reads no byte at or
// past len. <true> scans 16 bytes at a time in a build that takes the SSE2
// vector form, else eight; <false> one.
template <bool shortcuts>
bool RestHoldsNoStop(const TextInput& in);

// For a line that runs on past the bytes held: when the untaken rest holds
// no CR and no Ctrl-Z, it moves to the start of the buffer and the next block
// is read in after it, the very request the line's steps would make next.
// The line is then whole in the buffer, unless it is longer than the rest and
// a block. False, nothing read and nothing moved, when the steps would make
// no request here (the rest ends a line, the file is at its end, a read has
// failed) or when the rest is longer than a block, which only a long line
// leaves. A step of the shortcuts' data-line reading alone, so it takes
// their scan and moves whichever way the switch is set.
bool ReadOnAfterRest(TextInput& in);

}  // namespace durvek

#endif
