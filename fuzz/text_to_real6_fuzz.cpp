// Text to Real6 over arbitrary text: it never aborts, and an accepted text
// converts to the same bytes with blanks in front of it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "numeric/real6.h"

namespace {

constexpr std::size_t kMaxText = 255;  // the longest first argument

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kMaxText - 3) size = kMaxText - 3;
  char text[kMaxText];
  std::memcpy(text, data, size);
  durvek::TextConversion plain = durvek::TextToReal6(text, size);

  if (!plain.accepted) {
    // Rejected: zero, and a place within the text or just after it.
    if (!plain.value.is_zero()) std::abort();
    if (plain.position < 1 || static_cast<std::size_t>(plain.position) > size + 1) std::abort();
    return 0;
  }
  for (std::size_t blanks = 1; blanks <= 3; ++blanks) {
    char padded[kMaxText];
    std::memset(padded, ' ', blanks);
    std::memcpy(padded + blanks, text, size);
    durvek::TextConversion p = durvek::TextToReal6(padded, size + blanks);
    if (!p.accepted || !(p.value == plain.value)) std::abort();
  }
  // An accepted value is a well-formed Real6: its negation is negative
  // unless it is zero, and zero has no sign bit.
  if (plain.value.is_zero() && plain.value.b[5] != 0) std::abort();
  return 0;
}
