#include "format/failure_place.h"

#include "format/sites.h"

namespace durvek {
namespace {

constexpr int kTitleLineNumber = 1;
constexpr int kHeaderLineNumber = 2;

constexpr int FirstColumn(FieldColumns f) { return static_cast<int>(f.first); }

// The column of the field that a record column's check names, 0 for none.
int RescaledColumn(const Site& site) {
  for (int i = 0; i < 3; ++i) {
    const sites::ColumnSites& c = sites::kColumnSites[i];
    if (site == c.division || site == c.truncation || site == c.range) {
      return FirstColumn(kDataFields[i]);
    }
  }
  return 0;
}

}  // namespace

SourcePlace PlaceOfFailure(const Status& failure, const SourceData& data) {
  const Site& s = failure.site;
  // The reader: the title, the header, then the data line after the
  // records taken.
  if (s == sites::kReadTitle) return {kTitleLineNumber, 0};
  if (s == sites::kReadHeader) return {kHeaderLineNumber, 0};
  if (s == sites::kHeaderField) return {kHeaderLineNumber, FirstColumn(kHeaderField)};
  int failing_line = DataLineOf(data.RecordCount + 1);
  if (s == sites::kReadDataLine || s == sites::kRecordIndex) return {failing_line, 0};
  if (s == sites::kFieldA) return {failing_line, FirstColumn(kDataFields[0])};
  if (s == sites::kFieldB) return {failing_line, FirstColumn(kDataFields[1])};
  if (s == sites::kFieldC) return {failing_line, FirstColumn(kDataFields[2])};
  // The rescaling: the header in the reader, each record in the writer.
  if (s.segment == sites::kHeaderGain.segment) {
    int column = RescaledColumn(s);
    if (column == 0) return {kHeaderLineNumber, FirstColumn(kHeaderField)};
    return {DataLineOf(data.FailedRecord), column};
  }
  return {0, 0};
}

}  // namespace durvek
