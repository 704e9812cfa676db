#include "support/fault_sweep.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

#include "model/model.h"
#include "support/e2e.h"
#include "support/syscall_supervisor.h"

namespace durvek::testing {
namespace {

// ---- The run swept ---------------------------------------------------------------

constexpr const char* kClock = "8";
constexpr const char* kOld = "old content, longer than nothing\r\n";

// Three sources whose results take three to five 128-byte blocks each and
// end within a block, so that each result has its rest at the close.
std::vector<std::pair<std::string, std::string>> Sources() {
  std::vector<std::pair<std::string, std::string>> files;
  const char* names[] = {"A.SI1", "B.SI1", "C.SI1"};
  for (int f = 0; f < 3; ++f) {
    std::string s = std::string("Run ") + names[f][0] + "\r\nHD 16484\r\n";
    for (int k = 0; k < 14 + 5 * f; ++k) {
      int v = k * 7919 + f * 131;
      s += RecordLine(v % 60000 - 30000, v % 16000 - 8000, v % 30000 - 15000, v % 10000);
    }
    files.push_back({names[f], s + " 0\r\n"});
  }
  return files;
}

// The host errors, one of each class of the tool's table, and the number
// each gives for an open, a read or a write.
enum class Kind { Open, Read, Write };
constexpr int kErrorClasses[] = {ENOENT, ELOOP, ENFILE, EPERM, EDQUOT, EROFS,
                                 ENODEV, EPIPE, EIO,    EINVAL, EINTR};

int NumberFor(int e, Kind kind) {
  switch (e) {
    case ENOENT: return 2;
    case ELOOP: return 3;
    case ENFILE: return 4;
    case EPERM: return 5;
    case EDQUOT: return 101;
    case EROFS: return 150;
    case ENODEV: return 152;
    case EPIPE: return 160;
    case EIO: return kind == Kind::Read ? 161 : kind == Kind::Write ? 160 : 162;
    default: return 162;
  }
}

const std::vector<int> kSupervised = {__NR_openat, __NR_read,       __NR_write,
                                      __NR_close,  __NR_newfstatat, __NR_ftruncate,
                                      __NR_getdents64, __NR_unlink, __NR_unlinkat,
                                      __NR_rt_sigaction};

// ---- A call of the run and its part in it ---------------------------------------------

enum class Role {
  ConsoleStat, DirOpen, DirStat, DirRead, DirClose, SrcOpen, SrcStat, SrcRead, SrcClose,
  ResStat, ResOpen, ResStat2, ResTrunc, ResWrite, ResClose, ConsoleWrite, ReportWrite, Other
};

struct Call {
  int nr = 0;
  std::string object;  // the name, or what the descriptor leads to
  long long pos = -1;
  long long len = 0;
  Role role = Role::Other;
  int file = -1;            // the source concerned, in the run's order
  long long console_at = 0;  // console and report writes: the offset in their text
};

// The supervised calls of the tool's own run: from its first handler
// installed to the handlers put back (not the loader's, nor the exit's).
class Window {
 public:
  // Counts the call; true when it is one of the run's.
  bool Take(const SupervisedCall& call, int& index) {
    std::lock_guard<std::mutex> lock(mu_);
    if (call.nr == __NR_rt_sigaction) {
      if (call.args[0] == SIGINT) ++phase_;
      return false;
    }
    if (phase_ != 1) return false;
    index = next_++;
    return true;
  }

 private:
  std::mutex mu_;
  int phase_ = 0;
  int next_ = 0;
};

std::string ObjectOf(const SupervisedCall& c) {
  if (!c.path.empty()) return c.path;
  return c.fd_target;
}

struct CleanRun {
  std::vector<Call> calls;
  std::vector<std::string> sources;  // every source, in directory order
  std::vector<std::string> order;    // the sources the run took, in its order
  std::string console;               // the console text
  std::string report;                // the failure report after it, if any
  int exit_code = 0;
  std::vector<std::size_t> line_start, line_end;
  std::map<std::string, std::string> results;  // by result name
  // With standard output onto a result: that result's name, and the path
  // its descriptor shows.
  std::string stdout_result;
  std::string stdout_path;
  bool ok = false;
  bool skipped = false;
};

void Place(const TempDir& dir, bool results_present) {
  for (const auto& [name, bytes] : Sources()) {
    dir.Write(name, bytes);
    if (results_present) dir.Write(ResultName(name), kOld);
  }
}

int FileIndex(const CleanRun& run, const std::string& object, const std::string& dir) {
  for (std::size_t k = 0; k < run.order.size(); ++k) {
    const std::string& src = run.order[k];
    for (const std::string& name : {src, ResultName(src)})
      if (object == name || object == dir + "/" + name) return static_cast<int>(k);
  }
  return -1;
}

// Names each call of the clean run by its part in the run.
void Classify(CleanRun& run, const std::string& dir) {
  long long console_at = 0;
  for (Call& c : run.calls) {
    bool result = c.object.size() > 4 && c.object.back() == 'G';
    int k = FileIndex(run, c.object, dir);
    // Standard output's own descriptor, also where it is a result's file.
    bool on_stdout = k < 0 || (!run.stdout_path.empty() && c.object == run.stdout_path);
    c.file = k;
    switch (c.nr) {
      case __NR_newfstatat:
        if (c.object == dir) c.role = Role::DirStat;
        else if (on_stdout) c.role = Role::ConsoleStat;
        else if (c.object[0] != '/') c.role = Role::ResStat;
        else c.role = result ? Role::ResStat2 : Role::SrcStat;
        break;
      case __NR_openat:
        c.role = c.object == "." ? Role::DirOpen : result ? Role::ResOpen : Role::SrcOpen;
        break;
      case __NR_getdents64: c.role = Role::DirRead; break;
      case __NR_read: c.role = Role::SrcRead; break;
      case __NR_ftruncate: c.role = Role::ResTrunc; break;
      case __NR_close:
        c.role = c.object == dir ? Role::DirClose : result ? Role::ResClose : Role::SrcClose;
        break;
      case __NR_write:
        if (!on_stdout) {
          c.role = Role::ResWrite;
        } else {
          // The console text, then the failure report.
          c.role = console_at < static_cast<long long>(run.console.size()) ? Role::ConsoleWrite
                                                                           : Role::ReportWrite;
          c.file = -1;
          c.console_at = console_at;
          console_at += c.len;
          // A console write falls to the file whose line holds its last byte.
          for (std::size_t f = 0; f < run.order.size(); ++f)
            if (c.console_at + c.len - 1 < static_cast<long long>(run.line_end[f])) {
              c.file = static_cast<int>(f);
              break;
            }
        }
        break;
      default: break;
    }
  }
}

// The sources of dir in the order its stream yields them.
std::vector<std::string> SourcesInOrder(const TempDir& dir) {
  std::vector<std::string> sources;
  for (const std::string& name : EntriesInHostOrder(dir))
    for (const auto& [source, bytes] : Sources())
      if (name == source) sources.push_back(name);
  return sources;
}

// The model's run of the sources (the one named cut to 'cut' bytes), with
// the old results where the setting has them and, with standard output onto
// a result, a file there that refuses the result as that one does.
model::Outcome ModelRun(const CleanRun& run, const SweepSetting& setting,
                        const std::string& cut_source = "", std::size_t cut = 0) {
  std::vector<model::Entry> entries;
  for (const std::string& src : run.sources) {
    std::string bytes;
    for (const auto& [name, b] : Sources())
      if (name == src) bytes = b;
    if (src == cut_source) bytes = bytes.substr(0, cut);
    entries.push_back({src, model::Entry::Kind::File, bytes, false});
    std::string rn = ResultName(src);
    if (rn == run.stdout_result) entries.push_back({rn, model::Entry::Kind::File, "", true});
    else if (setting.results_present) entries.push_back({rn, model::Entry::Kind::File, kOld, false});
  }
  return model::Run(entries, {kClock});
}

CleanRun RecordCleanRun(const SweepSetting& setting) {
  CleanRun run;
  TempDir dir;
  Place(dir, setting.results_present);
  run.sources = SourcesInOrder(dir);
  if (setting.stdout_onto_result && run.sources.size() == 3) {
    // The middle one, so that a result comes before it and a source after.
    run.stdout_result = ResultName(run.sources[1]);
    run.stdout_path = dir / run.stdout_result;
  }
  Window window;
  std::mutex mu;
  std::vector<SupervisedCall> seen;
  SyscallSupervisor sup(kSupervised, [&](const SupervisedCall& call) {
    int index = 0;
    if (window.Take(call, index)) {
      std::lock_guard<std::mutex> lock(mu);
      seen.push_back(call);
    }
    return Answer{};
  });
  if (!sup.ok()) return run;
  RunOptions opt;
  opt.stdout_to = setting.stdout_to;
  if (!run.stdout_result.empty()) opt.stdout_file = run.stdout_result;
  opt.in_child = [&sup] { sup.InChild(); };
  sup.Serve();
  RunResult r = RunDurvek(dir, {kClock}, opt);
  sup.Finish();
  if (r.exit_code == 123) {
    run.skipped = true;
    return run;
  }
  run.exit_code = r.exit_code;
  std::size_t report_at = r.output.find("Runtime error ");
  run.console = r.output.substr(0, report_at);
  if (report_at != std::string::npos) run.report = r.output.substr(report_at);
  // The order of the run, from its Processing lines ("Processing Run A").
  std::size_t at = 0;
  while (at < run.console.size()) {
    std::size_t end = run.console.find("\r\n", at);
    if (end == std::string::npos || run.console.compare(at, 15, "Processing Run ") != 0 ||
        end != at + 16)
      return run;  // not the console text of this run
    run.line_start.push_back(at);
    run.line_end.push_back(end + 2);
    run.order.push_back(run.console.substr(at + 15, 1) + ".SI1");
    at = end + 2;
  }
  for (const std::string& src : run.order) {
    if (ResultName(src) == run.stdout_result) continue;
    if (!dir.Exists(ResultName(src))) return run;
    run.results[ResultName(src)] = dir.Read(ResultName(src));
  }
  for (const SupervisedCall& s : seen) {
    Call c;
    c.nr = s.nr;
    c.object = ObjectOf(s);
    c.pos = s.fd_pos;
    c.len = static_cast<long long>(s.args[2]);
    run.calls.push_back(c);
  }
  Classify(run, dir.path());
  // Every source converted; with standard output onto the middle result,
  // the run stopped where that result would be created.
  run.ok = run.stdout_result.empty()
               ? run.exit_code == 0 && run.order.size() == 3
               : run.exit_code == 5 && run.order.size() == 2 &&
                     run.report == Report(5, "0004:0010");
  return run;
}

// ---- What the rules say ------------------------------------------------------------------

struct Expected {
  int exit_code = 0;
  std::string output;
  std::map<std::string, std::optional<std::string>> results;  // nullopt: absent
};

struct Case {
  int position;
  Fault fault;
  int host_errno;
};

std::string Describe(const Case& c, const Call& call) {
  static const char* kFaults[] = {"error",       "persistent error", "short write",
                                  "longer write", "end of file",      "Ctrl-C"};
  char buf[200];
  std::snprintf(buf, sizeof buf, "position %d (call %d on %s at %lld, %lld bytes): %s %d",
                c.position, call.nr, call.object.c_str(), call.pos, call.len,
                kFaults[static_cast<int>(c.fault)], c.host_errno);
  return buf;
}

// The line (from 1) of text that holds byte at.
int LineOf(const std::string& text, std::size_t at) {
  int line = 1;
  for (std::size_t i = 0; i < at && i < text.size(); ++i)
    if (text[i] == '\n') ++line;
  return line;
}

// The write site of the result request of len bytes at pos.
const char* ResultWriteSite(const std::string& result, long long pos, long long len) {
  if (len < 128) return "0004:0060";  // the rest, at the close
  int line = LineOf(result, static_cast<std::size_t>(pos + len - 1));
  int last = LineOf(result, result.size() - 1);
  if (line == 1) return "0004:0020";
  if (line == 2) return "0004:0030";
  if (line == last) return "0004:0050";
  return "0004:0040";
}

// The number a faulty write gives: fewer bytes stored than asked, more
// reported than asked, or the error's own.
int WriteFaultNumber(const Case& c) {
  if (c.fault == Fault::ShortWrite) return 101;
  if (c.fault == Fault::LongWrite) return 162;
  return NumberFor(c.host_errno, Kind::Write);
}

Expected Predict(const CleanRun& run, const SweepSetting& setting, const Case& c) {
  const Call& call = run.calls[static_cast<std::size_t>(c.position)];
  const std::vector<std::string>& order = run.order;
  std::optional<std::string> initial;
  if (setting.results_present) initial = kOld;

  // A run that ends while file k is in hand, with file k's result as given;
  // the files after it keep what they had. The result that is standard
  // output is not held against anything but the output itself.
  auto stopped_at = [&](int k, std::size_t console_end, std::optional<std::string> kth,
                        int exit_code) {
    Expected e;
    e.exit_code = exit_code;
    e.output = run.console.substr(0, console_end);
    for (const std::string& src : run.sources) {
      std::string rn = ResultName(src);
      if (rn == run.stdout_result) continue;
      auto at = std::find(order.begin(), order.end(), src);
      int f = at == order.end() ? static_cast<int>(order.size()) : static_cast<int>(at - order.begin());
      if (f < k) e.results[rn] = run.results.at(rn);
      else if (f == k) e.results[rn] = kth;
      else e.results[rn] = initial;
    }
    return e;
  };
  // The undisturbed run: every file converted, or the stop where standard
  // output's result would be created.
  Expected clean = stopped_at(static_cast<int>(order.size()), run.console.size(), initial,
                              run.exit_code);
  clean.output += run.report;
  if (c.fault == Fault::Error && c.host_errno == EINTR) return clean;  // made again
  int k = call.file;
  std::size_t before_line = k >= 0 ? run.line_start[static_cast<std::size_t>(k)] : 0;
  std::size_t after_line = k >= 0 ? run.line_end[static_cast<std::size_t>(k)] : 0;
  // File k's result as the undisturbed run left it (none for standard
  // output's result, which is never written).
  auto kth_result = k >= 0 ? run.results.find(ResultName(order[static_cast<std::size_t>(k)]))
                           : run.results.end();
  const std::string* result = kth_result != run.results.end() ? &kth_result->second : nullptr;

  if (c.fault == Fault::Interrupt) {
    // The call is carried out, then Ctrl-C ends the run: the console text
    // made so far is written out, nothing after the call is done.
    switch (call.role) {
      case Role::ConsoleStat: case Role::DirOpen: case Role::DirStat: case Role::DirRead:
      case Role::DirClose:
        return stopped_at(0, 0, initial, 255);
      case Role::SrcOpen: case Role::SrcStat:
        return stopped_at(k, before_line, initial, 255);
      case Role::SrcRead:
        return stopped_at(k, call.pos == 0 ? before_line : after_line, initial, 255);
      case Role::SrcClose: case Role::ResStat:
        return stopped_at(k, after_line, initial, 255);
      case Role::ResOpen: case Role::ResStat2:
        return stopped_at(k, after_line, setting.results_present ? initial : std::string(), 255);
      case Role::ResTrunc:
        return stopped_at(k, after_line, std::string(), 255);
      case Role::ResWrite:
        return stopped_at(k, after_line, result->substr(0, static_cast<std::size_t>(call.pos + call.len)), 255);
      case Role::ResClose:
        return stopped_at(k + 1, after_line, initial, 255);
      case Role::ConsoleWrite: {
        if (setting.stdout_to == Stdout::File && call.len < 128) {
          // The rest at the end: written, and the run ends before a report.
          Expected e = clean;
          e.exit_code = 255;
          e.output = run.console;
          return e;
        }
        return stopped_at(k, after_line, initial, 255);
      }
      case Role::ReportWrite:
        return clean;  // a report once begun is written whole
      default:
        return clean;
    }
  }

  if (c.fault == Fault::EndOfFile) {
    // The source seems to end where the read was asked for: the model's run
    // of that directory.
    model::Outcome m = ModelRun(run, setting, order[static_cast<std::size_t>(k)],
                                static_cast<std::size_t>(call.pos));
    Expected e;
    e.exit_code = m.exit_code;
    e.output = m.output;
    for (const std::string& src : run.sources)
      if (ResultName(src) != run.stdout_result) e.results[ResultName(src)] = std::nullopt;
    for (const model::Entry& en : m.entries)
      if (e.results.count(en.name) != 0) e.results[en.name] = en.bytes;
    return e;
  }

  int err = c.host_errno;
  bool persistent = c.fault == Fault::Persistent;
  auto report = [&](int n, const char* site) { return Report(n, site); };
  auto stop = [&](int kk, std::size_t console_end, std::optional<std::string> kth, int n,
                  const char* site, bool report_lost = false) {
    Expected e = stopped_at(kk, console_end, std::move(kth), n);
    if (!report_lost) e.output += report(n, site);
    return e;
  };
  switch (call.role) {
    case Role::ConsoleStat: case Role::DirClose: case Role::SrcClose:
      return clean;
    case Role::DirRead:
      // ENOENT included: a directory removed while it is read was not read
      // to its end, and the search has failed.
    case Role::DirOpen: case Role::DirStat: {
      int n = NumberFor(err, Kind::Read);
      return stop(0, 0, initial, n, "0001:0080");
    }
    case Role::SrcOpen: case Role::SrcStat:
      return stop(k, before_line, initial, NumberFor(err, Kind::Open), "0002:0010");
    case Role::SrcRead:
      if (call.pos == 0) return stop(k, before_line, initial, NumberFor(err, Kind::Read), "0002:0020");
      return stop(k, after_line, initial, NumberFor(err, Kind::Read), "0002:0060");
    case Role::ResStat:
      if (err == ENOENT) {
        // Taken for no file: a new one is asked for where the old one is.
        if (!setting.results_present) return clean;
        return stop(k, after_line, initial, 5, "0004:0010");
      }
      return stop(k, after_line, initial, NumberFor(err, Kind::Open), "0004:0010");
    case Role::ResOpen: case Role::ResStat2:
      return stop(k, after_line, initial, NumberFor(err, Kind::Open), "0004:0010");
    case Role::ResTrunc:
      return stop(k, after_line, initial, NumberFor(err, Kind::Write), "0004:0010");
    case Role::ResWrite: {
      int n = WriteFaultNumber(c);
      return stop(k, after_line, result->substr(0, static_cast<std::size_t>(call.pos)), n,
                  ResultWriteSite(*result, call.pos, call.len));
    }
    case Role::ResClose:
      if (err == EIO || err == EDQUOT)
        return stop(k, after_line, *result, NumberFor(err, Kind::Write), "0004:0060");
      return clean;
    case Role::ConsoleWrite: {
      int n = WriteFaultNumber(c);
      std::size_t at = static_cast<std::size_t>(call.console_at);
      if (setting.stdout_to == Stdout::File && call.len < 128) {
        // The rest at the end of the run: its failure is not reported; a
        // report after it goes to the same standard output, which a
        // persistent fault takes too.
        Expected e = clean;
        e.output = run.console.substr(0, at) + (persistent ? "" : run.report);
        return e;
      }
      // The report goes to the same standard output: a persistent fault
      // takes it too.
      return stop(k, at, initial, n, "0002:0030", persistent);
    }
    case Role::ReportWrite: {
      // A failed character of the report is not written and not reported;
      // a persistent fault takes the characters after it as well.
      std::size_t at = static_cast<std::size_t>(call.console_at) - run.console.size();
      Expected e = clean;
      e.output = run.console + run.report.substr(0, at) +
                 (persistent ? "" : run.report.substr(at + 1));
      return e;
    }
    default:
      return clean;
  }
}

// ---- One faulty run --------------------------------------------------------------------

struct Observed {
  RunResult run;
  std::map<std::string, std::optional<std::string>> results;
  bool sources_intact = true;
  bool injected = false;
};

Observed RunCase(const CleanRun& clean, const SweepSetting& setting, const Case& c) {
  TempDir dir;
  Place(dir, setting.results_present);
  const Call& target = clean.calls[static_cast<std::size_t>(c.position)];
  Window window;
  std::atomic<bool> injected{false};
  std::string persistent_object;
  std::mutex mu;
  SyscallSupervisor sup(kSupervised, [&](const SupervisedCall& call) {
    int index = -1;
    if (!window.Take(call, index)) return Answer{};
    std::string object = ObjectOf(call);
    std::lock_guard<std::mutex> lock(mu);
    bool hit = index == c.position;
    if (!hit && c.fault == Fault::Persistent && injected && call.nr == target.nr &&
        object == persistent_object)
      hit = true;
    if (!hit) return Answer{};
    if (index == c.position) {
      injected = true;
      persistent_object = object;
    }
    return AnswerFor(c.fault, c.host_errno, call);
  });
  RunOptions opt;
  opt.stdout_to = setting.stdout_to;
  if (!clean.stdout_result.empty()) opt.stdout_file = clean.stdout_result;
  opt.in_child = [&sup] {
    alarm(20);  // a hang ends by SIGALRM and shows as a signal
    sup.InChild();
  };
  sup.Serve();
  Observed o;
  o.run = RunDurvek(dir, {kClock}, opt);
  sup.Finish();
  o.injected = injected;
  for (const auto& [name, bytes] : Sources()) {
    if (dir.Read(name) != bytes) o.sources_intact = false;
    std::string rn = ResultName(name);
    if (rn == clean.stdout_result) continue;  // the output itself
    o.results[rn] = dir.Exists(rn) ? std::optional<std::string>(dir.Read(rn)) : std::nullopt;
  }
  return o;
}

std::string Show(const std::optional<std::string>& s) {
  return s ? "\"" + Hex(s->substr(0, 40)) + "...\" (" + std::to_string(s->size()) + " bytes)"
           : "absent";
}

}  // namespace

SweepFigures RunFaultSweep(const SweepSetting& setting, int every) {
  SweepFigures fig;
  CleanRun clean = RecordCleanRun(setting);
  if (clean.skipped) {
    fig.skipped = true;
    return fig;
  }
  if (!clean.ok) {
    fig.failures = 1;
    fig.messages.push_back(setting.stdout_onto_result
                               ? "the undisturbed run did not stop at standard output's result"
                               : "the undisturbed run did not convert its three files");
    return fig;
  }
  // The undisturbed run against the model first.
  {
    model::Outcome m = ModelRun(clean, setting);
    bool same = m.output == clean.console + clean.report && m.exit_code == clean.exit_code;
    for (const model::Entry& en : m.entries)
      if (clean.results.count(en.name) != 0 && clean.results.at(en.name) != en.bytes) same = false;
    if (!same) {
      fig.failures = 1;
      fig.messages.push_back("the undisturbed run differs from the model");
      return fig;
    }
  }

  std::vector<Case> cases;
  for (int p = 0; p < static_cast<int>(clean.calls.size()); ++p) {
    const Call& call = clean.calls[static_cast<std::size_t>(p)];
    // Standard output that the system cannot examine is taken for a device,
    // and nothing is then known of its file: with standard output onto a
    // result the sweep does not fail that examination.
    if (setting.stdout_onto_result && call.role == Role::ConsoleStat) continue;
    for (int e : kErrorClasses) {
      cases.push_back({p, Fault::Error, e});
      // EINTR again and again would be made again for ever.
      if (e != EINTR) cases.push_back({p, Fault::Persistent, e});
    }
    if (call.nr == __NR_write && call.len >= 2) cases.push_back({p, Fault::ShortWrite, 0});
    if (call.nr == __NR_write) cases.push_back({p, Fault::LongWrite, 0});
    if (call.nr == __NR_read) cases.push_back({p, Fault::EndOfFile, 0});
    cases.push_back({p, Fault::Interrupt, 0});
  }

  for (std::size_t i = 0; i < cases.size(); ++i) {
    if (every > 1 && i % static_cast<std::size_t>(every) != 0) continue;
    const Case& c = cases[i];
    ++fig.cases;
    Expected want = Predict(clean, setting, c);
    Observed got = RunCase(clean, setting, c);
    std::string why;
    if (!got.injected) why += " the fault was never made;";
    if (got.run.signal != 0) why += " ended by signal " + std::to_string(got.run.signal) + ";";
    if (got.run.exit_code != want.exit_code)
      why += " exit " + std::to_string(got.run.exit_code) + ", not " + std::to_string(want.exit_code) + ";";
    if (got.run.output != want.output)
      why += " output [" + got.run.output + "], not [" + want.output + "];";
    if (!got.sources_intact) why += " a source changed;";
    for (const auto& [name, bytes] : want.results)
      if (got.results[name] != bytes)
        why += " " + name + " " + Show(got.results[name]) + ", not " + Show(bytes) + ";";
    if (!why.empty()) {
      ++fig.failures;
      if (fig.messages.size() < 20)
        fig.messages.push_back(Describe(c, clean.calls[static_cast<std::size_t>(c.position)]) + ":" + why);
    }
  }
  return fig;
}

}  // namespace durvek::testing
