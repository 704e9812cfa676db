// The result file writer: the title line, the header prefix with the
// rescaled header value, one line of four integers per record (the first
// three rescaled just before the line is written), and the closing line " 0",
// every line ended by CR LF, handed to the system in 128-byte requests.
#ifndef DURVEK_FORMAT_RESULT_WRITER_H
#define DURVEK_FORMAT_RESULT_WRITER_H

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "format/clock_ratio.h"
#include "format/records.h"
#include "format/text_output.h"
#include "status/status.h"

namespace durvek {

// Creates (or empties) the file named base_name followed by "G" and writes
// it from data, rescaling each record in place just before its line. A
// failed record rescaling removes the incomplete file; a failed write leaves
// what the system stored.
Status WriteResultFile(std::string_view base_name, SourceData& data, const ClockRatio& ratio);

// The text of a result into an output already started, either kind
// (text_output.h), from the title line to the last block handed over: what
// WriteResultFile does between the create and the release, into the result
// file or into memory. The file is
// never released or removed here. A record
// that cannot be rescaled (IsRescalingFailure) stops it with its index in
// data.FailedRecord and the records before it already written. Into memory
// with the tables of the rescaled fields (text_output.h) the records are
// rescaled by the tables and left in data as they were read.
template <typename Output>
Status WriteResultText(Output& out, SourceData& data, const ClockRatio& ratio);

// Whether a failure of WriteResultText is a record's rescaling (and not a
// write).
bool IsRescalingFailure(const Status& st);

}  // namespace durvek

#endif
