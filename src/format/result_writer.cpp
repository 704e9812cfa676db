#include "format/result_writer.h"

#include "format/record_line.h"
#include "format/record_line_table.h"
#include "format/rescale.h"
#include "format/sites.h"
#include "numeric/shortcuts.h"
#include "platform/errors.h"
#include "platform/files.h"

namespace durvek {
namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kClosingLine = " 0";
constexpr std::size_t kHeaderPrefixLength = 3;

// A line is checked once, after the whole of it.
template <typename Output>
Status CheckLine(const Output& out, Site site) {
  return Check(out.error, site);
}

// A record that cannot be rescaled: its index kept for the caller, which
// then removes the incomplete file.
Status RecordFailed(Status st, int k, std::int16_t& failed_record) {
  failed_record = static_cast<std::int16_t>(k);
  return st;
}

// Step 5: each record rescaled by rescale(t, k) just before its line; a record
// that cannot be rescaled removes the incomplete file. The way of rescaling is
// chosen once for the file, not tested again for each record. With the
// shortcuts the lines go straight into the block, its place and length held
// here between them (a line's byte stores might alias out's own) and put back
// in out for each hand-over; the error, 0 when the records begin, can only change there. The
// records go two at a time, both rescaled and then both lines formatted at
// once, the block handed over after the pair: the buffer has room for two lines
// past the block, and the bytes handed over are the same. Where the second of a
// pair cannot be rescaled, the first line is put and handed over on its own
// before the file is removed, as one at a time would, so that a failed
// hand-over is still the one reported.
// In memory with a table of fields (durvek-batch), when the room takes the
// most that count records can be: each record rescaled and its line
// formatted from the table straight after the one before, with no block
// handed over between them, and the block in hand and its length put back
// after the last line, or after the lines before a record that cannot be
// rescaled. No hand-over could fail in that room, so the bytes, and what
// is handed over, are those of the lines a block at a time.
// (Unused without the shortcuts, as is the next.)
[[maybe_unused]] bool RoomForAllRecords(const MemoryTextOutput& out, int count) {
  auto most = static_cast<std::size_t>(count) * kMaxRecordLine + MemoryTextOutput::kRoomPastText;
  return out.error == 0 && static_cast<std::size_t>(out.end - (out.at + out.len)) >= most;
}

// Flattened: the rescaling and the line's steps all taken into the loop.
template <typename Rescale>
[[gnu::flatten]] Status PutRecordsFromTable(MemoryTextOutput& out, RecordTable& t, int count,
                                            std::int16_t& failed, Rescale rescale) {
  const FieldWords& table = *out.fields;
  char* p = out.at + out.len;
  auto put_back = [&out, &p]() {
    auto total = static_cast<std::size_t>(p - out.at);
    out.at += total / MemoryTextOutput::kBlockSize * MemoryTextOutput::kBlockSize;
    out.len = total % MemoryTextOutput::kBlockSize;
  };
  for (int k = 1; k <= count; ++k) {
    Status st = rescale(t, k);
    if (!st.ok()) {
      put_back();
      return RecordFailed(st, k, failed);
    }
    p += FormatRecordLineFromTable(table, t, k, p);
  }
  put_back();
  return kOk;
}

// The same by the tables of the rescaled fields, for the ratio they were
// filled for: no record can fail, and none is rescaled in place (the lines
// alone are what the batch keeps of them).
[[maybe_unused]] void PutRescaledRecordsFromTables(MemoryTextOutput& out, const RecordTable& t,
                                                   int count) {
  const RescaledFieldWords& rescaled = *out.rescaled;
  const FieldWords& fields = *out.fields;
  char* p = out.at + out.len;
  for (int k = 1; k <= count; ++k) p += FormatRescaledLineFromTables(rescaled, fields, t, k, p);
  auto total = static_cast<std::size_t>(p - out.at);
  out.at += total / MemoryTextOutput::kBlockSize * MemoryTextOutput::kBlockSize;
  out.len = total % MemoryTextOutput::kBlockSize;
}

template <typename Output, typename Rescale>
Status PutRecords(Output& out, RecordTable& t, int count, std::int16_t& failed, Rescale rescale) {
  if constexpr (kShortcuts && !Output::kWritesBlocks) {
    if (out.fields != nullptr && RoomForAllRecords(out, count)) {
      return PutRecordsFromTable(out, t, count, failed, rescale);
    }
  }
  if constexpr (kShortcuts) {
    std::size_t len = out.len;
    char* block = out.block();
    // The line or lines just formatted at len, then the block handed over
    // once the buffer holds it.
    auto hand_over = [&out, &len, &block]() {
      if (len < Output::kBlockSize) return kOk;
      out.len = len;
      HandOverBlockAndMoveRest(out);
      len = out.len;
      block = out.block();
      return CheckLine(out, sites::kRecordLine);
    };
    int k = 1;
    for (; k < count; k += 2) {
      Status st = rescale(t, k);
      if (!st.ok()) return RecordFailed(st, k, failed);
      Status second = rescale(t, k + 1);
      if (!second.ok()) {
        len += FormatRecordLineShortcut(t, k, block + len);
        st = hand_over();
        if (!st.ok()) return st;
        return RecordFailed(second, k + 1, failed);
      }
      len += FormatTwoRecordLinesShortcut(t, k, block + len);
      st = hand_over();
      if (!st.ok()) return st;
    }
    if (k == count) {
      Status st = rescale(t, k);
      if (!st.ok()) return RecordFailed(st, k, failed);
      len += FormatRecordLineShortcut(t, k, block + len);
      st = hand_over();
      if (!st.ok()) return st;
    }
    out.len = len;
  } else {
    for (int k = 1; k <= count; ++k) {
      Status st = rescale(t, k);
      if (!st.ok()) return RecordFailed(st, k, failed);
      PutRecordLineStepwise(out, t, k);
      st = CheckLine(out, sites::kRecordLine);
      if (!st.ok()) return st;
    }
  }
  return kOk;
}

// Step 5 by the short way, with the reciprocal held for the whole file, when
// the ratio takes it, and without range tests where no result can leave the
// range; else by the plain steps.
template <typename Output>
Status PutRescaledRecords(Output& out, SourceData& data, const ClockRatio& ratio) {
  RecordTable& t = data.Records;
  if constexpr (kShortcuts && !Output::kWritesBlocks) {
    if (ratio.in_range && out.fields != nullptr && out.rescaled != nullptr &&
        out.rescaled->reciprocal == ratio.column_reciprocal &&
        RoomForAllRecords(out, data.RecordCount)) {
      PutRescaledRecordsFromTables(out, t, data.RecordCount);
      return kOk;
    }
  }
  if constexpr (kShortcuts) {
    std::uint64_t r = ratio.column_reciprocal;
    if (ratio.in_range) {
      return PutRecords(out, t, data.RecordCount, data.FailedRecord,
                        [r](RecordTable& table, int k) {
                          RescaleRecordInRange(table, k, r);
                          return kOk;
                        });
    }
    if (ratio.short_way) {
      return PutRecords(out, t, data.RecordCount, data.FailedRecord,
                        [r](RecordTable& table, int k) { return RescaleRecordShort(table, k, r); });
    }
  }
  return PutRecords(
      out, t, data.RecordCount, data.FailedRecord,
      [&ratio](RecordTable& table, int k) { return RescaleRecordStepwise(table, k, ratio); });
}

}  // namespace

// The result file, step by step:
//   1. The name: the base name followed by "G".
//   2. Create the file, or empty the one there.
//   3. The title line.
//   4. The header line: the first three characters of the source's header
//      line, then the rescaled header value.
//   5. Each record, rescaled just before its line; a record that cannot be
//      rescaled removes the incomplete file.
//   6. The closing line " 0".
//   7. The rest of the buffer handed over, then the file released.
// Each line is checked once, after the whole of it. Steps 3 to 7 up to the
// release are WriteResultText.
template <typename Output>
Status WriteResultText(Output& out, SourceData& data, const ClockRatio& ratio) {
  char number[6];

  // 3. The title line.
  Put(out, data.TitleLine.view());
  Put(out, kLineEnd);
  Status st = CheckLine(out, sites::kTitleLine);
  if (!st.ok()) return st;

  // 4. The header prefix and the rescaled header value.
  std::string_view header = data.HeaderLine.view();
  Put(out, header.substr(0, kHeaderPrefixLength));
  Put(out, {number, FormatInt(data.HeaderValue, number)});
  Put(out, kLineEnd);
  st = CheckLine(out, sites::kHeaderLine);
  if (!st.ok()) return st;

  // 5. Each record, rescaled just before its line.
  st = PutRescaledRecords(out, data, ratio);
  if (!st.ok()) return st;

  // 6. The closing line.
  Put(out, kClosingLine);
  Put(out, kLineEnd);
  st = CheckLine(out, sites::kClosingLine);
  if (!st.ok()) return st;

  // 7. Hand over the rest.
  Flush(out);
  return Check(out.error, sites::kCloseResult);
}

template Status WriteResultText(TextOutput& out, SourceData& data, const ClockRatio& ratio);
template Status WriteResultText(MemoryTextOutput& out, SourceData& data, const ClockRatio& ratio);

bool IsRescalingFailure(const Status& st) { return st.site.segment == sites::kHeaderGain.segment; }

Status WriteResultFile(std::string_view base_name, SourceData& data, const ClockRatio& ratio) {
  // 1-2.
  FileName name;
  if (!FormFileName(base_name, 'G', name)) return Fail(kErrPathNotFound, sites::kCreateResult);
  FileHandle file = kNoFile;
  Status st = Check(CreateResultFile(name, file), sites::kCreateResult);
  if (!st.ok()) return st;

  // 3-7. A record that cannot be rescaled: no file without its closing line
  // is left behind, here or where the name leads.
  TextOutput out;  // the buffer of this file, for as long as it is open
  StartTextOutput(out, file);
  st = WriteResultText(out, data, ratio);
  if (!st.ok()) {
    if (IsRescalingFailure(st)) DiscardResultFile(file, name);
    return st;
  }
  return Check(CloseResultFile(file), sites::kCloseResult);
}

}  // namespace durvek
