#include "support/fault_sweep.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

#include "model/model.h"
#include "support/syscall_supervisor.h"

namespace durvek::testing {
namespace {

// ---- The run swept ---------------------------------------------------------------

constexpr const char* kClock = "8";
constexpr const char* kOld = "old content, longer than nothing\r\n";

std::string Record(int a, int b, int c, int d) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%6d %6d %6d %4d\r\n", a, b, c, d);
  return buf;
}

// Three sources whose results take three to five 128-byte blocks each and
// end within a block, so that each result has its rest at the close.
std::vector<std::pair<std::string, std::string>> Sources() {
  std::vector<std::pair<std::string, std::string>> files;
  const char* names[] = {"A.SI1", "B.SI1", "C.SI1"};
  for (int f = 0; f < 3; ++f) {
    std::string s = std::string("Run ") + names[f][0] + "\r\nHD 16484\r\n";
    for (int k = 0; k < 14 + 5 * f; ++k) {
      int v = k * 7919 + f * 131;
      s += Record(v % 60000 - 30000, v % 16000 - 8000, v % 30000 - 15000, v % 10000);
    }
    files.push_back({names[f], s + " 0\r\n"});
  }
  return files;
}

std::string ResultName(const std::string& source) { return source.substr(0, source.size() - 1) + "G"; }

std::string Report(int error, const char* site) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "Runtime error %03d at %s.\r\n", error, site);
  return buf;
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
  ResStat, ResOpen, ResStat2, ResTrunc, ResWrite, ResClose, ConsoleWrite, Other
};

struct Call {
  int nr = 0;
  std::string object;  // the name, or what the descriptor leads to
  long long pos = -1;
  long long len = 0;
  Role role = Role::Other;
  int file = -1;            // the source concerned, in the run's order
  long long console_at = 0;  // console writes: the offset in the console text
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
  std::vector<std::string> order;  // source names in the run's order
  std::string console;             // the console text
  std::vector<std::size_t> line_start, line_end;
  std::map<std::string, std::string> results;  // by result name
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
    c.file = k;
    switch (c.nr) {
      case __NR_newfstatat:
        if (c.object == dir) c.role = Role::DirStat;
        else if (k < 0) c.role = Role::ConsoleStat;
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
        if (k >= 0) {
          c.role = Role::ResWrite;
        } else {
          c.role = Role::ConsoleWrite;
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

CleanRun RecordCleanRun(const SweepSetting& setting) {
  CleanRun run;
  TempDir dir;
  Place(dir, setting.results_present);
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
  opt.in_child = [&sup] { sup.InChild(); };
  sup.Serve();
  RunResult r = RunDurvek(dir, {kClock}, opt);
  sup.Finish();
  if (r.exit_code == 123) {
    run.skipped = true;
    return run;
  }
  if (r.exit_code != 0) return run;
  run.console = r.output;
  // The order of the run, from its Processing lines.
  std::size_t at = 0;
  while (at < run.console.size()) {
    std::size_t end = run.console.find("\r\n", at) + 2;
    std::string title = run.console.substr(at + 11, end - 2 - at - 11);
    run.line_start.push_back(at);
    run.line_end.push_back(end);
    run.order.push_back(std::string(1, title.back()) + ".SI1");
    at = end;
  }
  for (const std::string& src : run.order) run.results[ResultName(src)] = dir.Read(ResultName(src));
  for (const SupervisedCall& s : seen) {
    Call c;
    c.nr = s.nr;
    c.object = ObjectOf(s);
    c.pos = s.fd_pos;
    c.len = static_cast<long long>(s.args[2]);
    run.calls.push_back(c);
  }
  Classify(run, dir.path());
  run.ok = run.order.size() == 3;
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
  static const char* kFaults[] = {"error", "persistent error", "short write", "end of file",
                                  "Ctrl-C"};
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

Expected Predict(const CleanRun& run, const SweepSetting& setting, const Case& c) {
  const Call& call = run.calls[static_cast<std::size_t>(c.position)];
  const std::vector<std::string>& order = run.order;
  std::optional<std::string> initial;
  if (setting.results_present) initial = kOld;

  Expected clean;
  clean.output = run.console;
  for (const auto& [name, bytes] : run.results) clean.results[name] = bytes;
  if (c.fault == Fault::Error && c.host_errno == EINTR) return clean;  // made again

  // A run that ends while file k is in hand, with file k's result as given.
  auto stopped_at = [&](int k, std::size_t console_end, std::optional<std::string> kth,
                        int exit_code) {
    Expected e;
    e.exit_code = exit_code;
    e.output = run.console.substr(0, console_end);
    for (std::size_t f = 0; f < order.size(); ++f) {
      std::string rn = ResultName(order[f]);
      if (static_cast<int>(f) < k) e.results[rn] = run.results.at(rn);
      else if (static_cast<int>(f) == k) e.results[rn] = kth;
      else e.results[rn] = initial;
    }
    return e;
  };
  int k = call.file;
  std::size_t before_line = k >= 0 ? run.line_start[static_cast<std::size_t>(k)] : 0;
  std::size_t after_line = k >= 0 ? run.line_end[static_cast<std::size_t>(k)] : 0;
  const std::string* result =
      k >= 0 ? &run.results.at(ResultName(order[static_cast<std::size_t>(k)])) : nullptr;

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
          Expected e = clean;
          e.exit_code = 255;
          return e;
        }
        return stopped_at(k, after_line, initial, 255);
      }
      default:
        return clean;
    }
  }

  if (c.fault == Fault::EndOfFile) {
    // The source seems to end where the read was asked for: the model's run
    // of that directory.
    std::vector<model::Entry> entries;
    for (const std::string& src : order) {
      std::string bytes;
      for (const auto& [name, b] : Sources())
        if (name == src) bytes = b;
      if (src == order[static_cast<std::size_t>(k)]) bytes = bytes.substr(0, static_cast<std::size_t>(call.pos));
      entries.push_back({src, model::Entry::Kind::File, bytes, false});
      if (setting.results_present) entries.push_back({ResultName(src), model::Entry::Kind::File, kOld, false});
    }
    model::Outcome m = model::Run(entries, {kClock});
    Expected e;
    e.exit_code = m.exit_code;
    e.output = m.output;
    for (const std::string& src : order) e.results[ResultName(src)] = std::nullopt;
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
      // ENOENT while reading a directory says it was removed, and a removed
      // directory holds no entries: the system's directory stream ends there.
      if (err == ENOENT) {
        if (call.pos != 0) return clean;
        Expected e = stopped_at(0, 0, initial, 0);
        e.output = "ERROR : No Files To Process!\r\n";
        return e;
      }
      [[fallthrough]];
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
      int n = c.fault == Fault::ShortWrite ? 101 : NumberFor(err, Kind::Write);
      return stop(k, after_line, result->substr(0, static_cast<std::size_t>(call.pos)), n,
                  ResultWriteSite(*result, call.pos, call.len));
    }
    case Role::ResClose:
      if (err == EIO || err == EDQUOT)
        return stop(k, after_line, *result, NumberFor(err, Kind::Write), "0004:0060");
      return clean;
    case Role::ConsoleWrite: {
      int n = c.fault == Fault::ShortWrite ? 101 : NumberFor(err, Kind::Write);
      std::size_t at = static_cast<std::size_t>(call.console_at);
      if (setting.stdout_to == Stdout::File && call.len < 128) {
        // The rest at the end of the run: its failure is not reported.
        Expected e = clean;
        e.output = run.console.substr(0, at);
        return e;
      }
      // The report goes to the same standard output: a persistent fault
      // takes it too.
      return stop(k, at, initial, n, "0002:0030", persistent);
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
    fig.messages.push_back("the undisturbed run did not convert its three files");
    return fig;
  }
  // The undisturbed run against the model first.
  {
    std::vector<model::Entry> entries;
    for (const std::string& src : clean.order)
      for (const auto& [name, b] : Sources())
        if (name == src) entries.push_back({src, model::Entry::Kind::File, b, false});
    model::Outcome m = model::Run(entries, {kClock});
    bool same = m.output == clean.console && m.exit_code == 0;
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
    for (int e : kErrorClasses) {
      cases.push_back({p, Fault::Error, e});
      // EINTR again and again would be made again for ever.
      if (e != EINTR) cases.push_back({p, Fault::Persistent, e});
    }
    if (call.nr == __NR_write && call.len >= 2) cases.push_back({p, Fault::ShortWrite, 0});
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
