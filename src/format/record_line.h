// The record line of a result file: the four numbers of a record in their
// integer form, a blank after each of the first three, CR LF after the last.
// Two ways that give the same bytes: the plain steps (each number formatted
// and put as text), and, with the shortcuts, the whole line built straight
// into the output buffer: in eight-byte words, or, in a build that takes the
// SSE2 vector form, all four numbers at once in the 16-byte vector
// registers.
#ifndef DURVEK_FORMAT_RECORD_LINE_H
#define DURVEK_FORMAT_RECORD_LINE_H

#include <cstddef>

#include "format/record_line_vectors.h"
#include "format/record_line_words.h"
#include "format/records.h"
#include "format/text_output.h"
#include "numeric/shortcuts.h"

namespace durvek {

// Record k's line by the plain steps, through Put, into either kind of
// output.
template <typename Output>
void PutRecordLineStepwise(Output& out, const RecordTable& t, int k);

// Record k in its line at out by the shortcuts, and its length: in the
// vector registers in a build that takes them, else in words.
inline std::size_t FormatRecordLineShortcut(const RecordTable& t, int k, char* out) {
#if DURVEK_VECTOR_FORM_SSE2
  return FormatRecordLineInVectors(t, k, out);
#else
  return FormatRecordLineInWords(t, k, out);
#endif
}

// Records k and k + 1 in their lines at out by the shortcuts, one after the
// other, and the length of both: in the vector registers both at once, else
// each in words.
inline std::size_t FormatTwoRecordLinesShortcut(const RecordTable& t, int k, char* out) {
#if DURVEK_VECTOR_FORM_SSE2
  return FormatTwoRecordLinesInVectors(t, k, out);
#else
  std::size_t n = FormatRecordLineInWords(t, k, out);
  return n + FormatRecordLineInWords(t, k + 1, out + n);
#endif
}

}  // namespace durvek

#endif
