// The source file reader: a title line, a header line with one integer in
// columns 4-8, data lines of four fixed-column integers, and the end marker,
// a line whose second character is the digit 0.
#ifndef DURVEK_FILES_SOURCE_READER_H
#define DURVEK_FILES_SOURCE_READER_H

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "files/clock_ratio.h"
#include "files/records.h"
#include "numeric/real6.h"
#include "platform/files.h"
#include "platform/status.h"

namespace durvek {

// A text file open for reading, read in 128-byte requests. The buffer holds
// buf[pos..len), the bytes read and not yet taken. Besides the block read
// last it has room for the untaken rest of the block before (a line that
// runs on into the next block is then whole in one place), and for loads of
// eight bytes that begin in the bytes held.
struct TextInput {
  static constexpr std::size_t kBlockSize = 128;
  static constexpr std::size_t kBufferSize = 2 * kBlockSize + 8;
  FileHandle file;
  std::size_t pos;
  std::size_t len;
  bool at_end;
  int error;  // the error number of a failed read; no request is made after it
  char buf[kBufferSize];
};

void StartTextInput(TextInput& in, FileHandle file);

// Reads one line: up to a CR (dropped with an LF right after it), a Ctrl-Z
// (never consumed) or the end of the file; at most 255 characters are kept
// and the rest of a longer line is passed over up to its CR. At the end of
// the file, and after a Ctrl-Z, every read gives an empty line. Returns 0, or
// the error number of a read request that failed during the line.
int ReadTextLine(TextInput& in, TextLine& line);

// The value of an integer field: leading blanks, an optional sign, then
// decimal digits or "$" and hexadecimal digits running to the end of the
// text. Invalid text gives 0. The value is formed exactly (at most six
// characters are given), so the caller tests it against the 16-bit range.
std::int32_t ParseIntField(std::string_view field);

// Columns a to b (from 1) of a line: as many of them as the line has.
std::string_view Columns(const TextLine& line, std::size_t a, std::size_t b);

// Replaces the header value, once it is read and before any data line.
using HeaderStep = Status (*)(const ClockRatio& ratio, std::int16_t& header_value);

// Reads the source file named base_name followed by "1" into data, writing
// its "Processing " line once the title is read. On a failure the file is
// left open for the system to release, as the run ends there.
Status ReadSourceFile(std::string_view base_name, HeaderStep header_step, const ClockRatio& ratio,
                      SourceData& data);

}  // namespace durvek

#endif
