// One source of a batch on its own: read by the converter's reader,
// rescaled and written by its writer into a temporary file beside the
// result, which is then renamed over the old result; with --check only
// formatted in memory, nothing written. What it found is kept for the
// report.
#ifndef DURVEK_BATCH_CONVERT_H
#define DURVEK_BATCH_CONVERT_H

#include <cstdint>
#include <string>
#include <vector>

#include "format/clock_ratio.h"
#include "format/failure_place.h"
#include "batch/scan.h"
#include "format/record_line_table.h"
#include "format/records.h"
#include "platform/batch/replace.h"
#include "platform/batch/tree.h"
#include "status/status.h"

namespace durvek::batch {

struct Warning {
  SourcePlace place;
  std::string text;
  // Of what durvek alone would do with the source, not of the source itself
  // (it would leave it, being past the 246 it takes in one directory): the
  // batch loses nothing by it, so only --strict=durvek fails on it.
  bool about_durvek = false;
};

// A temporary file that an earlier run left beside the result, found by the
// search: its path and the process its name gives.
struct Leftover {
  std::string path;
  std::int64_t pid;
};

// Pending: not yet taken; Stopped: left by a stop, nothing written;
// Skipped: up to date (--update), neither read nor written.
enum class Verdict { Pending, Converted, Checked, Failed, Stopped, Skipped };

struct Outcome {
  std::string source;  // as the report shows it
  // The path argument's directory that found it ("." for a file named by a
  // relative path), and its path below that, '/' between the parts: where
  // its result stands under --output, and its key in the --update log.
  std::string root;
  std::string relative;
  std::string result;  // set before the run under --output
  Verdict verdict = Verdict::Pending;
  int records = 0;
  Status failure{};  // the converter's own report, when failed
  SourcePlace place{0, 0};
  std::string message;  // plain words, when failed
  std::vector<Warning> warnings;
  std::vector<Leftover> leftovers;
  // --update: the source as it was before it was read, the result as it
  // was written and its hash (Fnv1a64, batch/select.h); with --check, why
  // the source would be converted.
  bool stamped = false;
  host::FileStamp source_stamp{};
  host::FileStamp result_stamp{};
  std::uint64_t result_hash = 0;
  std::string stale;
};

struct Settings {
  bool check = false;
  bool sync = false;
  ClockRatio ratio{};
  std::string clock_text;  // for the words of a rescaling failure
  // Standard output's file, when it is a regular file: no result may be it.
  bool output_is_file = false;
  host::FileIdentity output{};
  host::FileTime started = 0;  // the run's start, for the leftovers of earlier runs
  bool output_tree = false;    // --output: each result's directory made as needed
  bool hash_results = false;   // --update: each result's hash kept in its outcome
  // The fields of the record lines, filled once for the run (with the
  // shortcuts; null without them), and those of the rescaled values for a
  // ratio of at least 1 (null for any other).
  const FieldWords* fields = nullptr;
  const RescaledFieldWords* rescaled = nullptr;
};

// A worker's own storage: the source data of the file in hand, its bytes
// and the result's bytes, gathered before they go to the file. Each is
// sized once (the source's as the largest so far) and reused, never
// cleared: the reader and the writer touch only the bytes of the file in
// hand.
struct Storage {
  SourceData data;
  HeldSource source;
  std::vector<char> result;
};

// The result's name: the source's with its last character replaced by 'G'.
std::string ResultPathFor(const std::string& source);

// Converts (or checks) one source in the worker's own storage; then, unless
// stopped, looks at each temporary file an earlier run left beside its
// result, and removes it (not for --check) where it is safe to: each is a
// warning, saying what became of it.
void ConvertSource(const Settings& settings, Storage& storage, Outcome& outcome);

// The leftovers part of ConvertSource alone, for a source not converted.
void ClearLeftovers(const Settings& settings, Outcome& outcome);

}  // namespace durvek::batch

#endif
