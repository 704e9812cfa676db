// What --update remembers of the conversions done: one small log at the
// root of the results (the --output directory, else each path argument's
// root), replaced whole when a run ends, keyed by each source's relative
// path with the source's size and time of last write, the clock text, the
// tool's version, the records and the result's size, time and hash. A
// source is converted again when any of them changed; a log that is
// damaged or not one of durvek-batch's is ignored with a warning, never
// trusted.
#ifndef DURVEK_BATCH_UPDATE_LOG_H
#define DURVEK_BATCH_UPDATE_LOG_H

#include <cstdint>
#include <map>
#include <string>

#include "batch/convert.h"
#include "batch/select.h"
#include "platform/batch/tree.h"

namespace durvek::batch {

struct LogEntry {
  host::FileStamp source{};
  std::string clock;  // as ShownPath shows it
  std::string version;
  int records = 0;
  host::FileStamp result{};
  std::uint64_t hash = 0;
};

// ".durvek-batch.log", or for a shard ".durvek-batch.K-of-N.log": shards
// run at once never share a log.
std::string LogName(const Shard& shard, bool sharded);

class UpdateLog {
 public:
  explicit UpdateLog(std::string path) : path_(std::move(path)) {}

  // Reads the log; a log that is missing is an empty one. A log that
  // cannot be read, is damaged or is another program's is left empty and
  // warning says so (a line for standard error).
  void Load(std::string& warning);

  const LogEntry* Find(const std::string& relative) const;
  void Record(const std::string& relative, const LogEntry& entry);
  void Forget(const std::string& relative);

  // Replaces the log whole (a temporary file renamed over it): 0, or the
  // error number of the step that failed, the old log then as it was. A
  // log read whole and holding what it held is left as it stands, so that
  // a run where nothing changed writes nothing.
  int Save(bool sync) const;

  const std::string& path() const { return path_; }

  // The text of the log, and a log read back from text (false for one that
  // is damaged or another program's, with why).
  std::string Text() const;
  bool Parse(const std::string& text, std::string& why);

 private:
  std::string path_;
  std::map<std::string, LogEntry> entries_;  // by ShownPath of the relative path
  std::string loaded_;                       // the text read, when it was trusted
};

// Whether outcome's source is up to date by entry (nullptr: none), the
// source's stamp just taken (have_source: it could be), for a run of the
// clock text clock: empty words when it is (result_stamp then the
// result's, which may have been read for its hash), else why not.
std::string WhyStale(const LogEntry* entry, const Outcome& outcome, bool have_source,
                     const host::FileStamp& source, const std::string& clock,
                     host::FileStamp& result_stamp);

}  // namespace durvek::batch

#endif
