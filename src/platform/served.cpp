/*
 * Answers block reads and writes from memory, with one source and one result registered per
 * thread. A handle not registered on the calling thread gets false, and the request is left to the
 * caller.
 */
#include "platform/served.h"

#include <cstring>

#include "platform/errors.h"

namespace durvek {
namespace {

struct Served {
  FileHandle file = kNoFile;
  const char* bytes = nullptr;
  std::size_t size = 0;
  std::size_t pos = 0;
};

struct Gathered {
  FileHandle file = kNoFile;
  char* buf = nullptr;
  std::size_t capacity = 0;
  std::size_t len = 0;
};

thread_local Served t_served;
thread_local Gathered t_gathered;

}  // namespace

void ServeSource(FileHandle file, const char* bytes, std::size_t size) {
  t_served = {file, bytes, size, 0};
}

void EndServing() { t_served = {}; }

void GatherResult(FileHandle file, char* buf, std::size_t capacity) {
  t_gathered = {file, buf, capacity, 0};
}

std::size_t EndGathering() {
  std::size_t len = t_gathered.len;
  t_gathered = {};
  return len;
}

bool TakeServed(FileHandle file, char* buf, std::size_t n, std::size_t& got) {
  Served& s = t_served;
  if (file == kNoFile || file != s.file) return false;
  // With 10 bytes served and reads of 4, got is 4, 4, 2, then 0 for the end.
  got = s.size - s.pos < n ? s.size - s.pos : n;
  std::memcpy(buf, s.bytes + s.pos, got);
  s.pos += got;
  return true;
}

bool TakeGathered(FileHandle file, const char* buf, std::size_t n, int& error) {
  Gathered& g = t_gathered;
  if (file == kNoFile || file != g.file) return false;
  // len never exceeds capacity, so the subtraction cannot wrap. A write that does not fit stores
  // nothing, not even a part.
  if (n > g.capacity - g.len) {
    error = kErrShortWrite;
    return true;
  }
  std::memcpy(g.buf + g.len, buf, n);
  g.len += n;
  error = 0;
  return true;
}

}  // namespace durvek
