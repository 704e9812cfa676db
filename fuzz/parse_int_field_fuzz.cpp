// ParseIntField over every text a field can hold (0 to 6 characters): no
// undefined behaviour, the value the reference model gives and the plain
// steps give, in the range six characters can express, and blanks in front
// of a field (still within six characters) change nothing. The word form and,
// where it is built, the vector form of four fields agree with the plain
// steps on every text they take.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "format/int_field.h"
#include "model/model.h"
#include "numeric/shortcuts.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  constexpr std::size_t kField = 6;  // the widest field of a source line
  if (size > kField) size = kField;
  char text[kField];
  std::memcpy(text, data, size);
  std::int32_t v = durvek::ParseIntField(std::string_view(text, size));
  if (v < -0xFFFFF || v > 0xFFFFF) std::abort();  // at most "$FFFFF"
  if (v != durvek::model::ParseIntField(std::string_view(text, size))) std::abort();
  if (v != durvek::ParseIntFieldSteps(std::string_view(text, size))) std::abort();
  if (size > 0) {
    std::uint64_t word = durvek::FieldWord(text, size);
    std::int32_t by_word = 0;
    bool taken = durvek::RightAlignedDecimal(word, by_word);
    if (taken && by_word != v) std::abort();
#if DURVEK_VECTOR_FORM_SSE2
    // The same field in each of the four places of a data line, the others
    // a plain number that every form takes.
    for (int place = 0; place < 4; ++place) {
      std::uint64_t words[4];
      for (std::uint64_t& w : words) w = durvek::FieldWord("   -12", 6);
      words[place] = word;
      std::int32_t values[4] = {};
      bool four = durvek::FourRightAlignedDecimals(words, values);
      if (four != taken) std::abort();
      if (four && (values[place] != v || values[(place + 1) % 4] != -12)) std::abort();
    }
#endif
  }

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
