/*
 * Keeps the update log as a map in memory and as a text of tab-separated lines closed by a count
 * and a hash. Load reads the file and hands it to Parse, WhyStale weighs an entry against the
 * files as they stand, Record and Forget change the map, and Save writes Text out through a
 * temporary file. Text and ParseEntry have to agree on the fields and their order. Save skips the
 * write only when the text equals what Load kept.
 */
#include "batch/update_log.h"

#include <charconv>
#include <cstdio>
#include <string_view>
#include <utility>
#include <vector>

#include "batch/escape.h"
#include "batch/messages.h"
#include "platform/batch/replace.h"
#include "platform/files.h"
#include "status/error_numbers.h"

namespace durvek::batch {
namespace {

constexpr std::string_view kHeader = "durvek-batch update log 1\n";
constexpr std::string_view kEnd = "end ";
// In order: key, source size, source time, clock, version, records, result size, result time,
// hash.
constexpr std::size_t kFields = 9;

// The whole of a file, for the log and for a result's hash: 0, or the
// error number.
int ReadFile(const std::string& path, std::string& bytes) {
  bytes.clear();
  FileHandle file = kNoFile;
  int error = host::OpenSourceQuietly(path, file);
  if (error != 0) return error;
  char buf[65536];
  for (;;) {
    std::size_t got = 0;
    error = ReadBlock(file, buf, sizeof buf, got);
    // On an error bytes keeps what was read so far, so callers have to look at the error first.
    // Both ways out of the loop reach the close.
    if (error != 0 || got == 0) break;
    bytes.append(buf, got);
  }
  CloseFile(file);
  return error;
}

std::string Hex(std::uint64_t v) {
  // 16 digits and the closing null.
  char buf[17];
  (void)std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
  return buf;
}

// A number as the log writes it: decimal digits (a '-' before a time), or
// 16 lower-case hexadecimal ones; nothing else reads as one.
template <typename T>
bool Number(std::string_view text, T& value, int base = 10) {
  if (text.empty()) return false;
  // from_chars alone would also take "ff" or upper-case digits, which Hex never writes.
  if (base == 16 &&
      (text.size() != 16 || text.find_first_not_of("0123456789abcdef") != std::string_view::npos)) {
    return false;
  }
  const char* end = text.data() + text.size();
  auto [at, ec] = std::from_chars(text.data(), end, value, base);
  // from_chars stops at the first character it cannot use, so "12x" leaves at short of end and is
  // refused; a value too large for T sets ec.
  return ec == std::errc() && at == end;
}

// Empty parts are kept, so "a", two tabs and "b" give three parts and later fields hold their
// positions. The parts are views into line's text.
std::vector<std::string_view> Split(std::string_view line, char by) {
  std::vector<std::string_view> parts;
  for (;;) {
    std::size_t at = line.find(by);
    parts.push_back(line.substr(0, at));
    if (at == std::string_view::npos) return parts;
    line.remove_prefix(at + 1);
  }
}

// On false, key and e may be partly filled; Parse then drops both.
bool ParseEntry(std::string_view line, std::string& key, LogEntry& e) {
  std::vector<std::string_view> f = Split(line, '\t');
  if (f.size() != kFields || f[0].empty()) return false;
  key = std::string(f[0]);
  e.clock = std::string(f[3]);
  e.version = std::string(f[4]);
  return Number(f[1], e.source.size) && Number(f[2], e.source.written) && Number(f[5], e.records) &&
         Number(f[6], e.result.size) && Number(f[7], e.result.written) && f[8].size() == 16 &&
         Number(f[8], e.hash, 16);
}

}  // namespace

std::string LogName(const Shard& shard, bool sharded) {
  if (!sharded) return ".durvek-batch.log";
  return ".durvek-batch." + std::to_string(shard.index) + "-of-" + std::to_string(shard.count) +
         ".log";
}

std::string UpdateLog::Text() const {
  std::string text(kHeader);
  for (const auto& [key, e] : entries_) {
    // The map's key order makes equal entries give equal text, which Save's comparison relies on.
    // A tab or line feed inside a key, clock or version would break the line's fields apart.
    text += key + "\t" + std::to_string(e.source.size) + "\t" + std::to_string(e.source.written) +
            "\t" + e.clock + "\t" + e.version + "\t" + std::to_string(e.records) + "\t" +
            std::to_string(e.result.size) + "\t" + std::to_string(e.result.written) + "\t" +
            Hex(e.hash) + "\n";
  }
  // The count and a hash of all before it: a log cut short or changed in
  // any byte reads as damaged.
  return text + std::string(kEnd) + std::to_string(entries_.size()) + " " + Hex(Fnv1a64(text)) +
         "\n";
}

bool UpdateLog::Parse(const std::string& text, std::string& why) {
  entries_.clear();
  if (!std::string_view(text).starts_with(kHeader)) {
    why = "it does not begin as one of durvek-batch's update logs";
    return false;
  }
  // The last "end " is the one sought, as a path in an entry may hold those letters too; it counts
  // only at the start of a line.
  std::size_t end = text.rfind(kEnd);
  bool ends = end != std::string::npos && !text.empty() && text.back() == '\n' &&
              (end == 0 || text[end - 1] == '\n');
  std::vector<std::string_view> tail;
  if (ends)
    tail = Split(
        std::string_view(text).substr(end + kEnd.size(), text.size() - end - kEnd.size() - 1), ' ');
  std::size_t count = 0;
  std::uint64_t hash = 0;
  // The hash covers the header and the entries but not this last line, so the count is checked on
  // its own after the entries are read.
  if (!ends || tail.size() != 2 || !Number(tail[0], count) || tail[1].size() != 16 ||
      !Number(tail[1], hash, 16) || hash != Fnv1a64(std::string_view(text).substr(0, end))) {
    why = "its last line does not match what it holds: it was cut short or changed";
    return false;
  }
  // The header holds no "end ", so end lies at or past the header's length and the subtraction
  // cannot wrap.
  std::string_view body = std::string_view(text).substr(kHeader.size(), end - kHeader.size());
  std::size_t line_number = 1;
  while (!body.empty()) {
    ++line_number;
    std::size_t nl = body.find('\n');
    std::string key;
    LogEntry e;
    // emplace refuses a key already there, so a repeated entry makes the whole log damaged rather
    // than one silently winning.
    if (nl == std::string_view::npos || !ParseEntry(body.substr(0, nl), key, e) ||
        !entries_.emplace(std::move(key), std::move(e)).second) {
      why = "line " + std::to_string(line_number) + " is not an entry of it";
      entries_.clear();
      return false;
    }
    body.remove_prefix(nl + 1);
  }
  if (entries_.size() != count) {
    why = "it holds another number of entries than its last line says";
    entries_.clear();
    return false;
  }
  return true;
}

void UpdateLog::Load(std::string& warning) {
  warning.clear();
  entries_.clear();
  loaded_.clear();
  std::string text;
  int error = ReadFile(path_, text);
  if (error == kErrFileNotFound) return;  // none yet
  std::string why;
  if (error != 0) {
    why = "it cannot be read: " + ErrorWords(error);
  } else if (Parse(text, why)) {
    // Set only for a log that parsed whole; after any other outcome loaded_ stays empty and Save
    // writes the log anew, even with no entries.
    loaded_ = std::move(text);
    return;
  }
  warning = "durvek-batch: warning: the update log " + ShownPath(path_) + " is ignored, as " + why +
            "; every source it would cover is converted again, and a new log written\n";
}

const LogEntry* UpdateLog::Find(const std::string& relative) const {
  auto it = entries_.find(ShownPath(relative));
  return it == entries_.end() ? nullptr : &it->second;
}

void UpdateLog::Record(const std::string& relative, const LogEntry& entry) {
  entries_[ShownPath(relative)] = entry;
}

void UpdateLog::Forget(const std::string& relative) { entries_.erase(ShownPath(relative)); }

int UpdateLog::Save(bool sync) const {
  std::string text = Text();
  if (!loaded_.empty() && text == loaded_) return 0;
  host::ResultTarget target;
  int error = host::ExamineResult(path_, target);
  if (error != 0) return error;
  std::string temporary;
  FileHandle file = kNoFile;
  error = host::CreateTemporaryBeside(target, temporary, file);
  if (error != 0) return error;
  error = WriteBlock(file, text.data(), text.size());
  // The bytes are synced before the rename, so that after a crash the log's name does not stand
  // for contents that never reached the disk.
  if (error == 0 && sync) error = host::SyncFile(file);
  // Closed whether or not the write worked, and before the rename. The first error is kept, and a
  // failed close alone also stops the replacement.
  int closed = CloseResultFile(file);
  if (error == 0) error = closed;
  if (error == 0) error = host::ReplaceWith(temporary, target.target);
  if (error != 0) {
    host::RemoveName(temporary);
    return error;
  }
  return sync ? host::SyncDirectoryOf(target.target) : 0;
}

// The tests run from cheap to costly, and the first that fails gives the reason. result_stamp is
// not set when the entry, source, clock or version already decides.
std::string WhyStale(const LogEntry* entry, const Outcome& outcome, bool have_source,
                     const host::FileStamp& source, const std::string& clock,
                     host::FileStamp& result_stamp) {
  if (entry == nullptr) return "no earlier conversion is recorded";
  if (!have_source || !(entry->source == source)) return "the source changed";
  if (entry->clock != ShownPath(clock)) return "the clock changed";
  if (entry->version != DURVEK_VERSION) return "another version converted it";
  if (host::StampOf(outcome.result, result_stamp) != 0) return "its result is missing";
  if (result_stamp == entry->result) return {};
  // A result written anew with the same bytes (a copy, a restore) is still
  // the one recorded; any other is not.
  std::string bytes;
  // A result of another size is never read. With equal size and a new time the hash decides, and a
  // result that cannot be read counts as changed.
  if (result_stamp.size == entry->result.size && ReadFile(outcome.result, bytes) == 0 &&
      Fnv1a64(bytes) == entry->hash) {
    return {};
  }
  return "its result changed";
}

}  // namespace durvek::batch
