#include "format/source_reader.h"

#include "format/byte_words.h"
#include "format/sites.h"
#include "numeric/shortcuts.h"
#include "platform/console.h"
#include "platform/errors.h"
#include "platform/files.h"

namespace durvek {
namespace {

// Field i of a data line that holds it in full, as a number. With the
// shortcuts, the field's word comes from one load of the eight bytes from
// its first column: the line's fixed storage of 255 bytes holds them all,
// and the bytes past the field (past the line's end, it may be) are shifted
// out. A field of any other form goes to the plain steps, as it does
// without the shortcuts.
template <bool shortcuts, std::size_t i>
std::int32_t FullDataField(const TextLine& line) {
  constexpr FieldColumns f = kDataFields[i];
  static_assert(f.width() <= 6 && f.first - 1 + 8 <= MaxLineLength);
  if constexpr (shortcuts) {
    std::int32_t value = 0;
    if (RightAlignedDecimal(RightAligned(Load8(line.text + (f.first - 1)), f.width()), value)) {
      return value;
    }
  }
  return ParseIntFieldSteps(Columns(line, f));
}

// The four fields of a data line. A line of kFullDataLine characters or
// more holds all four in full, tested once for the line, not per field; a
// shorter one, rare, has each field taken as far as the line holds it.
template <bool shortcuts>
DataValues DataFields(const TextLine& line) {
  if (line.length < kFullDataLine) {
    auto field = [&line](std::size_t i) {
      std::string_view text = Columns(line, kDataFields[i]);
      return ParseIntFieldAs<shortcuts>(text);
    };
    return {field(0), field(1), field(2), field(3)};
  }
  return {FullDataField<shortcuts, 0>(line), FullDataField<shortcuts, 1>(line),
          FullDataField<shortcuts, 2>(line), FullDataField<shortcuts, 3>(line)};
}

// The usual data line: kFullDataLine characters, each field in the form
// RightAlignedDecimal takes, then CR LF. When the buffer holds such a line
// (after reading on, if it runs past the bytes held), its values are taken
// straight from the buffer, with no copy of the line: the values and the
// place in the file that the plain steps would give. False, nothing taken,
// for any other line, which the plain steps then take from its start.
constexpr std::size_t kUsualDataLine = kFullDataLine + 2;

constexpr bool IsControl(char c) { return static_cast<unsigned char>(c) < 0x20; }

template <std::size_t i>
[[gnu::always_inline]] inline bool TakeField(const char* p, std::int32_t& value) {
  constexpr FieldColumns f = kDataFields[i];
  return RightAlignedDecimal(RightAligned(Load8(p + (f.first - 1)), f.width()), value);
}

#if DURVEK_VECTOR_FORM_SSE2
// The right-aligned words of the four fields of the line at p, each in a
// lane, loaded straight into the vector registers: the eight bytes from
// six before a field's last column, which put its last character in byte 5
// of the lane and the field in full within the lane (no field is wider than
// six, none ends before column 6); then every lane shifted up two bytes,
// and the bytes below each field made blanks.
template <std::size_t i>
__m128i FieldAtLaneEnd(const char* p) {
  static_assert(kDataFields[i].last >= 6 && kDataFields[i].width() <= 6);
  return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + kDataFields[i].last - 6));
}

// In a field's lane: the bytes from the field's first up kept, blanks below.
constexpr std::uint64_t KeptAbove(std::size_t i) {
  return ~0ULL << (8 * (8 - kDataFields[i].width()));
}
constexpr std::uint64_t BlanksBelow(std::size_t i) {
  return kEveryByte * ' ' >> (8 * kDataFields[i].width());
}

// Fields i and i + 1 from their loads, in the lower and upper lane.
template <std::size_t i>
__m128i RightAlignedPair(__m128i first, __m128i second) {
  __m128i both = _mm_slli_epi64(_mm_unpacklo_epi64(first, second), 16);
  __m128i kept = _mm_set_epi64x(static_cast<long long>(KeptAbove(i + 1)),
                                static_cast<long long>(KeptAbove(i)));
  __m128i blanks = _mm_set_epi64x(static_cast<long long>(BlanksBelow(i + 1)),
                                  static_cast<long long>(BlanksBelow(i)));
  return _mm_or_si128(_mm_and_si128(both, kept), blanks);
}
#endif

// The four fields of the usual line at p: in a build that takes the SSE2
// vector form all four at once in the vector registers, else a word each.
[[gnu::always_inline]] inline bool TakeFields(const char* p, DataValues& v) {
#if DURVEK_VECTOR_FORM_SSE2
  __m128i ab = RightAlignedPair<0>(FieldAtLaneEnd<0>(p), FieldAtLaneEnd<1>(p));
  __m128i cd = RightAlignedPair<2>(FieldAtLaneEnd<2>(p), FieldAtLaneEnd<3>(p));
  std::int32_t values[4];
  if (!FourRightAlignedDecimals(ab, cd, values)) return false;
  v = {values[0], values[1], values[2], values[3]};
  return true;
#else
  return TakeField<0>(p, v.a) && TakeField<1>(p, v.b) && TakeField<2>(p, v.c) &&
         TakeField<3>(p, v.d);
#endif
}

template <typename Input, typename Notes>
[[gnu::always_inline]] inline bool TakeUsualDataLine(Input& in, DataValues& v, Notes& notes,
                                                     int records) {
  if constexpr (Input::kReadsBlocks) {
    if (in.len - in.pos < kUsualDataLine && !ReadOnAfterRest(in)) return false;
  }
  if (in.len - in.pos < kUsualDataLine) return false;
  // Eight-byte loads from p reach p[kDataFields[3].first + 6]; the buffer
  // has room for loads of eight from any byte held, and bytes in memory
  // have their padding.
  static_assert(2 * TextInput::kBlockSize - kUsualDataLine + kDataFields[3].first + 7 <=
                TextInput::kBufferSize);
  static_assert(kDataFields[3].first + 7 <= kUsualDataLine + MemoryTextInput::kPadding);
  const char* p = in.bytes() + in.pos;
  // The line is whole: no CR or Ctrl-Z among its characters, then CR LF.
  // The fields' form holds neither, so only the columns between the fields
  // (p[last] follows a field's last column) are tested, for any control
  // character.
  if (IsControl(p[kDataFields[0].last]) || IsControl(p[kDataFields[1].last]) ||
      IsControl(p[kDataFields[2].last]) || p[kFullDataLine] != kCR || p[kFullDataLine + 1] != kLF) {
    return false;
  }
  if (p[kEndMarkerColumn - 1] == kEndMarkerDigit) return false;
  if (!TakeFields(p, v)) return false;
  notes.UsualLine(p, records);
  in.pos += kUsualDataLine;
  return true;
}

// Whether the readable text has ended before the next line: the input is
// at the end of the file, or at a Ctrl-Z. (A host file whose bytes held
// are all taken is taken as going on.)
template <typename Input>
bool TextHasEnded(const Input& in) {
  if (in.pos == in.len) return in.at_end;
  return in.bytes()[in.pos] == kCtrlZ;
}

// ReadDataLineAs, taken into the loop of ReadSourceFile; notes are told of
// each data line that follows 'records' records.
template <bool shortcuts, typename Input, typename Notes>
[[gnu::always_inline]] inline DataLine ReadDataLine(Input& in, TextLine& line, Notes& notes,
                                                    int records) {
  DataLine d{0, false, {}};
  if constexpr (shortcuts) {
    if (TakeUsualDataLine(in, d.values, notes, records)) return d;
  }
  // Past the end of the readable text the reader takes empty lines that the
  // file does not hold; those are no lines for the notes.
  bool past_text = false;
  if constexpr (Notes::kLooks) past_text = TextHasEnded(in);
  d.error = ReadTextLineAs<shortcuts>(in, line);
  if (d.error != 0) return d;
  d.end_marker = IsEndMarker(line);
  if (!d.end_marker) {
    d.values = DataFields<shortcuts>(line);
    if (!past_text) notes.OtherLine(line, records);
  }
  return d;
}

}  // namespace

template <bool shortcuts, typename Input>
DataLine ReadDataLineAs(Input& in, TextLine& line) {
  NoSilentReads none;
  return ReadDataLine<shortcuts>(in, line, none, 0);
}

template DataLine ReadDataLineAs<true>(TextInput& in, TextLine& line);
template DataLine ReadDataLineAs<false>(TextInput& in, TextLine& line);
template DataLine ReadDataLineAs<true>(MemoryTextInput& in, TextLine& line);
template DataLine ReadDataLineAs<false>(MemoryTextInput& in, TextLine& line);

template <bool shortcuts, typename Input, typename Notes>
DataLine ReadDataLineWith(Input& in, TextLine& line, Notes& notes, int records) {
  return ReadDataLine<shortcuts>(in, line, notes, records);
}

template DataLine ReadDataLineWith<true>(MemoryTextInput& in, TextLine& line, SilentReads& notes,
                                         int records);
template DataLine ReadDataLineWith<false>(MemoryTextInput& in, TextLine& line, SilentReads& notes,
                                          int records);

// The steps, in this order:
//   1. Open the file for reading only.
//   2. Read the title line.
//   3. Write the "Processing " line that names the file (the title step).
//   4. Read the header line.
//   5. Take the header value from its field, tested against the 16-bit range.
//   6. Replace it by the header step, before any data line is read.
//   7. Read data lines up to the end marker. Each value is tested against
//      the 16-bit range, then the record's index against MaxRecords, then
//      stored; colD's four characters always fit.
//   8. Close the file; nothing after the end marker is taken in.
// Steps 2 to 7 are ReadSourceText, taken into ReadSourceFile whole so that
// the record loop there keeps the buffer where it was declared.
namespace {

template <typename Input, typename Notes>
[[gnu::always_inline]] inline Status ReadLines(Input& in, TitleStep title_step,
                                               HeaderStep header_step, const ClockRatio& ratio,
                                               SourceData& data, Notes& notes) {
  // 2-3.
  Status st = Check(ReadTextLine(in, data.TitleLine), sites::kReadTitle);
  if (!st.ok()) return st;
  st = title_step(data.TitleLine);
  if (!st.ok()) return st;

  // 4-6.
  data.RecordCount = 0;
  st = Check(ReadTextLine(in, data.HeaderLine), sites::kReadHeader);
  if (!st.ok()) return st;
  std::int32_t header = ParseIntField(Columns(data.HeaderLine, kHeaderField));
  if (!FitsInt16(header)) return Fail(kErrIntRange, sites::kHeaderField);
  data.HeaderValue = static_cast<std::int16_t>(header);
  st = header_step(ratio, data.HeaderValue);
  if (!st.ok()) return st;

  // 7.
  TextLine line;  // the data line in hand
  RecordTable& t = data.Records;
  int count = 0;
  for (;;) {
    DataLine d = ReadDataLine<kShortcuts>(in, line, notes, count);
    st = Check(d.error, sites::kReadDataLine);
    if (!st.ok()) return st;
    if (d.end_marker) break;

    const DataValues& v = d.values;
    int k = count + 1;
    if (!FitsInt16(v.a)) return Fail(kErrIntRange, sites::kFieldA);
    if (k > MaxRecords) return Fail(kErrIntRange, sites::kRecordIndex);
    t.colA[k] = static_cast<std::int16_t>(v.a);
    if (!FitsInt16(v.b)) return Fail(kErrIntRange, sites::kFieldB);
    t.colB[k] = static_cast<std::int16_t>(v.b);
    if (!FitsInt16(v.c)) return Fail(kErrIntRange, sites::kFieldC);
    t.colC[k] = static_cast<std::int16_t>(v.c);
    t.colD[k] = static_cast<std::int16_t>(v.d);
    count = k;
    data.RecordCount = static_cast<std::int16_t>(count);
  }
  return kOk;
}

Status WriteProcessingLine(const TextLine& title) {
  return Check(WriteConsoleLine("Processing ", title.view()), sites::kProcessingLine);
}

}  // namespace

template <typename Input, typename Notes>
Status ReadSourceText(Input& in, TitleStep title_step, HeaderStep header_step,
                      const ClockRatio& ratio, SourceData& data, Notes& notes) {
  return ReadLines(in, title_step, header_step, ratio, data, notes);
}

template Status ReadSourceText(TextInput& in, TitleStep title_step, HeaderStep header_step,
                               const ClockRatio& ratio, SourceData& data, SilentReads& notes);
template Status ReadSourceText(MemoryTextInput& in, TitleStep title_step, HeaderStep header_step,
                               const ClockRatio& ratio, SourceData& data, SilentReads& notes);

Status ReadSourceFile(std::string_view base_name, HeaderStep header_step, const ClockRatio& ratio,
                      SourceData& data) {
  // 1.
  FileName name;
  if (!FormFileName(base_name, '1', name)) return Fail(kErrPathNotFound, sites::kOpenSource);
  FileHandle file = kNoFile;
  Status st = Check(OpenSourceFile(name, file), sites::kOpenSource);
  if (!st.ok()) return st;
  TextInput in;  // the buffer of this file, for as long as it is open
  StartTextInput(in, file);

  // 2-7.
  NoSilentReads quiet;  // durvek reads as the format reads, without a word
  st = ReadLines(in, WriteProcessingLine, header_step, ratio, data, quiet);
  if (!st.ok()) return st;

  // 8.
  CloseFile(file);
  return kOk;
}

}  // namespace durvek
