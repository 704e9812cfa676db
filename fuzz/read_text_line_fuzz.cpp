// ReadTextLine over arbitrary bytes, read from a memfd in 128-byte requests:
// lines hold at most 255 characters, taken in order from the file, never a
// CR or a Ctrl-Z; the Ctrl-Z is never passed, and from the end of the text
// on every line is empty.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "files/records.h"
#include "files/source_reader.h"
#include "model/model.h"

namespace {

int g_fd = -1;

// Bytes of the file the reader has taken: those read less those still held.
std::size_t Consumed(const durvek::TextInput& in) {
  off_t read_so_far = lseek(g_fd, 0, SEEK_CUR);
  return static_cast<std::size_t>(read_so_far) - (in.len - in.pos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (g_fd < 0) g_fd = memfd_create("source", 0);
  if (g_fd < 0) std::abort();
  if (ftruncate(g_fd, 0) != 0 || pwrite(g_fd, data, size, 0) != static_cast<ssize_t>(size) ||
      lseek(g_fd, 0, SEEK_SET) != 0)
    std::abort();

  const void* z = std::memchr(data, 0x1A, size);
  std::size_t end = z != nullptr ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(z) - data) : size;

  static durvek::TextInput in;
  static durvek::TextLine line;
  durvek::StartTextInput(in, g_fd);
  std::size_t at = 0;
  int empty_at_end = 0;
  durvek::model::LineReader model({reinterpret_cast<const char*>(data), size});
  while (empty_at_end < 3) {
    if (durvek::ReadTextLine(in, line) != 0) std::abort();
    std::size_t now = Consumed(in);
    std::string want = model.Next();
    if (want.size() != line.length || std::memcmp(want.data(), line.text, line.length) != 0)
      std::abort();
    if (line.length > durvek::MaxLineLength) std::abort();
    if (std::memchr(line.text, 0x0D, line.length) != nullptr) std::abort();
    if (std::memchr(line.text, 0x1A, line.length) != nullptr) std::abort();
    // The characters of the line come from the file in order, where it stood.
    if (at + line.length > end || std::memcmp(line.text, data + at, line.length) != 0) std::abort();
    if (now > end || now < at) std::abort();  // never past a Ctrl-Z, never back
    if (at == end) {
      if (line.length != 0 || now != end) std::abort();
      ++empty_at_end;
    } else if (now == at) {
      std::abort();  // no progress before the end of the text
    }
    at = now;
  }
  return 0;
}
