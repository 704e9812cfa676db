// durvek-batch: checks or converts any number of sources in any number of
// directories, each on its own with the converter's own reader, rescaling
// and writer, names every problem with its file and line, and loses
// nothing: a result appears only whole.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "batch/clashes.h"
#include "batch/convert.h"
#include "batch/escape.h"
#include "batch/messages.h"
#include "batch/output.h"
#include "batch/report.h"
#include "batch/select.h"
#include "batch/sources.h"
#include "batch/update_log.h"
#include "batch/walk.h"
#include "conversion/clock_argument.h"
#include "format/record_line_table.h"
#include "numeric/shortcuts.h"
#include "platform/batch/arguments.h"
#include "platform/batch/processors.h"
#include "platform/batch/replace.h"
#include "platform/batch/stop.h"
#include "platform/batch/streams.h"
#include "platform/batch/terminal.h"
#include "platform/batch/tree.h"
#include "platform/batch/paths.h"
#include "platform/command_line.h"
#include "platform/documents.h"
#include "platform/files.h"
#include "status/error_numbers.h"

#ifndef DURVEK_VERSION
#error "DURVEK_VERSION must name the project's version"
#endif

namespace durvek::batch {
namespace {

// The messages on standard error before the run are written without a look
// at the result ((void)): a failure there has nowhere else to be told. The
// report on standard output is looked at (Reporter::PutReport).

constexpr int kExitClean = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr unsigned kMaxJobs = 1024;
// The outcomes held at most between the workers and the report.
constexpr std::size_t kRoomsAJob = 64;
constexpr std::size_t kLeastRooms = 256;

struct Options {
  bool check = false;
  bool json = false;
  // "" without --strict; "true" (--strict) for the warnings of the sources,
  // "durvek" for those and the warning that durvek alone would leave some.
  std::string strict;
  bool sync = false;
  bool update = false;
  unsigned jobs = 0;
  std::string clock;
  std::string output;
  std::string files0_from;
  std::string shard_text;
  Shard shard;
  std::vector<std::string> excludes;
  std::vector<std::string> paths;
};

// The clock as the converter reads its argument: the first run of bytes
// above the blank, cut to 255, limited to 35.8 with the converter's warning.
// false for a clock the converter refuses.
bool SettleBatchClock(const std::string& text, Settings& settings) {
  const char* pieces[1] = {text.c_str()};
  FirstArgument arg = TakeFirstArgument(CommandLine{1, pieces});
  if (!arg.present) {
    (void)std::fprintf(stderr, "durvek-batch: error %d: no clock given in '%s'\n",
                       kErrUnusableClock, text.c_str());
    return false;
  }
  Real6 clock;
  if (ReadClock(arg, clock)) {
    (void)std::fprintf(stderr, "%.*s\n", static_cast<int>(kClockLimitedLine.size()),
                       kClockLimitedLine.data());
  }
  Status st = PrepareRatio(clock, settings.ratio);
  if (!st.ok()) {
    (void)std::fprintf(
        stderr,
        "durvek-batch: error %d: the clock '%s' cannot be used: it must be a positive "
        "number of MHz, such as 8 or 35.8\n",
        st.error, text.c_str());
    return false;
  }
  settings.clock_text = std::string(arg.view());
  return true;
}

// Whether --strict (strict: "", "true" or "durvek") counts a warning of
// the outcome as a failure.
bool FailsUnderStrict(const std::string& strict, const Outcome& o) {
  bool durvek_too = strict == "durvek";
  return !strict.empty() && std::ranges::any_of(o.warnings, [&](const Warning& w) {
    return durvek_too || !w.about_durvek;
  });
}

// The paths of a --files0-from list, each ended by a NUL (the last may
// lack it); an empty one names nothing and is passed over. false, with a
// message on standard error, for a list that cannot be read.
bool ReadPathList(const std::string& from, std::vector<std::string>& paths) {
  std::string bytes;
  int error = 0;
  if (from == "-") {
    error = host::ReadStandardInput(bytes);
  } else {
    FileHandle file = kNoFile;
    error = host::OpenSourceQuietly(from, file);
    if (error == 0) {
      char buf[65536];
      for (std::size_t got = 1; error == 0 && got > 0;) {
        error = ReadBlock(file, buf, sizeof buf, got);
        bytes.append(buf, error == 0 ? got : 0);
      }
      CloseFile(file);
    }
  }
  if (error != 0) {
    (void)std::fprintf(stderr, "durvek-batch: error %d: cannot read the list of paths %s: %s\n",
                       error, ShownPath(from).c_str(), ErrorWords(error).c_str());
    return false;
  }
  std::size_t at = 0;
  while (at < bytes.size()) {
    std::size_t end = bytes.find('\0', at);
    if (end == std::string::npos) end = bytes.size();
    if (end > at) paths.push_back(bytes.substr(at, end - at));
    at = end + 1;
  }
  return true;
}

// The logs of --update, one for each root where results stand, each read
// before the run and written after it.
class UpdateLogs {
 public:
  UpdateLogs(const Options& options) : options_(options) {}

  // The log that covers the sources found under root, read on first use.
  UpdateLog& For(const std::string& found_under) {
    const std::string& root = options_.output.empty() ? found_under : options_.output;
    auto it = logs_.find(root);
    if (it == logs_.end()) {
      std::string path = host::NativePath(
          host::JoinPath(root, LogName(options_.shard, !options_.shard_text.empty())));
      it = logs_.emplace(root, UpdateLog(path)).first;
      std::string warning;
      it->second.Load(warning);
      if (!warning.empty()) (void)std::fputs(warning.c_str(), stderr);
    }
    return it->second;
  }

  // What the run did, recorded: a source converted (cleanly, where
  // --strict counts warnings as failures) or up to date as it now stands,
  // and a failed one forgotten; the rest as they were.
  void Record(const Outcome& o, const std::string& clock) {
    if (o.relative.empty() || o.verdict == Verdict::Pending || o.verdict == Verdict::Stopped) {
      return;
    }
    UpdateLog& log = For(o.root);
    bool clean =
        o.verdict == Verdict::Converted && o.stamped && !FailsUnderStrict(options_.strict, o);
    if (o.verdict == Verdict::Skipped) {
      LogEntry e = *log.Find(o.relative);
      e.result = o.result_stamp;
      log.Record(o.relative, e);
    } else if (clean) {
      log.Record(o.relative, {o.source_stamp, ShownPath(clock), DURVEK_VERSION, o.records,
                              o.result_stamp, o.result_hash});
    } else {
      log.Forget(o.relative);
    }
  }

  // Each log written whole; one that cannot be is named on standard error
  // (its sources are then converted again by the next run).
  void Save(bool sync) {
    for (auto& [root, log] : logs_) {
      int error = log.Save(sync);
      if (error != 0) {
        (void)std::fprintf(stderr,
                           "durvek-batch: warning: the update log %s could not be written: %s; "
                           "the next run with --update converts its sources again\n",
                           ShownPath(log.path()).c_str(), ErrorWords(error).c_str());
      }
    }
  }

 private:
  const Options& options_;
  std::map<std::string, UpdateLog> logs_;
};

// The work shared by the workers and the thread that reports.
//
// A worker takes the next source by one atomic step and marks it done in
// its own flag; no lock stands in its way while the reporter is awake. The
// reporter sleeps on a condition only when the next source in order is not
// done, and says so first in 'sleeping': a worker that finishes a source
// (or is gone) and finds it sleeping takes the lock once to wake it. So the
// reporter wakes when a source finishes, never on a timer. (The marks and
// 'sleeping' are sequentially consistent: of the worker's mark and the
// reporter's word that it sleeps, each sees at least the other's.)
//
// The outcomes of the sources taken and not yet reported stand in a ring
// of 'window' rooms, each let go once reported, so that the run holds as
// many outcomes as it has rooms however many sources it has. A worker that
// would take a source a whole ring ahead of the report waits for room, the
// same way round: it says so in 'crowded', and the reporter, having moved
// on, takes the lock once to wake it.
struct Work {
  SourceList list;
  std::vector<const LogEntry*> entries;  // --update: each source's, or nullptr
  std::size_t window = 0;
  std::vector<Outcome> rooms;                 // source i's in rooms[i % window]
  std::unique_ptr<std::atomic<bool>[]> done;  // source i's in done[i % window]
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> reported{0};
  std::atomic<unsigned> working{0};  // workers not yet gone
  std::atomic<bool> sleeping{false};
  std::atomic<unsigned> crowded{0};  // workers waiting for room
  std::mutex mutex;
  std::condition_variable moved;
  std::condition_variable room;

  Outcome& Room(std::size_t i) { return rooms[i % window]; }
  std::atomic<bool>& Done(std::size_t i) const { return done[i % window]; }

  // After a source is marked done, or a worker is gone.
  void Moved() {
    if (!sleeping.load()) return;
    { std::lock_guard<std::mutex> lock(mutex); }
    moved.notify_one();
  }

  // The reporter's sleep until source i is done or every worker is gone.
  void AwaitMove(std::size_t i) {
    std::unique_lock<std::mutex> lock(mutex);
    sleeping.store(true);
    moved.wait(lock, [&] { return Done(i).load() || working.load() == 0; });
    sleeping.store(false);
  }

  // After source i's outcome is reported and its room and flag let go.
  // The workers waiting for room are woken once a quarter of the ring is
  // free again, not at every source: each wake-up is a system call, and
  // all of them would wake at each. (A worker waits only for a source at least a ring
  // ahead, and every source before it is reported in time, so the report
  // always reaches the next quarter.)
  void Reported(std::size_t i) {
    reported.store(i + 1);
    if (crowded.load() == 0 || (i + 1) % (window / 4) != 0) return;
    { std::lock_guard<std::mutex> lock(mutex); }
    room.notify_all();
  }

  // A worker's wait until source i has a room: false for a stop meanwhile.
  // Every source before i is taken, and done by its worker, stop or not,
  // so the report moves on to give it one.
  bool AwaitRoom(std::size_t i) {
    if (i < reported.load() + window) return true;
    std::unique_lock<std::mutex> lock(mutex);
    crowded.fetch_add(1);
    room.wait(lock, [&] { return i < reported.load() + window || host::StopRequested(); });
    crowded.fetch_sub(1);
    return i < reported.load() + window && !host::StopRequested();
  }
};

// One source: with --update looked at first, and converted only when its
// record does not show it up to date; then the stamps its record needs.
void Take(const Settings& settings, Storage& storage, Work& work, std::size_t i) {
  Outcome& o = work.Room(i);
  if (work.entries.empty()) {
    ConvertSource(settings, storage, o);
    return;
  }
  const LogEntry* entry = work.entries[i];
  o.stamped = host::StampOf(o.source, o.source_stamp) == 0;
  std::string why =
      WhyStale(entry, o, o.stamped, o.source_stamp, settings.clock_text, o.result_stamp);
  if (why.empty()) {
    o.verdict = Verdict::Skipped;
    o.records = entry->records;
    ClearLeftovers(settings, o);
    return;
  }
  if (settings.check) o.stale = why;
  ConvertSource(settings, storage, o);
  if (o.verdict == Verdict::Converted && host::StampOf(o.result, o.result_stamp) != 0) {
    o.stamped = false;  // not recorded: converted again next time
  }
}

void Worker(const Settings& settings, Work& work) {
  auto storage = std::make_unique<Storage>();  // this worker's own
  for (;;) {
    if (host::StopRequested()) break;
    std::size_t i = work.next.fetch_add(1);
    if (i >= work.list.size()) break;
    if (!work.AwaitRoom(i)) break;
    work.Room(i) = work.list.Take(i);
    // A path the search could not take is reported as it stands.
    if (work.Room(i).verdict == Verdict::Pending) Take(settings, *storage, work, i);
    work.Done(i).store(true);
    work.Moved();
  }
  // Gone: after a stop, the sources no worker took are never done.
  work.working.fetch_sub(1);
  work.Moved();
}

class Reporter {
 public:
  Reporter(const Options& options, std::size_t total)
      : options_(options), total_(total), progress_(host::ErrorStreamIsTerminal()) {
    tally_.update = options.update;
  }

  void Source(const Outcome& o) {
    ClearProgress();
    if (o.verdict == Verdict::Stopped) return;
    ++reported_;
    if (o.verdict == Verdict::Failed) {
      ++tally_.failed;
    } else if (o.verdict == Verdict::Skipped) {
      ++tally_.skipped;
    } else {
      ++tally_.converted;
    }
    if (!o.warnings.empty()) ++tally_.warned;
    if (FailsUnderStrict(options_.strict, o)) ++strict_failures_;
    std::string text = TextLines(o);
    if (options_.json) {
      PutReport(JsonLine(o));
      PutMessage(text);
    } else {
      PutReport(text);
    }
  }

  void Progress(std::size_t done) {
    if (!progress_) return;
    PutMessage("\r" + std::to_string(done) + " of " + std::to_string(total_) + " sources");
    shown_ = true;
  }

  int Finish(bool stopped, double seconds) {
    ClearProgress();
    if (options_.json) PutReport(JsonSummary(tally_, options_.check));
    if (report_lost_) {
      PutMessage("durvek-batch: standard output did not take the report: it is incomplete\n");
    } else if (report_cut_) {
      PutMessage(
          "durvek-batch: standard output was taking nothing when the stop came: the report is "
          "incomplete\n");
    }
    if (stopped) {
      PutMessage("durvek-batch: stopped after " + std::to_string(reported_) + " of " +
                 std::to_string(total_) +
                 " sources; the results finished stay, the one in progress left nothing, the "
                 "rest are as they were\n");
    }
    PutMessage(SummaryLine(tally_, options_.check, seconds));
    if (stopped) return host::kExitStopped;
    if (tally_.failed > 0 || strict_failures_ > 0) return kExitFailed;
    if (report_lost_) return kExitFailed;
    return kExitClean;
  }

 private:
  // The report goes out a source at a time; a standard output that does not
  // take it (a full disk, a pipe whose reader has gone) leaves it incomplete,
  // which the exit code must show: a run whose report is lost is no success.
  // One that takes nothing does not hold up a stop: once the stop has come
  // and it has taken nothing for a while, the rest of the report is left.
  void PutReport(const std::string& text) {
    if (report_lost_ || report_cut_) return;
    host::Written w = host::WriteToStream(host::Stream::Output, text);
    if (w == host::Written::Refused) report_lost_ = true;
    if (w == host::Written::Stopped) report_cut_ = true;
  }

  // The messages on standard error are written without a look at their
  // fate but the stop's: a failure there has nowhere else to be told.
  void PutMessage(const std::string& text) {
    if (messages_cut_) return;
    if (host::WriteToStream(host::Stream::Error, text) == host::Written::Stopped) {
      messages_cut_ = true;
    }
  }

  void ClearProgress() {
    if (shown_) PutMessage("\r\033[K");
    shown_ = false;
  }

  const Options& options_;
  std::size_t total_;
  bool progress_;
  bool shown_ = false;
  bool report_lost_ = false;
  bool report_cut_ = false;    // left by a stop while standard output took nothing
  bool messages_cut_ = false;  // the same for standard error
  std::size_t reported_ = 0;
  std::size_t strict_failures_ = 0;  // sources whose warnings --strict counts as failures
  Tally tally_;
};

// The sources found by the paths, excluded and clashing ones settled, the
// shard's alone; under --output each with its result in the output tree.
SourceList Sources(const Options& options) {
  std::vector<Exclusion> exclusions(options.excludes.begin(), options.excludes.end());
  std::vector<std::string> paths = options.paths;
  if (paths.empty() && options.files0_from.empty()) paths.emplace_back(".");
  SourceList list = FindSources(paths, exclusions);
  list.SetOutput(options.output);
  // Decided over all the sources, so that every shard decides alike.
  RefuseClashingResults(list, !options.check);
  if (!options.shard_text.empty())
    list.KeepOnly([&](std::size_t i) { return options.shard.Takes(list.Relative(i)); });
  return list;
}

int RunBatch(const Options& options) {
  Settings settings;
  settings.check = options.check;
  settings.sync = options.sync;
  settings.output_tree = !options.output.empty();
  settings.hash_results = options.update && !options.check;
  if (!SettleBatchClock(options.clock, settings)) return kExitUsage;
  std::vector<std::string> listed;
  if (!options.files0_from.empty() && !ReadPathList(options.files0_from, listed)) {
    return kExitUsage;
  }
  host::CatchStopRequests();
  auto start = std::chrono::steady_clock::now();
  settings.started = host::CurrentFileTime();

  // Standard output's own file, which no result may replace.
  settings.output_is_file = host::IdentifyStandardOutput(settings.output);

  Work work;
  Options all = options;
  all.paths.insert(all.paths.end(), listed.begin(), listed.end());
  work.list = Sources(all);
  std::size_t total = work.list.size();
  UpdateLogs logs(options);
  if (options.update) {
    work.entries.resize(total, nullptr);
    for (std::size_t k = 0; k < total; ++k) {
      if (!work.list.Pending(k)) continue;
      work.entries[k] = logs.For(work.list.PlaceOf(k).root).Find(work.list.Relative(k));
    }
  }
  // The tables of the record lines' fields, for the whole run (made once
  // the list is, whose check holds memory of its own while it lasts).
  std::unique_ptr<FieldWords> fields;
  std::unique_ptr<RescaledFieldWords> rescaled;
  if constexpr (kShortcuts) {
    fields = std::make_unique<FieldWords>();
    FillFieldWords(*fields);
    settings.fields = fields.get();
    rescaled = std::make_unique<RescaledFieldWords>();
    if (FillRescaledFieldWords(*fields, settings.ratio, *rescaled)) {
      settings.rescaled = rescaled.get();
    } else {
      rescaled.reset();
    }
  }
  unsigned jobs = options.jobs != 0 ? options.jobs : host::ProcessorCount();
  if (jobs > total) jobs = total == 0 ? 1 : static_cast<unsigned>(total);
  // Room for every worker to run well ahead of one slow source before it
  // waits for the report to move on.
  work.window = std::max<std::size_t>(kRoomsAJob * jobs, kLeastRooms);
  work.rooms.resize(work.window);
  work.done = std::make_unique<std::atomic<bool>[]>(work.window);
  std::vector<std::thread> workers;
  work.working = jobs;
  for (unsigned j = 0; j < jobs; ++j)
    workers.emplace_back(Worker, std::cref(settings), std::ref(work));

  // The report in the order of the paths, each source as soon as it and
  // all before it are done. Once every worker is gone and the source next
  // in order is not done, a stop has left it.
  Reporter reporter(options, total);
  std::size_t i = 0;
  bool stopped = false;
  bool record = options.update && !options.check;
  auto report = [&](std::size_t k) {
    Outcome& o = work.Room(k);
    reporter.Source(o);
    if (record) logs.Record(o, settings.clock_text);
    o = Outcome{};
    work.Done(k).store(false);
  };
  while (i < total) {
    if (work.Done(i).load()) {
      report(i);
      work.Reported(i++);
      reporter.Progress(i);
      continue;
    }
    if (work.working.load() == 0) {
      if (work.Done(i).load()) continue;
      stopped = true;
      break;
    }
    work.AwaitMove(i);
  }
  for (std::thread& w : workers) w.join();
  // After a stop: what the workers still finished, in its place.
  // (No worker took a source a whole ring ahead of the report, so each
  // still stands in its room.)
  for (std::size_t end = std::min(total, i + work.window); i < end; ++i) {
    if (work.Done(i).load()) report(i);
  }
  stopped = stopped || (host::StopRequested() && total > 0);
  if (record) logs.Save(options.sync);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return reporter.Finish(stopped, seconds);
}

}  // namespace
}  // namespace durvek::batch

// An exception that still escapes (no memory, no thread to be had) ends
// the program as the runtime ends it, in an abort; a catch here would turn
// that into an exit code of the tool's own, which scripts read otherwise.
// NOLINTNEXTLINE(bugprone-exception-escape)
int main(int argc, char** argv) {
  using durvek::batch::Options;
  Options options;
  CLI::App app{
      "Checks or converts every *.SI1 source under the given paths (files, or directories\n"
      "searched to every depth) into its *.SIG result for a processor clock of CLOCK MHz,\n"
      "each on its own exactly as durvek converts it. A result appears only whole.\n"
      "Exit codes: 0 every source converted, 1 any failed (or warned, with --strict),\n"
      "2 usage error, 130 stopped by " +
          std::string(durvek::kBatchStops) + ".\n" + std::string(durvek::kBatchDocuments),
      "durvek-batch"};
  app.add_flag("--check", options.check, "do everything but write: nothing on disk changes");
  app.add_option("--jobs", options.jobs, "sources converted at once (default: the processors)")
      ->check(CLI::Range(1u, durvek::batch::kMaxJobs));
  app.add_flag("--json", options.json, "JSON Lines on standard output, one object per source");
  app.add_flag("--strict", options.strict,
               "count warnings of the sources as failures; with =durvek also the warning that "
               "durvek alone would leave the sources of a directory past the 246 it takes")
      ->type_name("[=durvek]")
      ->check(CLI::Validator(
          [](std::string& v) {
            return v == "true" || v == "durvek" ? std::string() : "takes =durvek or nothing";
          },
          ""));
  app.add_flag("--sync", options.sync, "fsync each result and its directory when it is renamed");
  app.add_option("-o,--output", options.output,
                 "write each result under DIR at its source's path below the PATH that found "
                 "it; nothing is written beside the sources")
      ->type_name("DIR")
      ->check([](const std::string& v) { return v.empty() ? "DIR must not be empty" : ""; });
  app.add_flag("--update", options.update,
               "convert only sources whose result is missing or whose source, clock or result "
               "changed since the last conversion (a log at the results' root)");
  app.add_option("--files0-from", options.files0_from,
                 "also take the NUL-separated paths in FILE (- for standard input), as from "
                 "find -print0")
      ->type_name("FILE");
  app.add_option("--exclude", options.excludes,
                 "leave out what a glob matches in the path below the PATH that found it "
                 "(repeatable; a trailing / for directories alone)")
      ->type_name("PATTERN")
      ->allow_extra_args(false);
  app.add_option("--shard", options.shard_text,
                 "take only shard K of N of the sources found (by a hash of their relative "
                 "paths): N runs convert each source once")
      ->type_name("K/N")
      ->check([&options](const std::string& v) {
        return durvek::batch::ParseShard(v, options.shard)
                   ? ""
                   : "K/N must be two whole numbers with 1 <= K <= N <= 1000000";
      });
  app.add_option("CLOCK", options.clock, "the processor clock in MHz, as durvek reads it")
      ->required();
  app.add_option("PATH", options.paths, "source files and directories (default: .)");
  app.set_version_flag("--version", "durvek-batch " DURVEK_VERSION);
  // The arguments as UTF-8 on every host; CLI11 takes them last first.
  std::vector<std::string> args = durvek::host::ProgramArguments(argc, argv);
  std::reverse(args.begin(), args.end());
  try {
    app.parse(args);
  } catch (const CLI::ParseError& e) {
    int code = app.exit(e);
    return code == 0 ? 0 : durvek::batch::kExitUsage;
  }
  return durvek::batch::RunBatch(options);
}
