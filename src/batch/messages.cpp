/*
 * Turns the recorded outcome of a conversion into the sentences and places a report shows. A
 * failure is worded by DescribeFailure from the site where it arose, with helpers for missing end
 * markers, fields out of range and rescaling; the functions for warnings and refused results take
 * facts their callers have already gathered and join them into text. Paths and pieces of source
 * text pass through ShownPath before they are quoted, while the raw path is kept for opening the
 * file. Two helpers do more than build text: LineOfSource reads the source a second time, and
 * RescalableHeaderValues keeps a cache shared between threads under a mutex.
 */
#include "batch/messages.h"

#include <cstdint>
#include <map>
#include <mutex>

#include "batch/escape.h"
#include "conversion/source_pattern.h"
#include "format/int_field.h"
#include "format/rescale.h"
#include "format/sites.h"
#include "format/text_input.h"
#include "platform/batch/shell.h"
#include "platform/files.h"
#include "status/error_numbers.h"

namespace durvek::batch {
namespace {

// The bounds of a 16-bit value as message text. No test uses it, so it has to be kept in step by
// hand with the bounds the conversion applies.
constexpr const char* kRange = "-32768...32767";
// Indexed by the same 0 to 2 as the columns array in RescaleWords, sites::kColumnSites, and
// field_sites and kDataFields in DescribeFailure. A change of order in one of them would put the
// wrong column's name in a message.
constexpr const char* kColumnNames[3] = {"colA", "colB", "colC"};

// A piece of a source's text, quoted in the shown form of paths: a tab, a
// control character or a byte that is not UTF-8 reads as \xHH, the same in
// the text report and in JSON.
std::string Quoted(std::string_view text) { return "'" + ShownPath(text) + "'"; }

// Both ends are inclusive and printed as they are held: first 22 and last 25 give "columns 22-25".
std::string ColumnsText(FieldColumns f) {
  return "columns " + std::to_string(f.first) + "-" + std::to_string(f.last);
}

// Line 'number' of the source, read again by the converter's line reader,
// for the words of a field that failed; empty when it cannot be read.
TextLine LineOfSource(const std::string& path, int number) {
  // A source that no longer opens returns this line as initialised, so the caller still gets a
  // sentence rather than a second failure.
  TextLine line{};
  FileHandle file = kNoFile;
  if (host::OpenSourceQuietly(path, file) != 0) return line;
  TextInput in;
  StartTextInput(in, file);
  // Lines have no index, so the file is read from its start and each line overwrites the one
  // before it. The length is cleared before each read; otherwise a read that fails early could
  // hand back the previous line's text as if it were line 'number'. Both ways out of the loop
  // reach CloseFile.
  for (int n = 1; n <= number; ++n) {
    line.length = 0;
    if (ReadTextLine(in, line) != 0) break;
  }
  CloseFile(file);
  return line;
}

// The number and the quoted text come from the same columns of the same line: the failure itself
// carries no value, so the field is parsed here once more.
std::string FieldWords(const std::string& name, const TextLine& line, FieldColumns f) {
  std::string_view text = Columns(line, f);
  return "the " + name + " value " + std::to_string(ParseIntField(text)) + " (" + ColumnsText(f) +
         ": " + Quoted(text) + ") is outside " + kRange +
         "; a field holds a whole number within that range, written right-aligned";
}

// The records ran past the end of the readable text, before any end
// marker: the reader then takes empty records up to a 5001st.
// failing_line: the line of the 5001st record. Beyond the text's lines it
// is one of the empty lines read past the text's end; within them, a line
// of the file, and the file holds more than 5000 records.
bool RanOutOfText(const ByteLook& look, int failing_line) {
  return look.whole && !(look.lone_lf > 0 && look.single_line()) &&
         static_cast<std::size_t>(failing_line) > look.end.lines;
}

// The lines a source holds, up to line 'line' ended: enough for a title, a
// header line and the end marker to follow.
constexpr bool HoldsHeader(std::size_t lines) { return lines >= 2; }

// The advice depends on what stands around the byte. An end marker after it suggests a stray byte
// to remove; no marker and no header before it leaves nothing to convert; otherwise the text
// before it can be closed with an end marker.
std::string CtrlZWords(const ByteLook& look, const std::string& source) {
  const TextEnd& e = look.end;
  std::string words =
      "a Ctrl-Z (byte 1A) here ends the readable text before any end marker, and the records run "
      "on as empty ones up to a 5001st; " +
      std::to_string(e.lines_after) + " line(s) after it are not read";
  // Line numbers start at 1, so 0 stands for no end marker after the byte.
  if (e.marker_after > 0) {
    return words + ", the end marker at line " + std::to_string(e.marker_after) +
           " among them: if the byte does not belong there, remove it: " +
           host::RemoveCtrlZCommand(source);
  }
  bool line_open = e.ctrl_z_column > 1;
  if (!HoldsHeader(e.ctrl_z_line - (line_open ? 0 : 1))) {
    return words +
           ", and the text before it holds no header line: the file is no source as it "
           "stands";
  }
  return words +
         ", and none is an end marker: if the records before it are the whole file, end "
         "them there: " +
         host::CutAndEndCommand(source, look.text_length, line_open);
}

// One site covers several causes, and the order of the tests tells them apart: lone LFs, an empty
// file, a Ctrl-Z, a missing end marker, a file too long to examine, and last a true 5001st record.
// PlaceOfRecordLimit makes the matching choice of place, so a change to the cases here has to be
// made there too, or the words will point at the wrong line.
std::string RecordIndexWords(const ByteLook& look, int failing_line, bool exhausted,
                             const std::string& source) {
  if (look.lone_lf > 0 && look.single_line()) {
    return "the lines end in LF alone, which this format does not take as line ends: the file "
           "reads as one title line followed by empty records, up to a 5001st; give it CR LF "
           "line ends: " +
           host::CrLfCommand(source);
  }
  const TextEnd& e = look.end;
  const bool ran_out = RanOutOfText(look, failing_line);
  // Empty means a size of zero bytes. A file holding nothing but a Ctrl-Z has size 1 and goes on
  // to CtrlZWords.
  if (ran_out && look.size == 0) {
    return "the file is empty: it holds no title, header or records, and reads as empty records "
           "up to a 5001st; if it is no source, remove it: " +
           host::RemoveFileCommand(source);
  }
  if (ran_out && e.ctrl_z) return CtrlZWords(look, source);
  if (ran_out) {
    std::string n = std::to_string(e.lines);
    std::string words = e.last_line_open ? "the file ends inside line " + n + " (cut off?)"
                                         : "no end marker after line " + n;
    words +=
        ": no line whose second character is 0 ends the records, and the file's end reads "
        "as empty records up to a 5001st";
    if (!HoldsHeader(e.lines)) {
      return words +
             "; it holds a title line alone, without a header line: if it is no "
             "source, remove it: " +
             host::RemoveFileCommand(source);
    }
    // An open last line has to be ended before a marker can follow it, or the marker would join
    // that line's text. The second argument of the command tells it which of the two cases it
    // faces.
    if (e.last_line_open) {
      return words + "; if the file was cut off, take it again from where it came; if line " + n +
             " is whole, end it and add the end marker: " +
             host::AppendEndMarkerCommand(source, true);
    }
    return words + "; if the file is whole, add the end marker: " +
           host::AppendEndMarkerCommand(source, false);
  }
  // RanOutOfText is false for a file not held as a whole, so the caller's 'exhausted' decides
  // instead: true means the file gave out without a marker, false means a 5001st record was really
  // there.
  if (!look.whole && exhausted) {
    // Too long to hold, and so not looked at as a whole: where its text
    // ends is not known here.
    return "no end marker: the file ends without a line whose second character is 0, and its "
           "end reads as empty records up to a 5001st; add the end marker line ' 0' after the "
           "last record";
  }
  return "a 5001st record: at most 5000 records stand before the end marker; split the file (the "
         "README's recipe, \"Splitting a file of more than 5000 records\")";
}

// Names the value and the step that stopped it. The site separates the division from the
// truncation; the last return serves the range check, the one other column site for which
// DescribeFailure calls this. The column must be 0 to 2, and data must be as the failed rescaling
// left it.
std::string RescaleWords(const Status& failure, const SourceData& data, int column,
                         const std::string& clock_text) {
  // The failing column still holds the source's value: each value is
  // replaced only once it is rescaled.
  const std::int16_t* columns[3] = {data.Records.colA, data.Records.colB, data.Records.colC};
  std::string value = std::to_string(columns[column][data.FailedRecord]);
  std::string what = "the " + std::string(kColumnNames[column]) + " value " + value;
  const sites::ColumnSites& s = sites::kColumnSites[column];
  std::string clock = " at the clock " + clock_text + " MHz";
  if (failure.site == s.division) return what + " cannot be divided by the clock ratio" + clock;
  if (failure.site == s.truncation) {
    return what + " rescaled" + clock + " is too large to be cut to a whole number";
  }
  return what + " rescaled" + clock + " leaves " + kRange + "; a higher clock keeps it in range";
}

// A span of one value is written as a single number: the spans -5 to -5 and 1 to 3 give "-5,
// 1...3". No spans give an empty text, which HeaderRescaleWords handles before calling this.
std::string SpansText(const std::vector<ValueSpan>& spans) {
  std::string text;
  for (const ValueSpan& v : spans) {
    if (!text.empty()) text += ", ";
    text += std::to_string(v.low);
    if (v.high != v.low) text += "..." + std::to_string(v.high);
  }
  return text;
}

// The words of a header value that cannot be rescaled at this clock, with
// the values that can.
std::string HeaderRescaleWords(const SourceData& data, const std::string& clock_text,
                               const ClockRatio& ratio) {
  // The header number is parsed again from the header line kept in data, so the message shows the
  // value as the source has it, before rescaling.
  std::string header = std::to_string(ParseIntField(Columns(data.HeaderLine, kHeaderField)));
  std::string words = "the header value " + header + " rescaled at the clock " + clock_text +
                      " MHz leaves " + kRange;
  std::vector<ValueSpan> spans = RescalableHeaderValues(ratio);
  if (spans.empty()) return words + "; at this clock no header value can be rescaled";
  return words + "; at this clock the header values " + SpansText(spans) + " can be rescaled";
}

}  // namespace

// Finds the values by trying every 16-bit header value through RescaleHeader itself, so the list
// follows the conversion's own arithmetic, rounding included, with no second formula to keep in
// step. The spans come out ascending and with a gap between neighbours. The result is a copy,
// which the caller can use after the lock is released.
std::vector<ValueSpan> RescalableHeaderValues(const ClockRatio& ratio) {
  // A run has one ratio, so the cache holds one entry but in the tests.
  static std::mutex mutex;
  static std::map<std::uint64_t, std::vector<ValueSpan>> known;
  // Held through the whole scan, not just the lookup. A second thread asking for the same ratio
  // would otherwise find the new entry while it is still empty or half filled.
  std::lock_guard<std::mutex> lock(mutex);
  // One call both looks up and inserts: 'fresh' is true when an empty list was just added for this
  // ratio, which the loop below then fills in place through the reference.
  auto [it, fresh] = known.try_emplace(ToWord(ratio.value));
  if (!fresh) return it->second;
  std::vector<ValueSpan>& spans = it->second;
  bool previous = false;
  // The counter is an int because a 16-bit one could not pass its own maximum, and the loop would
  // not end.
  for (int v = kInt16Min; v <= kInt16Max; ++v) {
    auto value = static_cast<std::int16_t>(v);
    bool rescaled = RescaleHeader(ratio, value).ok();
    // A span opens at the first success after a failure and is stretched by each further success.
    // If 3, 4 and 7 are the values that rescale, the spans are 3 to 4 and 7 to 7.
    if (rescaled && !previous) spans.push_back({v, v});
    if (rescaled) spans.back().high = v;
    previous = rescaled;
  }
  return spans;
}

// The words of each error number, one line each, kept as a table.
// clang-format off
std::string ErrorWords(int error) {
  // The texts are fragments without a capital or full stop, since callers set them after a colon.
  // A number not listed still gets words, so a sentence never ends in nothing.
  switch (error) {
    case kErrFileNotFound: return "file not found";
    case kErrPathNotFound: return "path not found, or name too long";
    case kErrNoFreeHandle: return "no free file handle";
    case kErrNotRegular: return "access denied, or not a regular file";
    case kErrSharingViolation: return "sharing violation: another program holds the file open";
    case kErrLockViolation: return "lock violation: another program has locked a part of the file";
    case kErrShortWrite: return "disk full";
    case kErrWriteProtected: return "write-protected";
    case kErrDriveNotReady: return "drive not ready";
    case kErrWriteFault: return "write fault";
    case kErrReadFault: return "read fault";
    case kErrIntRange: return "value out of range";
    case kErrOverflow: return "overflow in the arithmetic";
    case kErrOutOfRange: return "value too large to be cut to a whole number";
    default: return "failure of the system";
  }
}
// clang-format on

std::string DescribeFailure(const Status& failure, const Outcome& outcome, const SourceData& data,
                            const ByteLook& look, bool exhausted, const std::string& clock_text,
                            const ClockRatio& ratio) {
  // The site chooses the sentence and the error number mostly supplies its ending. A site that
  // matches none of the tests is reported as a failure to write the result, so a new site on the
  // reading or rescaling side needs its own test before that point.
  const Site& s = failure.site;
  std::string words = ErrorWords(failure.error);
  // Added before the site is looked at, so the advice follows a locked source and a locked result
  // alike.
  if (failure.error == kErrSharingViolation || failure.error == kErrLockViolation) {
    words += ": close it there, then run again";
  }
  if (s == sites::kOpenSource) return "cannot open the source: " + words;
  if (s == sites::kReadTitle) return "cannot read the title line: " + words;
  if (s == sites::kReadHeader) return "cannot read the header line: " + words;
  if (s == sites::kReadDataLine) return "cannot read a data line: " + words;
  if (s == sites::kRecordIndex) {
    // The failing record is the one after those already counted: with a RecordCount of 5000, the
    // line asked for is that of record 5001. The path is passed in its shown form because it ends
    // up in the words and commands.
    return RecordIndexWords(look, DataLineOf(data.RecordCount + 1), exhausted,
                            ShownPath(outcome.source));
  }
  if (s == sites::kHeaderField) {
    // outcome.place must already be set, as its line is the one read again. The path goes in
    // unchanged, since the shown form of an unusual name would not open.
    return FieldWords("header", LineOfSource(outcome.source, outcome.place.line), kHeaderField);
  }
  const Site field_sites[3] = {sites::kFieldA, sites::kFieldB, sites::kFieldC};
  for (int i = 0; i < 3; ++i) {
    if (s == field_sites[i]) {
      return FieldWords(kColumnNames[i], LineOfSource(outcome.source, outcome.place.line),
                        kDataFields[i]);
    }
  }
  // Rescaling sites share one segment, so the segment is compared first. The sites of the three
  // columns are then picked out, and what remains in the segment belongs to the header.
  if (s.segment == sites::kHeaderGain.segment) {
    for (int i = 0; i < 3; ++i) {
      const sites::ColumnSites& c = sites::kColumnSites[i];
      if (s == c.division || s == c.truncation || s == c.range) {
        return RescaleWords(failure, data, i, clock_text);
      }
    }
    return HeaderRescaleWords(data, clock_text, ratio);
  }
  std::string result = ShownPath(outcome.result);
  // Failing to create the result and failing later while writing it get different sentences. For
  // kErrNotRegular the general words are replaced by ones that name the read-only case and say the
  // file was left alone.
  if (s == sites::kCreateResult) {
    if (failure.error == kErrNotRegular) {
      return "the result " + result +
             " cannot be replaced: it is read-only, or not a regular file, and is left as it was";
    }
    return "cannot write the result " + result + ": " + words;
  }
  return "writing the result " + result + " failed: " + words + "; an old result is left as it was";
}

// Words a result that was turned down after its target was examined. The refusal gives the reason
// and the remedy, and through_link decides whether the sentence speaks of the path itself or of
// what the link leads to.
std::string ResultRefused(const std::string& result, const host::ResultTarget& target) {
  std::string shown = ShownPath(result);
  const std::string kept = ", and is left as it was";
  // Through a link the words name the file it leads to.
  std::string it = target.through_link ? "it is a symbolic link to " : "";
  // With a link the read-only case reads "it is a symbolic link to a read-only file", without one
  // "it is read-only". The dangling link does not consult through_link, because that refusal is
  // about a link in itself.
  switch (target.refusal) {
    case host::Refusal::ReadOnly:
      return "the result " + shown + " cannot be replaced: " +
             (target.through_link ? it + "a read-only file" : std::string("it is read-only")) +
             " (no write permission bit; on Windows, the read-only attribute)" + kept +
             ": make it writable, or remove it, and convert again";
    case host::Refusal::Directory:
      return "the result " + shown + " cannot be written: " +
             (target.through_link ? it + "a directory"
                                  : std::string("a directory of that name stands in its place")) +
             kept + ": rename or remove it, and convert again";
    case host::Refusal::NotAFile:
      return "the result " + shown + " cannot be written: " +
             (target.through_link ? it : std::string("in its place stands ")) +
             "an entry that is not a regular file (a named pipe, a device or a socket)" + kept +
             ": rename or remove it, and convert again";
    case host::Refusal::DanglingLink:
      return "the result " + shown +
             " cannot be written: it is a symbolic link whose target is missing, where neither "
             "tool creates a file" +
             kept + ": remove the link, or create the file it leads to, and convert again";
    case host::Refusal::HeldOpen:
      return "the result " + shown + " cannot be written: another program holds it open" + kept +
             ": close it in that program, and convert again";
    case host::Refusal::OpenElsewhere:
      return "the result " + shown +
             " cannot be replaced: another program has it open, which lets it be written in "
             "place but keeps a new file from being renamed over it (the batch writes a new file "
             "beside the result and renames it over the old one)" +
             kept +
             ": close it in that program, and convert again, or convert with durvek in place";
    // A refusal without a case of its own gets general words and no remedy, since the cause is not
    // known here.
    default:
      return "the result " + shown + " cannot be replaced: it is read-only, or not a regular file" +
             kept;
  }
}

// The caller's 'what' is the start of the sentence, set before the colon, so the same words serve
// for different files.
std::string DanglingLinkWords(const char* what) {
  return std::string(what) +
         ": it is a symbolic link whose target is missing: restore the file it leads to, or "
         "remove the link";
}

std::string StandardOutputOntoResult(const std::string& result) {
  return "the result " + ShownPath(result) +
         " is the file standard output writes to, where this report goes, and is left as it "
         "was: send standard output to another file";
}

// The temporary file is created beside the result, so a refusal concerns the directory and not the
// result file. That is why the directory is named, and why an old result is still intact whatever
// the error.
std::string TemporaryNotCreated(const Status& failure, const Outcome& outcome,
                                const std::string& directory, bool replacing) {
  const std::string result = ShownPath(outcome.result);
  const std::string kept = "; the old result is left as it was";
  if (failure.error == kErrNotRegular) {
    std::string why = "the directory " + ShownPath(directory) + " cannot be written";
    // With no old result there is nothing to rewrite in place, so write permission on the
    // directory is the one remedy offered.
    if (!replacing) {
      return "cannot create the result " + result + ": " + why +
             ": give the directory write permission";
    }
    return "the result " + result + " cannot be replaced: " + why +
           " (the batch writes a new file beside the result and renames it over the old one): "
           "give the directory write permission, or convert with durvek in place" +
           kept;
  }
  // A full disk when replacing has a way out, as rewriting the old file needs no new directory
  // entry. For a new result there is no such way, and the plain words at the end serve.
  if (failure.error == kErrShortWrite && replacing) {
    return "the result " + result +
           " cannot be replaced: the batch writes a new file beside the result and renames it "
           "over the old one, and the file system of the directory " +
           ShownPath(directory) +
           " has no room for one (no free inode, no room for its name, or a quota reached): free "
           "some there, or convert with durvek in place, which rewrites the old result in its "
           "own file" +
           kept;
  }
  return "cannot write the result " + result + ": " + ErrorWords(failure.error);
}

Warning DataPastEndMarker(int marker_line, int holding, int first) {
  return {{marker_line, static_cast<int>(kEndMarkerColumn)},
          "the records end at this line (its second character is 0), but " +
              std::to_string(holding) + " later line(s) hold data, from line " +
              std::to_string(first) +
              ", which are not converted; if this line is a record, a value written left-aligned "
              "(such as '10' in the first field) made it the end marker: write numbers "
              "right-aligned"};
}

// The length is that of the title before cutting, and the column given is the first character
// dropped.
Warning TitleCut(std::size_t length) {
  return {{1, MaxLineLength + 1},
          "the title has " + std::to_string(length) + " characters; only the first " +
              std::to_string(MaxLineLength) + " are kept"};
}

Warning LoneLineFeeds(std::size_t count, std::size_t line, std::size_t hidden,
                      const std::string& source) {  // source: as shown
  std::string words =
      std::to_string(count) +
      " line end(s) of LF alone, from this line on, which do not end a line in this format: each "
      "joins the line after it to its own";
  // A count of zero leaves the clause out: lone LFs do not have to hide a line that stands before
  // the end marker.
  if (hidden > 0) {
    words += ", so that " + std::to_string(hidden) +
             " line(s) before the end marker are not read as lines of their own (records lost, or "
             "read as the header)";
  }
  // Columns are counted from 1, so a column of 0 marks a place that is a line as a whole.
  return {{static_cast<int>(line), 0},
          words + "; give the file CR LF line ends: " + host::CrLfCommand(source)};
}

SourcePlace PlaceOfRecordLimit(const ByteLook& look, SourcePlace given) {
  if (look.lone_lf > 0 && look.single_line()) return {1, 0};
  if (!RanOutOfText(look, given.line)) return given;
  const TextEnd& e = look.end;
  if (e.ctrl_z) return {static_cast<int>(e.ctrl_z_line), static_cast<int>(e.ctrl_z_column)};
  if (e.lines == 0) return {1, 0};
  return {static_cast<int>(e.lines), 0};
}

namespace {

// Indexed by SilentFinding's field: 0 to 3 are the data fields and 4 is the header, so
// kHeaderFieldIndex has to be 4. Unlike kColumnNames it includes colD.
const char* const kFieldNames[5] = {"colA", "colB", "colC", "colD", "header"};

std::string FaultWords(const SilentFinding& f) {
  switch (f.fault) {
    case FieldFault::Tab:
      return "a tab is not a blank: only blanks may stand before the number";
    case FieldFault::Point:
      return "a field holds a whole number, without a point or comma";
    case FieldFault::BlankAfter:
      return "a blank after the digits makes it no number: a number stands right-aligned in its "
             "field, blanks before it (written left-aligned, or shifted one column left?)";
    case FieldFault::SignAlone:
      return "a sign or '$' with no digits after it";
    case FieldFault::SignApart:
      return "a blank between the sign and the digits: write the sign right before them";
    default:
      return "the character in this column is no part of a number";
  }
}

std::string MoreOf(const SilentFinding& f, const char* what) {
  if (f.count <= 1) return "";
  return " (" + std::to_string(f.count) + " such " + what + " in the file, the last at line " +
         std::to_string(f.last_line) + ")";
}

FieldColumns ColumnsOfField(int field) {
  // A field other than the header indexes kDataFields directly and so must be 0 to 3.
  return field == kHeaderFieldIndex ? kHeaderField : kDataFields[field];
}

std::string NoNumberWords(const SilentFinding& f, const std::string& reads_as) {
  // What the field reads as comes from the caller, because a header's 0 may be followed by its
  // rescaled value while a data field's is not.
  return "the " + std::string(kFieldNames[f.field]) + " field (" +
         ColumnsText(ColumnsOfField(f.field)) + ": " + Quoted(f.view()) +
         ") is no number and reads as " + reads_as + ": " + FaultWords(f);
}

std::string OutsideWords(const SilentFinding& f) {
  std::string c = Quoted(f.view());
  std::string column = "column " + std::to_string(f.column);
  // Here the field is the one to the left of the unread column: 1 means the gap between colB and
  // colC. After colD the next name in the table is the header, which is on another line, so that
  // case has its own words.
  if (f.field < 3) {
    return "the " + c + " in " + column + ", between " + kFieldNames[f.field] + " and " +
           kFieldNames[f.field + 1] +
           ", is not read: no field reads that column, so a number reaching into it is read cut "
           "short or without its sign; write each number within its field's columns";
  }
  return "the " + c + " in " + column +
         ", right after colD (columns 22-25), is not read: colD holds four characters, so a "
         "number running on into column 26 is read cut short";
}

SourcePlace At(const SilentFinding& f) { return {f.line, f.column}; }

}  // namespace

// Adds at most one warning for each of the four kinds, with its count in the words, so a file with
// thousands of bad fields does not flood the report. A count of zero means that kind was not
// found. Warnings already in the outcome are kept, and new ones go after them.
void WarnOfSilentReads(const SilentReads& notes, const SourceData& data, bool read,
                       Outcome& outcome) {
  if (notes.header.count > 0) {
    std::string reads_as = "0";
    // HeaderValue is quoted only if the caller says the source was read; otherwise the words stop
    // at 0.
    if (read) reads_as += ", rescaled to " + std::to_string(data.HeaderValue);
    outcome.warnings.push_back({At(notes.header), NoNumberWords(notes.header, reads_as)});
  }
  if (notes.no_number.count > 0) {
    outcome.warnings.push_back({At(notes.no_number), NoNumberWords(notes.no_number, "0") +
                                                         MoreOf(notes.no_number, "fields")});
  }
  if (notes.empty_line.count > 0) {
    outcome.warnings.push_back(
        {{notes.empty_line.line, 0},
         "an empty data line, read as a record of four zeros" + MoreOf(notes.empty_line, "lines")});
  }
  if (notes.outside.count > 0) {
    outcome.warnings.push_back(
        {At(notes.outside), OutsideWords(notes.outside) + MoreOf(notes.outside, "characters")});
  }
}

Warning LeftByConverter(std::size_t sources_in_directory) {
  // Needs more sources than MaxSourceFiles: the subtraction is unsigned and would wrap to a huge
  // number below that.
  std::size_t left = sources_in_directory - MaxSourceFiles;
  Warning w{{0, 0},
            "its directory holds " + std::to_string(sources_in_directory) +
                " sources, and durvek run there would take only the first " +
                std::to_string(MaxSourceFiles) + " it lists and leave the other " +
                std::to_string(left) +
                " without a word, this one among them; durvek-batch converts every one of them, "
                "so nothing is lost here: with durvek alone, convert them in directories of at "
                "most " +
                std::to_string(MaxSourceFiles) + " sources each"};
  // Sets this warning apart from those about the source itself, since it tells what durvek would
  // do and not what went wrong here.
  w.about_durvek = true;
  return w;
}

Warning LeftoverWarning(const Leftover& leftover, host::LeftoverFate fate, int error) {
  // Ends in a comma and a blank so that each case below can finish the sentence with its own verb.
  std::string what = ShownPath(leftover.path) +
                     ", a temporary file of an earlier run that ended before renaming it over the "
                     "result, ";
  std::string pid = std::to_string(leftover.pid);
  // The process number is used when that process is still running, and the error number when none
  // of the listed fates applies. Except for a removed file, the words say why the file is left, so
  // that nobody deletes one that another run may still be writing.
  switch (fate) {
    case host::LeftoverFate::Removed:
      return {{0, 0}, what + "was removed"};
    case host::LeftoverFate::WouldRemove:
      return {{0, 0},
              what +
                  "is left as it is, as --check removes nothing; a run without "
                  "--check removes it"};
    case host::LeftoverFate::NotAFile:
      return {{0, 0}, what + "is left: it is not a regular file"};
    case host::LeftoverFate::NotOlder:
      return {{0, 0},
              what +
                  "is left: it was written after this run began, so another run may "
                  "be writing it"};
    case host::LeftoverFate::ProcessAlive:
      return {{0, 0},
              what + "is left: process " + pid +
                  " is running, which may be the run writing it; remove it once that "
                  "run has ended"};
    default:
      return {{0, 0}, what + "is left: it could not be examined or removed: " + ErrorWords(error)};
  }
}

}  // namespace durvek::batch
