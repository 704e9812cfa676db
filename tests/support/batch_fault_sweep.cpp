#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>

#include "support/fault_sweep.h"
#include "support/syscall_supervisor.h"

namespace durvek::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kOld = "old result\r\n";

std::string Record(int a, int b, int c, int d) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%6d %6d %6d %4d\r\n", a, b, c, d);
  return buf;
}

// A.SI1 and sub/B.SI1 convert (results of a few 128-byte blocks); C.SI1's
// third record cannot be rescaled at the clock 4 (its result is begun and
// then dropped).
std::map<std::string, std::string> Sources() {
  std::map<std::string, std::string> files;
  for (const char* name : {"A.SI1", "sub/B.SI1"}) {
    std::string s = std::string("Run ") + name + "\r\nHD 16484\r\n";
    for (int k = 0; k < 20; ++k) s += Record(-32768 + k * 50, -24576 + k, -16384 - k, k);
    files[name] = s + " 0\r\n";
  }
  std::string c = "Run C\r\nHD 16384\r\n";
  for (int k = 0; k < 12; ++k) c += Record(k == 2 ? 30000 : -32768, -24576, -16384, k);
  files["C.SI1"] = c + " 0\r\n";
  return files;
}

std::string ResultOf(const std::string& source) { return source.substr(0, source.size() - 1) + "G"; }

void Place(const TempDir& dir, bool results_present) {
  fs::create_directory(dir / "sub");
  for (const auto& [name, bytes] : Sources()) {
    dir.Write(name, bytes);
    if (results_present) dir.Write(ResultOf(name), kOld);
  }
}

const std::vector<int> kSupervised = {
    __NR_openat, __NR_read,     __NR_write,    __NR_close,     __NR_newfstatat, __NR_getdents64,
    __NR_unlink, __NR_unlinkat, __NR_rename,   __NR_renameat,  __NR_renameat2,  __NR_fsync,
    __NR_fchmod, __NR_fchown,   __NR_lseek,    __NR_ftruncate, __NR_rt_sigaction};

constexpr int kErrorClasses[] = {ENOENT, ENFILE, EPERM, EDQUOT, EROFS, EIO, EINVAL, EINTR};

// The calls of the run proper: from the stop handlers installed on. The
// thread that reports and the one worker (--jobs 1) each make their calls
// in an order of their own, but the two interleave as they will: a call's
// position is its place among its own thread's calls, the reporting
// thread's even, the worker's odd.
class Window {
 public:
  bool Take(const SupervisedCall& call, int& index) {
    std::lock_guard<std::mutex> lock(mu_);
    if (call.nr == __NR_rt_sigaction) {
      if (call.args[0] == SIGINT && main_ == 0) main_ = call.pid;
      return false;
    }
    if (main_ == 0) return false;
    index = call.pid == main_ ? 2 * main_count_++ : 2 * worker_count_++ + 1;
    nr_[index] = call.nr;
    return true;
  }
  std::map<int, int> calls() {
    std::lock_guard<std::mutex> lock(mu_);
    return nr_;
  }

 private:
  std::mutex mu_;
  pid_t main_ = 0;
  int main_count_ = 0;
  int worker_count_ = 0;
  std::map<int, int> nr_;  // the call at each position
};

struct Outcome {
  RunResult run;
  std::map<std::string, std::optional<std::string>> results;
  std::vector<std::string> temporaries;
  bool sources_intact = true;
  bool injected = false;
  bool temporary_removal_failed = false;  // the fault was an unlink of a temporary file
};

std::vector<std::string> Arguments(const BatchSweepSetting& s) {
  std::vector<std::string> args{"--json", "--jobs", "1"};
  if (s.sync) args.push_back("--sync");
  args.push_back("4");
  return args;
}

Outcome Run(const BatchSweepSetting& setting, int position, Fault fault, int host_errno,
            std::map<int, int>* calls_seen) {
  TempDir dir;
  Place(dir, setting.results_present);
  Window window;
  std::atomic<bool> injected{false}, removal{false};
  std::mutex mu;
  int target_nr = -1;
  std::string target_object;
  SyscallSupervisor sup(kSupervised, [&](const SupervisedCall& call) {
    int index = -1;
    if (!window.Take(call, index) || position < 0) return Answer{};
    std::string object = call.path.empty() ? call.fd_target : call.path;
    std::lock_guard<std::mutex> lock(mu);
    bool hit = index == position;
    if (!hit && fault == Fault::Persistent && injected && call.nr == target_nr &&
        object == target_object) {
      hit = true;
    }
    if (!hit) return Answer{};
    if (index == position) {
      injected = true;
      target_nr = call.nr;
      target_object = object;
    }
    bool is_unlink = call.nr == __NR_unlink || call.nr == __NR_unlinkat;
    if (is_unlink && fault != Fault::Interrupt) removal = true;
    return AnswerFor(fault, host_errno, call);
  });
  Outcome o;
  if (!sup.ok()) return o;
  RunOptions opt;
  opt.in_child = [&sup] {
    alarm(20);  // a hang ends by SIGALRM and shows as a signal
    sup.InChild();
  };
  sup.Serve();
  o.run = RunBatch(dir, Arguments(setting), opt);
  sup.Finish();
  if (calls_seen != nullptr) *calls_seen = window.calls();
  o.injected = injected;
  o.temporary_removal_failed = removal;
  for (const auto& [name, bytes] : Sources()) {
    if (dir.Read(name) != bytes) o.sources_intact = false;
    std::string rn = ResultOf(name);
    o.results[rn] = dir.Exists(rn) ? std::optional<std::string>(dir.Read(rn)) : std::nullopt;
  }
  for (const auto& e : fs::recursive_directory_iterator(dir.path())) {
    std::string n = e.path().filename().string();
    if (n.size() > 4 && n.compare(n.size() - 4, 4, ".tmp") == 0) o.temporaries.push_back(n);
  }
  return o;
}

// The JSON status of each source, where the report came through whole.
std::map<std::string, std::string> Statuses(const std::string& out) {
  std::map<std::string, std::string> status;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    auto j = nlohmann::json::parse(line, nullptr, false);
    if (j.is_discarded()) return {};
    if (j.contains("source")) status[j["source"]] = j["status"];
  }
  return status;
}

// Whether the report came through whole, its summary last, so that every
// source found in the run has its line in it.
bool ReportWhole(const std::string& out) {
  std::istringstream in(out);
  bool summary = false;
  for (std::string line; std::getline(in, line);) {
    auto j = nlohmann::json::parse(line, nullptr, false);
    if (j.is_discarded()) return false;
    summary = j.contains("summary");
  }
  return summary;
}

// Whether the report names the source, or the failed search of a directory
// that holds it: no source is left out without a word.
bool Accounted(const std::map<std::string, std::string>& status, const std::string& source) {
  auto named = [&](const std::string& path, bool failed) {
    auto it = status.find(path);
    return it != status.end() && (failed ? it->second == "failed" : !it->second.empty());
  };
  if (named(source, false)) return true;
  for (std::string dir = source; dir != ".";) {
    std::size_t slash = dir.rfind('/');
    dir = slash == std::string::npos ? "." : dir.substr(0, slash);
    if (named(dir, true)) return true;
  }
  return false;
}

std::string Show(const std::optional<std::string>& s) {
  return s ? std::to_string(s->size()) + " bytes" : "absent";
}

}  // namespace

SweepFigures RunBatchFaultSweep(const BatchSweepSetting& setting, int every) {
  SweepFigures fig;
  std::map<int, int> calls;
  Outcome clean = Run(setting, -1, Fault::Error, 0, &calls);
  if (clean.run.exit_code == 123) {
    fig.skipped = true;
    return fig;
  }
  std::map<std::string, std::string> clean_status = Statuses(clean.run.output);
  if (clean.run.exit_code != 1 || clean_status["A.SI1"] != "converted" ||
      clean_status["sub/B.SI1"] != "converted" || clean_status["C.SI1"] != "failed" ||
      !clean.temporaries.empty()) {
    fig.failures = 1;
    fig.messages.push_back("the undisturbed run is not as expected: " + clean.run.output);
    return fig;
  }
  std::map<std::string, std::optional<std::string>> old;
  for (const auto& [name, bytes] : clean.results) {
    old[name] = setting.results_present ? std::optional<std::string>(kOld) : std::nullopt;
  }

  struct Case {
    int position;
    Fault fault;
    int host_errno;
  };
  std::vector<Case> cases;
  for (const auto& [p, nr] : calls) {
    for (int e : kErrorClasses) {
      cases.push_back({p, Fault::Error, e});
      if (e != EINTR) cases.push_back({p, Fault::Persistent, e});
    }
    if (nr == __NR_write) cases.push_back({p, Fault::ShortWrite, 0});
    if (nr == __NR_read) cases.push_back({p, Fault::EndOfFile, 0});
    cases.push_back({p, Fault::Interrupt, 0});
  }
  static const char* kFaults[] = {"error",      "persistent error", "short write",
                                  "long write", "end of file",      "Ctrl-C"};
  for (std::size_t i = 0; i < cases.size(); ++i) {
    if (every > 1 && i % static_cast<std::size_t>(every) != 0) continue;
    const Case& c = cases[i];
    ++fig.cases;
    Outcome got = Run(setting, c.position, c.fault, c.host_errno, nullptr);
    std::map<std::string, std::string> status = Statuses(got.run.output);
    std::string why;
    if (!got.injected) why += " the fault was never made;";
    if (got.run.signal != 0) why += " ended by signal " + std::to_string(got.run.signal) + ";";
    if (!got.sources_intact) why += " a source changed;";
    if (!got.temporaries.empty() && !got.temporary_removal_failed) {
      why += " temporary file " + got.temporaries[0] + " left;";
    }
    bool all_new = true;
    for (const auto& [name, bytes] : got.results) {
      bool whole_new = bytes == clean.results[name];
      bool as_before = bytes == old[name];
      if (!whole_new) all_new = false;
      if (!whole_new && !as_before) why += " " + name + " half-written (" + Show(bytes) + ");";
      std::string source = name.substr(0, name.size() - 1) + "1";
      if (status[source] == "converted" && !whole_new) {
        why += " " + source + " reported converted without its result;";
      }
    }
    // C.SI1 never converts: the run ends with 1, or 130 once stopped. A
    // directory that could not be read to its end is a failure too, never
    // a short or empty listing that ends with 0.
    int code = got.run.exit_code;
    if (code != 1 && code != 130) {
      why += " exit " + std::to_string(code) + ";";
    }
    if (c.fault != Fault::Interrupt && code == 130) why += " stopped without a stop;";
    // Every source the run found has its line in a whole report, or is held
    // by a directory reported as not searched. (A write that fails may be
    // one of the report's own, which then lacks that line.)
    if (code != 130 && calls[c.position] != __NR_write && ReportWhole(got.run.output)) {
      for (const auto& [source, bytes] : Sources()) {
        if (!Accounted(status, source)) why += " " + source + " left out without a word;";
      }
    }
    (void)all_new;
    if (!why.empty()) {
      ++fig.failures;
      if (fig.messages.size() < 20) {
        fig.messages.push_back("position " + std::to_string(c.position) + ", " +
                               kFaults[static_cast<int>(c.fault)] + " " +
                               std::to_string(c.host_errno) + ":" + why);
      }
    }
  }
  return fig;
}

}  // namespace durvek::testing
