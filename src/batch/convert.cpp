#include "batch/convert.h"

#include "batch/scan.h"
#include "batch/words.h"
#include "files/rescale.h"
#include "files/result_writer.h"
#include "files/sites.h"
#include "files/source_reader.h"
#include "files/text_input.h"
#include "platform/replace.h"
#include "platform/served.h"
#include "platform/stop.h"

namespace durvek::batch {
namespace {

// The batch writes no "Processing " line.
Status TakeTitleQuietly(const TextLine&) { return kOk; }

bool HoldsData(const TextLine& line) {
  for (char c : line.view()) {
    if (static_cast<unsigned char>(c) > ' ') return true;
  }
  return false;
}

// After the end marker: the lines that still hold data, which the
// converter never reads. marker_line is the end marker's line.
void LookPastEndMarker(TextInput& in, int marker_line, Outcome& outcome) {
  TextLine line;
  int holding = 0;
  int first = 0;
  for (int n = marker_line + 1; in.error == 0; ++n) {
    if (in.pos < in.len && in.buf[in.pos] == kCtrlZ) break;  // the readable text ends
    if (in.pos == in.len && in.at_end) break;
    line.length = 0;
    if (ReadTextLine(in, line) != 0) break;
    if (HoldsData(line)) {
      if (holding++ == 0) first = n;
    }
  }
  if (holding > 0) outcome.warnings.push_back(DataPastEndMarker(marker_line, holding, first));
}

// The look at the bytes, as warnings.
void WarnOfBytes(const ByteLook& look, Outcome& outcome) {
  if (look.title_length > MaxLineLength) outcome.warnings.push_back(TitleCut(look.title_length));
  if (look.lone_lf > 0) outcome.warnings.push_back(LoneLineFeeds(look.lone_lf, look.lone_lf_line));
}

// The source read whole and then through the converter's reader, which takes
// its blocks from the bytes held; the file is closed.
Status ReadSource(const Settings& settings, Storage& storage, Outcome& outcome,
                  ByteLook& look, bool& exhausted) {
  SourceData& data = storage.data;
  FileHandle file = kNoFile;
  Status st = Check(host::OpenSourceQuietly(outcome.source, file), sites::kOpenSource);
  if (!st.ok()) return st;
  look = ReadAndLook(file, storage.source);
  // Held whole: the reader's blocks come from the bytes. Else (too long, or
  // a read failed) from the file again, from its start.
  if (look.whole) {
    ServeSource(file, storage.source.data(), storage.source.size());
  } else {
    st = Check(host::Rewind(file), sites::kOpenSource);
  }
  if (st.ok()) {
    TextInput in;
    StartTextInput(in, file);
    data.RecordCount = 0;
    st = ReadSourceText(in, TakeTitleQuietly, RescaleHeader, settings.ratio, data);
    exhausted = in.at_end && in.pos == in.len;
    if (st.ok()) LookPastEndMarker(in, DataLineOf(data.RecordCount + 1), outcome);
  }
  EndServing();  // before the close: the handle's number may come again
  CloseFile(file);
  return st;
}

// The most a result can hold: the title, the header line, every record at
// its widest and the closing line, each line with its CR LF.
constexpr std::size_t kLineEnd = 2;
constexpr std::size_t kWidestRecordLine = 4 * 6 + 3 + kLineEnd;
constexpr std::size_t kMaxResultBytes = (MaxLineLength + kLineEnd) + (3 + 6 + kLineEnd) +
                                        MaxRecords * kWidestRecordLine + (2 + kLineEnd);

// The result text gathered in memory, then (not for --check) handed to the
// file in one request, to be released by the caller: the null device for
// --check, else a temporary file. A write that fails is reported at the
// release, where the one request stands.
Status WriteInto(FileHandle file, const Settings& settings, Storage& storage) {
  storage.result.resize(kMaxResultBytes);
  GatherResult(file, storage.result.data(), storage.result.size());
  Status st = WriteResultText(file, storage.data, settings.ratio);
  std::size_t gathered = EndGathering();
  if (!st.ok() || settings.check) return st;
  st = Check(WriteBlock(file, storage.result.data(), gathered), sites::kCloseResult);
  if (st.ok() && settings.sync) st = Check(host::SyncFile(file), sites::kCloseResult);
  return st;
}

// The temporary file, written whole, then renamed over the target. A
// failure at any step, and a stop asked for before the rename, removes it.
Status WriteResult(const Settings& settings, Storage& storage, const host::ResultTarget& target,
                   bool& stopped) {
  std::string temporary;
  FileHandle file = kNoFile;
  Status st = Check(host::CreateTemporaryBeside(target, temporary, file), sites::kCreateResult);
  if (!st.ok()) return st;
  st = WriteInto(file, settings, storage);
  if (!st.ok()) {
    CloseFile(file);
    host::RemoveName(temporary);
    return st;
  }
  st = Check(CloseResultFile(file), sites::kCloseResult);
  if (st.ok() && host::StopRequested()) stopped = true;
  if (st.ok() && !stopped) st = Check(host::ReplaceWith(temporary, target.target), sites::kCloseResult);
  if (!st.ok() || stopped) {
    host::RemoveName(temporary);
    return st;
  }
  if (settings.sync) st = Check(host::SyncDirectoryOf(target.target), sites::kCloseResult);
  return st;
}

Status CheckResult(const Settings& settings, Storage& storage) {
  FileHandle sink = kNoFile;
  Status st = Check(host::OpenNullSink(sink), sites::kCreateResult);
  if (!st.ok()) return st;
  st = WriteInto(sink, settings, storage);
  CloseFile(sink);
  return st;
}

}  // namespace

std::string ResultPathFor(const std::string& source) {
  std::string result = source;
  if (!result.empty()) result.back() = 'G';
  return result;
}

void ConvertSource(const Settings& settings, Storage& storage, Outcome& outcome) {
  SourceData& data = storage.data;
  outcome.result = ResultPathFor(outcome.source);
  data.RecordCount = 0;
  ByteLook look;
  bool exhausted = false;
  Status st = ReadSource(settings, storage, outcome, look, exhausted);
  WarnOfBytes(look, outcome);
  bool stopped = false;
  if (st.ok()) {
    // The result may be replaced only where the converter would replace it.
    host::ResultTarget target;
    st = Check(host::ExamineResult(outcome.result, target), sites::kCreateResult);
    if (st.ok()) {
      st = settings.check ? CheckResult(settings, storage)
                          : WriteResult(settings, storage, target, stopped);
    }
  }
  outcome.records = data.RecordCount;
  if (stopped) {
    outcome.verdict = Verdict::Stopped;
  } else if (st.ok()) {
    outcome.verdict = settings.check ? Verdict::Checked : Verdict::Converted;
  } else {
    outcome.verdict = Verdict::Failed;
    outcome.failure = st;
    outcome.place = PlaceOfFailure(st, data);
    outcome.message = DescribeFailure(st, outcome, data, look, exhausted, settings.clock_text);
  }
}

}  // namespace durvek::batch
