#include "batch/scan.h"

#include <vector>

#include "files/text_input.h"

namespace durvek::batch {

ByteLook LookAtBytes(FileHandle file) {
  constexpr std::size_t kReadSize = 1 << 16;
  thread_local std::vector<char> buffer(kReadSize);
  ByteLook look;
  bool in_title = true;
  char before = 0;
  for (;;) {
    std::size_t got = 0;
    if (ReadBlock(file, buffer.data(), kReadSize, got) != 0 || got == 0) return look;
    for (std::size_t i = 0; i < got; ++i) {
      char c = buffer[i];
      if (c == kCtrlZ) return look;
      if (c == kCR) {
        ++look.cr;
        in_title = false;
      } else if (c == kLF && before != kCR) {
        if (look.lone_lf == 0) look.lone_lf_line = look.cr + 1;
        ++look.lone_lf;
      }
      if (in_title) ++look.title_length;
      before = c;
    }
  }
}

}  // namespace durvek::batch
