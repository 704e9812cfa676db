// A constant for the vector forms that the compiler is to take as it is.
#ifndef DURVEK_FORMAT_VECTOR_CONSTANT_H
#define DURVEK_FORMAT_VECTOR_CONSTANT_H

#include "numeric/shortcuts.h"

#if DURVEK_VECTOR_FORM_SSE2
#include <emmintrin.h>

namespace durvek {

// g++ turns a multiplication of 16-bit lanes by a known constant into
// shifts and additions, several instructions for the one multiplication;
// a constant passed through here is no longer known to it.
inline __m128i Opaque(__m128i c) {
  __asm__("" : "+x"(c));
  return c;
}

}  // namespace durvek

#endif
#endif
