// The report of a batch: per source, in the compiler form editors jump to
// (PATH:LINE:COLUMN: error NNN: words, then the converter's own report
// line), or as JSON Lines; then a summary.
#ifndef DURVEK_BATCH_REPORT_H
#define DURVEK_BATCH_REPORT_H

#include <cstdio>
#include <string>

#include "batch/convert.h"

namespace durvek::batch {

struct Tally {
  int converted = 0;
  int failed = 0;
  int warned = 0;
  int skipped = 0;      // up to date, with --update
  bool update = false;  // --update: the summary tells the up to date
};

// The text lines of one source: nothing for a clean conversion.
std::string TextLines(const Outcome& outcome);

// The form of the JSON report, in the member "version" of every line, so
// that a reader tells it from the first form, which had no such member (and
// warnings as bare strings, and "converted" in the summary under --check).
inline constexpr int kJsonVersion = 2;

// The JSON object of one source, and of the summary (its first count
// "checked" for --check), each one line.
std::string JsonLine(const Outcome& outcome);
std::string JsonSummary(const Tally& tally, bool check);

// "N converted, N failed, N warned, in S.SS s" (checked for --check; with
// --update "N up to date, " after the converted).
std::string SummaryLine(const Tally& tally, bool check, double seconds);

}  // namespace durvek::batch

#endif
