// The source file reader: a title line, a header line with one integer in
// its header field, data lines of four fixed-column integers, and the end
// marker (records.h holds the columns and the marker).
#ifndef DURVEK_FORMAT_SOURCE_READER_H
#define DURVEK_FORMAT_SOURCE_READER_H

#include <cstdint>
#include <string_view>

#include "format/clock_ratio.h"
#include "format/int_field.h"
#include "format/records.h"
#include "format/silent_reads.h"
#include "format/text_input.h"
#include "numeric/real6.h"
#include "status/status.h"

namespace durvek {

// Replaces the header value, once it is read and before any data line.
using HeaderStep = Status (*)(const ClockRatio& ratio, std::int16_t& header_value);

// Called once the title line is read, before the header line: durvek writes
// its "Processing " line there; a failure stops the reading.
using TitleStep = Status (*)(const TextLine& title);

// Reads the source file named base_name followed by "1" into data, writing
// its "Processing " line once the title is read. On a failure the file is
// left open for the system to release, as the run ends there.
Status ReadSourceFile(std::string_view base_name, HeaderStep header_step, const ClockRatio& ratio,
                      SourceData& data);

// The lines of a source already open in 'in', from its start up to and
// including the end marker, into data: what ReadSourceFile does between the
// open and the close. On success 'in' stands just past the end marker. On
// a failure data.RecordCount holds the records taken before the failing
// line, so that the failure can be placed (PlaceOfFailure).
// Input is either kind of text input (text_input.h); notes are told of each
// data line (silent_reads.h).
template <typename Input, typename Notes>
Status ReadSourceText(Input& in, TitleStep title_step, HeaderStep header_step,
                      const ClockRatio& ratio, SourceData& data, Notes& notes);

// The values of a data line's four fields, colA to colD, before any range
// test.
struct DataValues {
  std::int32_t a, b, c, d;
};

// One line of the records as ReadSourceFile takes it: the error number of
// the read (0 when it succeeded), whether the line is the end marker, and
// else its values. line holds the line's text unless the shortcut took the
// line straight from the buffer. ReadDataLineAs<true> takes the shortcuts,
// <false> the plain steps alone; both give the same values and leave the
// file at the same place.
struct DataLine {
  int error;
  bool end_marker;
  DataValues values;
};

template <bool shortcuts, typename Input>
DataLine ReadDataLineAs(Input& in, TextLine& line);

// The same, telling notes of the line, which follows 'records' records:
// both forms leave the same notes (held to each other by the tests).
template <bool shortcuts, typename Input, typename Notes>
DataLine ReadDataLineWith(Input& in, TextLine& line, Notes& notes, int records);

}  // namespace durvek

#endif
