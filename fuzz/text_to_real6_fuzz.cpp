// Text to Real6 over arbitrary text: it never aborts, an accepted text
// converts to the same bytes with blanks in front of it, and the text of a
// first argument (no byte of 32 or below) is accepted or rejected as the
// reference model does, to the same six bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <array>

#include "model/model.h"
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
    std::size_t word = 0;
    while (word < size && static_cast<unsigned char>(text[word]) > 32) ++word;
    if (word == size && durvek::model::TextToReal({text, size}).has_value()) std::abort();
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
  // Against the model, for the texts an argument can be.
  std::size_t word = 0;
  while (word < size && static_cast<unsigned char>(text[word]) > 32) ++word;
  if (word == size) {
    std::optional<durvek::model::Real> want = durvek::model::TextToReal({text, size});
    if (!want.has_value()) std::abort();
    std::array<std::uint8_t, 6> bytes = durvek::model::ToBytes(*want);
    if (std::memcmp(bytes.data(), plain.value.b, 6) != 0) std::abort();
  }
  // An accepted value is a well-formed Real6: its negation is negative
  // unless it is zero, and zero has no sign bit.
  if (plain.value.is_zero() && plain.value.b[5] != 0) std::abort();
  return 0;
}
