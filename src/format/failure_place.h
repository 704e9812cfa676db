// Where in its source file a failed conversion failed: the line (counted
// from 1 as the reader cuts lines: up to a CR) and the column (from 1) of
// the field whose check failed. Derived after the failure from its check
// site and from what the reader and the writer left in the source data, so
// that nothing of it is kept while the records are read or written.
#ifndef DURVEK_FORMAT_FAILURE_PLACE_H
#define DURVEK_FORMAT_FAILURE_PLACE_H

#include "format/records.h"
#include "status/status.h"

namespace durvek {

// line and column are 0 when the failure has no place in the source (the
// source could not be opened, the result could not be written); column is
// 0 where a whole line failed (a read, a 5001st record).
struct SourcePlace {
  int line;
  int column;
};

// The place of a failure of ReadSourceText or WriteResultText on data.
SourcePlace PlaceOfFailure(const Status& failure, const SourceData& data);

// The line of the first data record, and of data record k.
inline constexpr int kFirstDataLine = 3;
constexpr int DataLineOf(int k) { return kFirstDataLine + k - 1; }

}  // namespace durvek

#endif
