#include "platform/batch/streams.h"

#include <windows.h>

#include <cstdio>

#include "platform/errors.h"

namespace durvek::host {

// The C runtime's streams, as they stand: standard output flushed after
// each piece, standard error unbuffered. A console or pipe that takes
// nothing holds the run up here.
Written WriteToStream(Stream stream, std::string_view text) {
  std::FILE* file = stream == Stream::Output ? stdout : stderr;
  if (std::fwrite(text.data(), 1, text.size(), file) != text.size() || std::fflush(file) == EOF) {
    return Written::Refused;
  }
  return Written::Whole;
}

int ReadStandardInput(std::string& bytes) {
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  if (in == nullptr || in == INVALID_HANDLE_VALUE) return 0;  // none: an empty list
  char buf[65536];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(in, buf, sizeof buf, &got, nullptr)) {
      DWORD code = GetLastError();
      if (code == ERROR_BROKEN_PIPE || code == ERROR_HANDLE_EOF) return 0;
      return ErrorNumberFor(static_cast<int>(code), IoKind::Read);
    }
    if (got == 0) return 0;
    bytes.append(buf, got);
  }
}

}  // namespace durvek::host
