// ReadTextLine over a file read from a memfd in 128-byte requests. The
// input's first byte tells how the rest gives the file's bytes: below 0x20
// raw, else decoded into a source file of the format's shape
// (source_shape.h), which reaches every line rule from an empty corpus.
// Properties: lines hold at most 255 characters, taken in order from the
// file, never a CR or a Ctrl-Z; the Ctrl-Z is never passed, and from the end
// of the text on every line is empty; each line is the reference model's.
// The plain steps read the same bytes beside it and must give the same
// lines, end at the same places and make the same requests; so must the
// data-line reader with and without its shortcuts; and so must both ways
// over the same bytes in memory (durvek-batch's input), whose padding holds
// CRs and Ctrl-Zs that must never count.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "format/records.h"
#include "format/source_reader.h"
#include "format/text_input.h"
#include "model/model.h"
#include "source_shape.h"

namespace {

int g_fd = -1;
int g_plain_fd = -1;

// Bytes of the file the reader has taken: those read less those still held.
std::size_t Consumed(const durvek::TextInput& in, int fd) {
  off_t read_so_far = lseek(fd, 0, SEEK_CUR);
  return static_cast<std::size_t>(read_so_far) - (in.len - in.pos);
}
std::size_t Consumed(const durvek::TextInput& in) { return Consumed(in, g_fd); }

// The bytes in memory with the padding the memory input may load from; the
// heap block ends with the padding, so that a read past it is a sanitizer
// report.
durvek::MemoryTextInput InMemory(const std::uint8_t* data, std::size_t size) {
  static std::vector<char> held;
  held.assign(data, data + size);
  for (std::size_t i = 0; i < durvek::MemoryTextInput::kPadding; ++i) {
    held.push_back(i % 2 ? 0x0D : 0x1A);
  }
  held.shrink_to_fit();
  return durvek::TextInputFromMemory(held.data(), size);
}

int Fill(int& fd, const std::uint8_t* data, std::size_t size) {
  if (fd < 0) fd = memfd_create("source", 0);
  if (fd < 0 || ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size) ||
      lseek(fd, 0, SEEK_SET) != 0)
    std::abort();
  return fd;
}

// The data-line reader with and without its shortcuts over the same bytes,
// line by line until both have met the end marker or the end of the text.
void CompareDataLines(const std::uint8_t* data, std::size_t size) {
  static durvek::TextInput quick, plain;
  static durvek::TextLine quick_line, plain_line;
  durvek::StartTextInput(quick, Fill(g_fd, data, size));
  durvek::StartTextInput(plain, Fill(g_plain_fd, data, size));
  durvek::MemoryTextInput quick_memory = InMemory(data, size), plain_memory = quick_memory;
  auto same = [](const durvek::DataLine& x, const durvek::DataLine& y) {
    return x.error == y.error && x.end_marker == y.end_marker &&
           (x.end_marker || (x.values.a == y.values.a && x.values.b == y.values.b &&
                             x.values.c == y.values.c && x.values.d == y.values.d));
  };
  // The notes of what the format reads silently, which the shortcut's
  // quick test of the usual line must leave as the plain steps' look does.
  durvek::SilentReads quick_notes, plain_notes;
  auto same_notes = [](const durvek::SilentFinding& x, const durvek::SilentFinding& y) {
    return x.count == y.count && x.line == y.line && x.column == y.column &&
           x.last_line == y.last_line && x.field == y.field && x.fault == y.fault &&
           x.view() == y.view();
  };
  std::size_t at = 0;
  for (int records = 0;; ++records) {
    durvek::DataLine a = durvek::ReadDataLineAs<true>(quick, quick_line);
    durvek::DataLine b = durvek::ReadDataLineAs<false>(plain, plain_line);
    durvek::DataLine c = durvek::ReadDataLineWith<true>(quick_memory, quick_line, quick_notes, records);
    durvek::DataLine d = durvek::ReadDataLineWith<false>(plain_memory, plain_line, plain_notes, records);
    if (!same(a, b) || !same(a, c) || !same(a, d)) std::abort();
    if (!same_notes(quick_notes.no_number, plain_notes.no_number) ||
        !same_notes(quick_notes.empty_line, plain_notes.empty_line) ||
        !same_notes(quick_notes.outside, plain_notes.outside))
      std::abort();
    std::size_t now = Consumed(quick, g_fd);
    if (now != Consumed(plain, g_plain_fd)) std::abort();
    if (now != quick_memory.pos || now != plain_memory.pos) std::abort();
    if (a.end_marker) return;
    if (now == at) return;  // the end of the text, or a Ctrl-Z: every line is empty from here
    at = now;
  }
}

// The line reader's properties over the file of these bytes.
void CheckLines(const std::uint8_t* data, std::size_t size) {
  Fill(g_fd, data, size);
  Fill(g_plain_fd, data, size);

  const void* z = std::memchr(data, 0x1A, size);
  std::size_t end = z != nullptr ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(z) - data) : size;

  static durvek::TextInput in, plain;
  static durvek::TextLine line, plain_line;
  durvek::StartTextInput(in, g_fd);
  durvek::StartTextInput(plain, g_plain_fd);
  durvek::MemoryTextInput quick_memory = InMemory(data, size), plain_memory = quick_memory;
  static durvek::TextLine memory_line;
  std::size_t at = 0;
  int empty_at_end = 0;
  durvek::model::LineReader model({reinterpret_cast<const char*>(data), size});
  while (empty_at_end < 3) {
    if (durvek::ReadTextLine(in, line) != 0) std::abort();
    std::size_t now = Consumed(in);
    if (durvek::ReadTextLineAs<false>(plain, plain_line) != 0) std::abort();
    if (plain_line.view() != line.view() || Consumed(plain, g_plain_fd) != now) std::abort();
    if (durvek::ReadTextLineAs<true>(quick_memory, memory_line) != 0 ||
        memory_line.view() != line.view() || quick_memory.pos != now)
      std::abort();
    if (durvek::ReadTextLineAs<false>(plain_memory, memory_line) != 0 ||
        memory_line.view() != line.view() || plain_memory.pos != now)
      std::abort();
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
  CompareDataLines(data, size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 0 && data[0] < 0x20) {
    CheckLines(data + 1, size - 1);
    return 0;
  }
  std::size_t first = size > 0 ? 1 : 0;
  durvek::fuzz::Choices choices(data + first, size - first);
  std::string source = durvek::fuzz::ShapeSource(choices);
  CheckLines(reinterpret_cast<const std::uint8_t*>(source.data()), source.size());
  return 0;
}
