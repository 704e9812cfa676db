#include "batch/convert.h"

#include <algorithm>

#include "batch/escape.h"
#include "batch/scan.h"
#include "batch/messages.h"
#include "batch/output.h"
#include "batch/select.h"
#include "format/rescale.h"
#include "format/result_writer.h"
#include "format/sites.h"
#include "format/source_reader.h"
#include "format/text_input.h"
#include "format/text_output.h"
#include "numeric/shortcuts.h"
#include "platform/batch/paths.h"
#include "platform/batch/replace.h"
#include "platform/batch/stop.h"
#include "platform/batch/tree.h"
#include "platform/errors.h"
#include "status/error_numbers.h"

namespace durvek::batch {
namespace {

// The batch writes no "Processing " line.
Status TakeTitleQuietly(const TextLine&) { return kOk; }

bool HoldsData(const TextLine& line) {
  return std::ranges::any_of(line.view(),
                             [](char c) { return static_cast<unsigned char>(c) > ' '; });
}

// After the end marker: the lines that still hold data, which the
// converter never reads. marker_line is the end marker's line.
template <typename Input>
void LookPastEndMarker(Input& in, int marker_line, Outcome& outcome) {
  TextLine line;
  int holding = 0;
  int first = 0;
  for (int n = marker_line + 1; in.error == 0; ++n) {
    if (in.pos < in.len && in.bytes()[in.pos] == kCtrlZ) break;  // the readable text ends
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
  // A source of LF line ends alone fails for it, in words of its own.
  if (look.lone_lf > 0 && !look.single_line()) {
    outcome.warnings.push_back(LoneLineFeeds(look.lone_lf, look.lone_lf_line, look.hidden_records,
                                             ShownPath(outcome.source)));
  }
}

// What the look at the bytes can tell only once the reader is done: the
// record lines that lone LF bytes hid (those before the end marker's
// line), and, for records that ran out of text, where the text ends.
void LookAgainAfterReading(const Status& st, const HeldSource& held, const SourceData& data,
                           ByteLook& look) {
  if (!look.whole) return;
  const char* p = held.bytes.data();
  if (st.ok() && look.lone_lf > 0) {
    std::size_t marker = OffsetOfLine(p, held.size, DataLineOf(data.RecordCount + 1));
    look.hidden_records = CountLoneLineFeeds<kShortcuts>(p, marker);
  }
  if (st.site == sites::kRecordIndex) look.end = LookAtTextEnd(p, held.size, look.text_length);
}

// The header line was read: the failure, if any, came after it.
bool HeaderRead(const Status& st) {
  return st.ok() || !(st.site == sites::kOpenSource || st.site == sites::kReadTitle ||
                      st.site == sites::kReadHeader);
}

// The lines of the source in 'in', from its start, through the converter's
// reader.
template <typename Input>
Status ReadLinesOf(Input& in, const Settings& settings, SourceData& data, Outcome& outcome,
                   SilentReads& notes, bool& exhausted) {
  data.RecordCount = 0;
  Status st = ReadSourceText(in, TakeTitleQuietly, RescaleHeader, settings.ratio, data, notes);
  exhausted = in.at_end && in.pos == in.len;
  if (st.ok()) LookPastEndMarker(in, DataLineOf(data.RecordCount + 1), outcome);
  return st;
}

// The source read whole and then through the converter's reader, which
// takes the bytes where they lie; a source too long to hold is read by the
// reader from the file again, from its start, in its own blocks. The file
// is closed.
Status ReadSource(const Settings& settings, Storage& storage, Outcome& outcome, ByteLook& look,
                  SilentReads& notes, bool& exhausted) {
  SourceData& data = storage.data;
  HeldSource& held = storage.source;
  FileHandle file = kNoFile;
  Status st = Check(host::OpenSourceQuietly(outcome.source, file), sites::kOpenSource);
  if (!st.ok()) return st;
  bool whole = ReadWhole(file, held);
  if (whole || held.size == kMaxHeldSource) look = LookAtBytes(held.bytes.data(), held.size);
  look.whole = whole;
  if (whole) {
    MemoryTextInput in = TextInputFromMemory(held.bytes.data(), held.size);
    st = ReadLinesOf(in, settings, data, outcome, notes, exhausted);
  } else {
    st = Check(host::Rewind(file), sites::kOpenSource);
    if (st.ok()) {
      TextInput in;
      StartTextInput(in, file);
      st = ReadLinesOf(in, settings, data, outcome, notes, exhausted);
    }
  }
  CloseFile(file);
  return st;
}

// The result text formatted in memory, in the worker's room for it, and its
// length: all that --check does of the writing.
Status FormatResult(const Settings& settings, Storage& storage, std::size_t& length) {
  std::vector<char>& room = storage.result;
  constexpr std::size_t kRoom = kMaxResultLength + MemoryTextOutput::kRoomPastText;
  if (room.size() < kRoom) room.resize(kRoom);
  MemoryTextOutput out = TextOutputToMemory(room.data(), room.size());
  out.fields = settings.fields;
  out.rescaled = settings.rescaled;
  Status st = WriteResultText(out, storage.data, settings.ratio);
  length = BytesHandedOver(out);
  return st;
}

// The check durvek, which hands its result over in blocks of 128 bytes,
// makes after the block that holds byte 'at' of the result text: a full
// block is handed over during the line that holds its last byte, and the
// rest of the last one when the file is released. Every line of a result
// ends in CR LF, and only there is a CR.
Site SiteOfBlockAt(const char* text, std::size_t length, std::size_t at, int records) {
  constexpr std::size_t kBlock = TextOutput::kBlockSize;
  std::size_t last = (at / kBlock + 1) * kBlock - 1;  // the block's last byte
  if (last >= length) return sites::kCloseResult;
  // The line of that byte: the line ends (CR and LF) wholly before it.
  std::size_t line = 0;
  for (std::size_t i = 0; i + 1 < last; ++i) line += text[i] == kCR ? 1 : 0;
  if (line == 0) return sites::kTitleLine;
  if (line == 1) return sites::kHeaderLine;
  if (line < 2 + static_cast<std::size_t>(records)) return sites::kRecordLine;
  return sites::kClosingLine;
}

// The result text formatted, then handed to the file in one request, to
// be released by the caller. A write that fails is placed where durvek,
// writing the same bytes block by block, would meet it: at the block that
// holds the first byte not stored. A request stored in part is a failure
// as durvek's is (101), not taken on from where it stopped: the count is
// all the system says of what it stored.
Status WriteInto(FileHandle file, const Settings& settings, Storage& storage, std::size_t& length,
                 Outcome& outcome) {
  length = 0;
  Status st = FormatResult(settings, storage, length);
  if (!st.ok()) return st;
  if (settings.hash_results)
    outcome.result_hash = Fnv1a64(std::string_view(storage.result.data(), length));
  const char* text = storage.result.data();
  std::size_t stored = 0;
  int error = host::WritePart(file, text, length, stored);
  if (error == 0) error = StoredCountError(length, stored);
  if (error != 0) {
    std::size_t at = stored < length ? stored : length;
    return Fail(error, SiteOfBlockAt(text, length, at, storage.data.RecordCount));
  }
  if (settings.sync) st = Check(host::SyncFile(file), sites::kCloseResult);
  return st;
}

// An old result a part of which another program has locked: durvek, which
// writes the file in place, is refused at the first block that meets the
// lock, with 33 (Windows lets no other handle write a locked part), and
// the batch, which would rename over it, fails there too, before anything
// is replaced, --check too.
Status CheckLocks(const host::ResultTarget& target, const Storage& storage, std::size_t length) {
  if (target.keep_mode < 0) return kOk;  // no old result
  std::size_t at = host::FirstLockedByte(target.target, length);
  if (at >= length) return kOk;
  return Fail(kErrLockViolation,
              SiteOfBlockAt(storage.result.data(), length, at, storage.data.RecordCount));
}

// The temporary file, written whole, then renamed over the target. A
// failure at any step, and a stop asked for before the rename, removes it.
// not_created: the temporary file itself could not be made, which needs
// words of its own (durvek writes an old result in place, in its own file).
Status WriteResult(const Settings& settings, Storage& storage, const host::ResultTarget& target,
                   Outcome& outcome, bool& stopped, bool& not_created) {
  // Nothing new is begun once a stop has come.
  if (host::StopRequested()) {
    stopped = true;
    return kOk;
  }
  std::string temporary;
  FileHandle file = kNoFile;
  Status st = Check(host::CreateTemporaryBeside(target, temporary, file), sites::kCreateResult);
  not_created = !st.ok();
  if (!st.ok()) return st;
  std::size_t length = 0;
  st = WriteInto(file, settings, storage, length, outcome);
  if (st.ok()) st = CheckLocks(target, storage, length);
  if (!st.ok()) {
    CloseFile(file);
    host::RemoveName(temporary);
    return st;
  }
  st = Check(CloseResultFile(file), sites::kCloseResult);
  if (st.ok() && host::StopRequested()) stopped = true;
  if (st.ok() && !stopped)
    st = Check(host::ReplaceWith(temporary, target.target), sites::kCloseResult);
  if (!st.ok() || stopped) {
    host::RemoveName(temporary);
    return st;
  }
  if (settings.sync) st = Check(host::SyncDirectoryOf(target.target), sites::kCloseResult);
  return st;
}

// Whether the file a result would replace (through a symbolic link, the
// file it leads to) is standard output's, under any of its names. The
// converter refuses such a result; renamed over, it would take the report
// written so far away with it, and the rest would go into a file that no
// longer has a name.
bool IsStandardOutput(const Settings& settings, const host::ResultTarget& target) {
  host::FileIdentity id{};
  return settings.output_is_file && host::IdentifyFile(target.target, id) == 0 &&
         id == settings.output;
}

Status CheckResult(const Settings& settings, Storage& storage, const host::ResultTarget& target) {
  std::size_t length = 0;
  Status st = FormatResult(settings, storage, length);
  return st.ok() ? CheckLocks(target, storage, length) : st;
}

}  // namespace

// The temporary files of earlier runs beside the result, each removed where
// that is safe and named in a warning.
void ClearLeftovers(const Settings& settings, Outcome& outcome) {
  for (const Leftover& l : outcome.leftovers) {
    int error = 0;
    host::LeftoverFate fate =
        host::ClearLeftover(l.path, l.pid, settings.started, !settings.check, error);
    if (fate != host::LeftoverFate::Gone)
      outcome.warnings.push_back(LeftoverWarning(l, fate, error));
  }
}

std::string ResultPathFor(const std::string& source) {
  std::string result = source;
  if (!result.empty()) result.back() = 'G';
  return result;
}

void ConvertSource(const Settings& settings, Storage& storage, Outcome& outcome) {
  SourceData& data = storage.data;
  if (outcome.result.empty()) outcome.result = ResultPathFor(outcome.source);
  data.RecordCount = 0;
  ByteLook look;
  SilentReads notes;
  bool exhausted = false;
  Status st = ReadSource(settings, storage, outcome, look, notes, exhausted);
  LookAgainAfterReading(st, storage.source, data, look);
  WarnOfBytes(look, outcome);
  if (HeaderRead(st)) notes.LookAtHeader(data.HeaderLine);
  WarnOfSilentReads(notes, data, st.ok(), outcome);
  std::string words;  // the failure's words, where they are known at once
  if (st.site == sites::kOpenSource && st.error == kErrFileNotFound &&
      host::IsDanglingLink(outcome.source)) {
    words = DanglingLinkWords("cannot open the source");
  }
  bool stopped = false;
  bool not_created = false;
  host::ResultTarget target;
  if (st.ok()) {
    // The result may be replaced only where the converter would replace it.
    if (settings.output_tree) {
      st = settings.check ? CheckDirectoriesFor(outcome.result, words)
                          : MakeDirectoriesFor(outcome.result, words);
    }
    if (st.ok()) {
      st = Check(host::ExamineResult(outcome.result, target), sites::kCreateResult);
      if (!st.ok() && target.refusal != host::Refusal::None) {
        words = ResultRefused(outcome.result, target);
      }
    }
    if (st.ok() && IsStandardOutput(settings, target)) {
      st = Fail(kErrNotRegular, sites::kCreateResult);
      words = StandardOutputOntoResult(outcome.result);
    }
    if (st.ok() && target.refusal == host::Refusal::OpenElsewhere) {
      // durvek would write it in place; the batch cannot replace it. A lock
      // durvek would meet first is its failure.
      st = CheckResult(settings, storage, target);
      if (st.ok()) {
        st = Fail(kErrSharingViolation, sites::kCreateResult);
        words = ResultRefused(outcome.result, target);
      }
    } else if (st.ok()) {
      st = settings.check ? CheckResult(settings, storage, target)
                          : WriteResult(settings, storage, target, outcome, stopped, not_created);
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
    if (st.site == sites::kRecordIndex) outcome.place = PlaceOfRecordLimit(look, outcome.place);
    if (!words.empty()) {
      outcome.message = words;
    } else if (not_created) {
      outcome.message =
          TemporaryNotCreated(st, outcome, host::DirectoryOf(target.target), target.keep_mode >= 0);
    } else {
      outcome.message =
          DescribeFailure(st, outcome, data, look, exhausted, settings.clock_text, settings.ratio);
    }
  }
  if (!stopped) ClearLeftovers(settings, outcome);
}

}  // namespace durvek::batch
