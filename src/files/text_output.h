// A text file open for writing: bytes gather in a 128-byte buffer, and the
// moment it holds a whole block the block goes to the system in one request.
// After a failed request nothing more is written; the error stays for the
// caller's check after the line.
#ifndef DURVEK_FILES_TEXT_OUTPUT_H
#define DURVEK_FILES_TEXT_OUTPUT_H

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/files.h"

namespace durvek {

// Past the block the buffer has room for two record lines formatted in place
// (with the eight-byte stores that build them), which may run over the end
// of the block before the block is handed over.
struct TextOutput {
  static constexpr std::size_t kBlockSize = 128;
  static constexpr std::size_t kLineRoom = 64;
  FileHandle file;
  std::size_t len;
  int error;  // the error number of a failed request; none is made after it
  char buf[kBlockSize + kLineRoom];
};

void StartTextOutput(TextOutput& out, FileHandle file);

// Appends text, handing over each block as it fills.
void Put(TextOutput& out, std::string_view text);

// Hands over the rest of the buffer (nothing when it is empty).
void Flush(TextOutput& out);

// For text formatted straight into buf past len: once the buffer holds a
// block or more, the block goes to the system in one request, and the bytes
// past it (fewer than kLineRoom) move to the start.
void HandOverBlockAndMoveRest(TextOutput& out);

// The integer form: a minus sign when negative, the digits with no leading
// zeros. Writes 1 to 6 characters into out and returns their number.
std::size_t FormatInt(std::int16_t v, char* out);

}  // namespace durvek

#endif
