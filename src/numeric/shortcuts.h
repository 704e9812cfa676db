// The one switch for every shortcut of the tool, and the one choice of the
// vector form the shortcuts take. The shortcuts are:
//   - the line scans in eight-byte words (a line, the rest before a refill)
//     and the moves of a short rest in words;
//   - the integer fields parsed in words, and a usual data line's four
//     fields taken straight from the buffer;
//   - the short way of the record rescaling, by the ratio's reciprocal;
//   - the record lines built in words straight into the output buffer, two
//     records at a time;
//   - the wide moves of the rest after a handed-over block;
//   - the six-byte real operations in whole words;
// and, in the SSE2 vector form, the 16-byte vector registers for a data
// line's four fields at once, for the record lines and for the scan of the
// rest before a refill. Each keeps the plain steps beside it; with the
// switch off the tool takes the plain steps everywhere and must give the
// same bytes. The tests run every build, so the plain path stays a product,
// not a fallback.
//
// Set by the build (the CMake option DURVEK_SHORTCUTS, on by default); every
// use is an `if constexpr`, so the other path costs nothing in the binary.
// A path made for either way (ReadTextLineAs<shortcuts> and the like) asks
// its template parameter alone.
#ifndef DURVEK_NUMERIC_SHORTCUTS_H
#define DURVEK_NUMERIC_SHORTCUTS_H

#ifndef DURVEK_SHORTCUTS
#define DURVEK_SHORTCUTS 1
#endif

// DURVEK_VECTORS 0 (the CMake setting DURVEK_VECTORS=OFF) keeps the
// shortcuts to their word forms, the ones every processor without SSE2
// takes, so that an x86-64 build can test them; 1, the default, takes the
// vector form the target has.
#ifndef DURVEK_VECTORS
#define DURVEK_VECTORS 1
#endif

// The vector form of this build, decided here and nowhere else: SSE2 where
// the shortcuts are on, vectors are not switched off and the target is
// x86-64, whose every processor has SSE2. DURVEK_VECTOR_FORM_SSE2 is the
// same choice for the preprocessor, for the code that needs <emmintrin.h>.
#if DURVEK_SHORTCUTS && DURVEK_VECTORS && defined(__SSE2__) && defined(__x86_64__)
#define DURVEK_VECTOR_FORM_SSE2 1
#else
#define DURVEK_VECTOR_FORM_SSE2 0
#endif

namespace durvek {

inline constexpr bool kShortcuts = DURVEK_SHORTCUTS != 0;

enum class VectorForm { kNone, kSse2 };
inline constexpr VectorForm kVectorForm =
    DURVEK_VECTOR_FORM_SSE2 ? VectorForm::kSse2 : VectorForm::kNone;

}  // namespace durvek

#endif
