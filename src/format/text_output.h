// A text open for writing: bytes gather in a block of 128, and the moment it
// holds a whole block the block is handed over. Where it goes is the
// caller's choice, made by the kind of output it starts:
//   - TextOutput, a host file: each block goes to the system in one request
//     from buf (durvek);
//   - MemoryTextOutput, a room in memory: the blocks are the room's own,
//     filled where they lie, and handing one over moves on to the next
//     (durvek-batch, which then writes the whole result in one request).
// After a failed hand-over nothing more is written; the error stays for the
// caller's check after the line. The steps are the same code for both, each
// a template of the output; block() is where the block in hand begins.
#ifndef DURVEK_FORMAT_TEXT_OUTPUT_H
#define DURVEK_FORMAT_TEXT_OUTPUT_H

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/files.h"

namespace durvek {

// Past the block there is room for two record lines formatted in place
// (with the eight-byte stores that build them), which may run over the end
// of the block before the block is handed over.
struct TextOutput {
  static constexpr bool kWritesBlocks = true;
  static constexpr std::size_t kBlockSize = 128;
  static constexpr std::size_t kLineRoom = 64;
  FileHandle file;
  std::size_t len;
  int error;  // the error number of a failed request; none is made after it
  char buf[kBlockSize + kLineRoom];

  char* block() { return buf; }
};

void StartTextOutput(TextOutput& out, FileHandle file);

struct FieldWords;          // format/record_line_table.h
struct RescaledFieldWords;  // the same

// room[0..capacity): the text from room on, the block in hand at 'at', with
// the same room past it as a host file's buffer has (kRoomPastText bytes
// past the text are written over, never handed over). A text that would
// reach past that fails as a full disk does (101). With the shortcuts, a
// table of fields set in 'fields' has the record lines formatted from it,
// all of them at once where the room takes the most they can be, and the
// tables of the rescaled fields in 'rescaled', for the ratio they were
// filled for, have the records rescaled by them (result_writer.cpp).
struct MemoryTextOutput {
  static constexpr bool kWritesBlocks = false;
  static constexpr std::size_t kBlockSize = TextOutput::kBlockSize;
  static constexpr std::size_t kLineRoom = TextOutput::kLineRoom;
  static constexpr std::size_t kRoomPastText = kBlockSize + kLineRoom;
  char* start;
  char* at;
  char* end;
  std::size_t len;
  int error;
  const FieldWords* fields = nullptr;
  const RescaledFieldWords* rescaled = nullptr;

  char* block() const { return at; }
};

MemoryTextOutput TextOutputToMemory(char* room, std::size_t capacity);

// The number of bytes handed over, which stand at the start of the room.
inline std::size_t BytesHandedOver(const MemoryTextOutput& out) {
  return static_cast<std::size_t>(out.at - out.start);
}

// Appends text, handing over each block as it fills.
template <typename Output>
void Put(Output& out, std::string_view text);

// Hands over the rest of the block (nothing when it is empty).
template <typename Output>
void Flush(Output& out);

// For text formatted straight into block() past len: once it holds a block
// or more, the block is handed over, and the bytes past it (fewer than
// kLineRoom) stand at the start of the next block.
template <typename Output>
void HandOverBlockAndMoveRest(Output& out);

// The integer form: a minus sign when negative, the digits with no leading
// zeros. Writes 1 to 6 characters into out and returns their number.
std::size_t FormatInt(std::int16_t v, char* out);

}  // namespace durvek

#endif
