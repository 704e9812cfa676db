#include "platform/batch/streams.h"

#include <cstdio>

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

}  // namespace durvek::host
