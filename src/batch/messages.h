// The plain words of the report: what failed, where, and what to do, and
// the warnings for what the converter takes without a word.
#ifndef DURVEK_BATCH_MESSAGES_H
#define DURVEK_BATCH_MESSAGES_H

#include <cstddef>
#include <string>
#include <vector>

#include "batch/convert.h"
#include "batch/scan.h"
#include "format/silent_reads.h"
#include "platform/batch/replace.h"

namespace durvek::batch {

// What an error number means, as a few words.
std::string ErrorWords(int error);

// The message of a failed conversion. exhausted: the reader had taken the
// whole file when it failed.
std::string DescribeFailure(const Status& failure, const Outcome& outcome, const SourceData& data,
                            const ByteLook& look, bool exhausted, const std::string& clock_text,
                            const ClockRatio& ratio);

// A span of header values, both ends included.
struct ValueSpan {
  int low;
  int high;
  friend bool operator==(const ValueSpan&, const ValueSpan&) = default;
};

// The header values that the header step rescales at this ratio without a
// failure, in ascending spans: every 16-bit value is put through the header
// step itself, so the spans are exact in its cut arithmetic. Worked out
// once for each ratio and then kept.
std::vector<ValueSpan> RescalableHeaderValues(const ClockRatio& ratio);

// The message of a result refused for what stands in its place
// (refusal not None).
std::string ResultRefused(const std::string& result, const host::ResultTarget& target);

// The words of a source, or a path given, that is a symbolic link whose
// target is missing.
std::string DanglingLinkWords(const char* what);

// The message of a result refused as standard output's own file.
std::string StandardOutputOntoResult(const std::string& result);

// The message of a result whose temporary file could not be made beside
// it, in directory; replacing: an old result stands there.
std::string TemporaryNotCreated(const Status& failure, const Outcome& outcome,
                                const std::string& directory, bool replacing);

Warning DataPastEndMarker(int marker_line, int holding, int first);
Warning TitleCut(std::size_t length);
Warning LoneLineFeeds(std::size_t count, std::size_t line, std::size_t hidden,
                      const std::string& source);

// The warnings for what the reader took without a word (silent_reads.h);
// read: the source was read whole, its header value rescaled.
void WarnOfSilentReads(const SilentReads& notes, const SourceData& data, bool read,
                       Outcome& outcome);

// The place of a failure for want of an end marker: where the readable
// text ends, when the records ran out of it; else the place given.
SourcePlace PlaceOfRecordLimit(const ByteLook& look, SourcePlace given);

// Once in a directory of more than MaxSourceFiles sources, on the first
// (in the order of the paths) of those durvek run there would leave.
Warning LeftByConverter(std::size_t sources_in_directory);
Warning LeftoverWarning(const Leftover& leftover, host::LeftoverFate fate, int error);

}  // namespace durvek::batch

#endif
