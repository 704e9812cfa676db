// ParseIntField over every text a field can hold (0 to 6 characters): no
// undefined behaviour, the value the reference model gives, in the range six
// characters can express, and blanks in front of a field (still within six
// characters) change nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "files/source_reader.h"
#include "model/model.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  constexpr std::size_t kField = 6;  // the widest field of a source line
  if (size > kField) size = kField;
  char text[kField];
  std::memcpy(text, data, size);
  std::int32_t v = durvek::ParseIntField(std::string_view(text, size));
  if (v < -0xFFFFF || v > 0xFFFFF) std::abort();  // at most "$FFFFF"
  if (v != durvek::model::ParseIntField(std::string_view(text, size))) std::abort();

  for (std::size_t blanks = 1; size + blanks <= kField; ++blanks) {
    char padded[kField];
    std::memset(padded, ' ', blanks);
    std::memcpy(padded + blanks, text, size);
    if (durvek::ParseIntField(std::string_view(padded, size + blanks)) != v) std::abort();
  }
  // A blank after the digits makes the field invalid.
  if (size > 0 && size < kField && text[size - 1] != ' ') {
    text[size] = ' ';
    if (durvek::ParseIntField(std::string_view(text, size + 1)) != 0) std::abort();
  }
  return 0;
}
