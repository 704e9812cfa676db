// The result file writer: the title line, the header prefix with the
// rescaled header value, one line of four integers per record (the first
// three rescaled just before the line is written), and the closing line " 0",
// every line ended by CR LF, handed to the system in 128-byte requests.
#ifndef DURVEK_FILES_RESULT_WRITER_H
#define DURVEK_FILES_RESULT_WRITER_H

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "files/records.h"
#include "numeric/real6.h"
#include "platform/files.h"
#include "platform/status.h"

namespace durvek {

// A text file open for writing: bytes gather in the buffer, and the moment it
// holds 128 of them they go to the system in one request. After a failed
// request nothing more is written.
// Past the block the buffer has room for one record line formatted in place
// (with the eight-byte stores that build it), which may run over the end of
// the block before the block is handed over.
struct TextOutput {
  static constexpr std::size_t kBlockSize = 128;
  static constexpr std::size_t kLineRoom = 32;
  FileHandle file;
  std::size_t len;
  int error;
  char buf[kBlockSize + kLineRoom];
};

void StartTextOutput(TextOutput& out, FileHandle file);
void Put(TextOutput& out, std::string_view text);
// Hands over the rest of the buffer (nothing when it is empty).
void Flush(TextOutput& out);

// The integer form: a minus sign when negative, the digits with no leading
// zeros. Writes 1 to 6 characters into out and returns their number.
std::size_t FormatInt(std::int16_t v, char* out);

// Creates (or empties) the file named base_name followed by "G" and writes
// it from data, rescaling each record in place just before its line. A
// failed record rescaling removes the incomplete file; a failed write leaves
// what the system stored.
Status WriteResultFile(std::string_view base_name, SourceData& data, Real6 clock_ratio);

}  // namespace durvek

#endif
