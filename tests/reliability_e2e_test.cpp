// A run told the truth by the host: an interrupt that meets a console write
// or the failure report, a directory that cannot be searched, a close that
// reports a lost write, a create whose examination fails, interrupted calls,
// and the incomplete result behind a link. The faults come from the kernel
// (a seccomp supervisor, file permissions, resource limits, real signals);
// the tool runs as a process.
#include <fcntl.h>
#include <linux/capability.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "support/e2e.h"
#include "support/harness.h"
#include "support/syscall_supervisor.h"

namespace durvek::testing {
namespace {

std::string Source(const std::string& title, int records) {
  std::string s = title + "\r\nHD 16484\r\n";
  for (int k = 0; k < records; ++k) s += RecordLine(k * 37 - 900, k * 11 - 300, k * 5 - 200, k);
  return s + " 0\r\n";
}

bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

constexpr const char* kOld = "old content of the result\r\n";

// A run whose calls pass through the supervisor; skips where the host has
// no seccomp listener that holds signals back.
struct Supervised {
  SyscallSupervisor supervisor;
  Supervised(std::vector<int> calls, SyscallSupervisor::Decide decide)
      : supervisor(std::move(calls), std::move(decide)) {}

  RunResult Run(const TempDir& dir, const std::vector<std::string>& args, RunOptions opt = {}) {
    std::function<void()> before = opt.in_child;
    opt.in_child = [this, before] {
      if (before) before();
      alarm(20);  // a run that hangs ends by SIGALRM and shows as a signal
      supervisor.InChild();
    };
    supervisor.Serve();
    RunResult r = RunDurvek(dir, args, opt);
    supervisor.Finish();
    return r;
  }
};

#define SKIP_WITHOUT_LISTENER(r) \
  if ((r).exit_code == 123) GTEST_SKIP() << "no seccomp listener on this host"

// ---- Ctrl-C and the console -------------------------------------------------

// Ctrl-C delivered as the first console write returns: the text it handed
// over appears once, and the run ends with 255. On a pipe that write is the
// first line; on a regular file it is the first 128-byte block of the text.
TEST(InterruptAtConsole, TextHandedOverIsNeverWrittenAgain) {
  struct {
    const char* what;
    Stdout to;
    int sources;
  } cases[] = {
      {"a line on a pipe", Stdout::Pipe, 1},
      {"a block on a regular file", Stdout::File, 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir clean, dir;
    for (int f = 0; f < c.sources; ++f) {
      std::string name = "F" + std::to_string(f) + ".SI1";
      clean.Write(name, Source("Title number " + std::to_string(f), 2));
      dir.Write(name, Source("Title number " + std::to_string(f), 2));
    }
    RunOptions opt;
    opt.stdout_to = c.to;
    RunResult full = RunDurvek(clean, {"8"}, opt);
    ASSERT_EQ(full.exit_code, 0);

    std::atomic<bool> sent{false};
    Supervised run({__NR_write}, [&](const SupervisedCall& call) {
      if (call.args[0] == 1 && !sent.exchange(true)) return Answer{Answer::Kind::Interrupt};
      return Answer{};
    });
    RunResult r = run.Run(dir, {"8"}, opt);
    SKIP_WITHOUT_LISTENER(r);
    EXPECT_TRUE(sent);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exit_code, 255);
    std::size_t first = c.to == Stdout::Pipe ? full.output.find("\r\n") + 2 : 128;
    ASSERT_LE(first, full.output.size());
    EXPECT_EQ(r.output, full.output.substr(0, first));
  }
}

// Standard output a pipe that is full and never read: the console write
// waits, and Ctrl-C still ends the run at once, with 255.
TEST(InterruptAtConsole, StalledPipeDoesNotHoldCtrlCBack) {
  TempDir dir;
  dir.Write("A.SI1", Source("Title", 2));
  RunOptions opt;
  opt.in_child = [] {
    int p[2];
    if (pipe(p) != 0) _exit(124);
    // Filled to the brim; the read end stays open in the tool, unread.
    fcntl(p[1], F_SETFL, O_NONBLOCK);
    char block[4096] = {};
    while (write(p[1], block, sizeof block) > 0) {
    }
    while (write(p[1], block, 1) > 0) {
    }
    fcntl(p[1], F_SETFL, 0);
    dup2(p[1], 1);
    close(p[1]);
    pid_t tool = getpid();
    if (fork() == 0) {
      usleep(300000);
      kill(tool, SIGINT);
      _exit(0);
    }
    alarm(10);
  };
  RunResult r = RunDurvek(dir, {"8"}, opt);
  EXPECT_EQ(r.signal, 0) << "ended by signal " << r.signal;
  EXPECT_EQ(r.exit_code, 255);
}

// Ctrl-C while the failure report goes out, a character at a time: the
// report is written whole and the exit code is its number.
TEST(InterruptAtConsole, FailureReportIsWrittenWhole) {
  const std::string report = Report(106, "0001:0040");
  for (std::size_t at : {std::size_t{0}, std::size_t{4}, report.size() - 1}) {
    SCOPED_TRACE("Ctrl-C at byte " + std::to_string(at));
    TempDir dir;
    std::atomic<std::size_t> bytes{0};
    Supervised run({__NR_write}, [&](const SupervisedCall& call) {
      if (call.args[0] == 1 && call.args[2] == 1 && bytes++ == at)
        return Answer{Answer::Kind::Interrupt};
      return Answer{};
    });
    RunResult r = run.Run(dir, {"x"});
    SKIP_WITHOUT_LISTENER(r);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exit_code, 106);
    EXPECT_EQ(r.output, report);
  }
}

// ---- The directory search -----------------------------------------------------

// Drops the rights that let the superuser read any directory, so that the
// permission bits hold for this run too.
void WithoutOverridingRights() {
  prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0);
  prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0);
}

// A directory that cannot be read stops the run before any file is opened
// or created; one with nothing to convert still gives the no-files line. A
// directory removed while the run is in it cannot be read to its end either:
// the kernel says so with ENOENT, which is the failure of the search (2), not
// an end of the directory, whether it comes at the first request for entries
// or after some entries have been listed.
TEST(DirectorySearch, UnreadableDirectoryIsAFailureNotAnEmptyOne) {
  enum Fault { kNone, kNoRead, kNoHandle, kIoError, kRemovedBefore, kRemovedWhileRead, kEnoent };
  struct {
    const char* what;
    Fault fault;
    int error;  // 0: the no-files line
  } cases[] = {
      {"no read permission", kNoRead, 5},
      {"no free handle at its open", kNoHandle, 4},
      {"an I/O error reading its entries", kIoError, 161},
      {"removed before the run, the run in it", kRemovedBefore, 2},
      {"removed after its first entries were read", kRemovedWhileRead, 2},
      {"ENOENT reading its entries", kEnoent, 2},
      {"empty", kNone, 0},
      {"no matching name", kNone, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    std::string what = c.what;
    if (what != "empty" && what != "no matching name") {
      dir.Write("A.SI1", Source("Title", 2));
      dir.Write("B.SI1", Source("Title", 2));
    }
    if (what == "no matching name") dir.Write("A.SI2", Source("Title", 2));
    RunOptions opt;
    opt.stdout_to = Stdout::Pipe;
    RunResult r;
    // The names the tool opened after its search had failed.
    std::vector<std::string> opened_after;
    if (c.fault == kIoError || c.fault == kEnoent || c.fault == kRemovedWhileRead) {
      std::atomic<int> requests{0};
      std::mutex mu;
      Supervised run({__NR_getdents64, __NR_openat}, [&](const SupervisedCall& call) {
        if (call.nr == __NR_openat) {
          std::lock_guard<std::mutex> lock(mu);
          if (requests > 0 && call.path != ".") opened_after.push_back(call.path);
          return Answer{};
        }
        int n = ++requests;
        if (c.fault == kIoError) return Answer{Answer::Kind::Error, EIO};
        if (c.fault == kEnoent) return Answer{Answer::Kind::Error, ENOENT};
        // The first request lists the names; before the second the
        // directory goes, and the kernel itself answers that.
        if (n == 2) std::filesystem::remove_all(dir.path());
        return Answer{};
      });
      r = run.Run(dir, {"8"});
      SKIP_WITHOUT_LISTENER(r);
      if (c.fault == kRemovedWhileRead) {
        EXPECT_EQ(requests, 2) << "the search asked on";
      }
    } else if (c.fault == kNoHandle) {
      // The limit drops to the handles in use as the open of the directory
      // is made: the kernel itself then finds no free handle.
      opt.in_child = [] { setenv("ASAN_OPTIONS", "detect_leaks=0", 1); };
      Supervised run({__NR_openat}, [](const SupervisedCall& call) {
        if (call.path == ".") {
          struct rlimit lim{3, 3};
          prlimit(call.pid, RLIMIT_NOFILE, &lim, nullptr);
        }
        return Answer{};
      });
      r = run.Run(dir, {"8"}, opt);
      SKIP_WITHOUT_LISTENER(r);
    } else {
      if (c.fault == kNoRead) {
        ASSERT_EQ(chmod(dir.path().c_str(), 0333), 0);
        opt.in_child = WithoutOverridingRights;
      }
      if (c.fault == kRemovedBefore) {
        // The run starts in a directory that has no name any more.
        ASSERT_EQ(mkdir((dir / "gone").c_str(), 0755), 0);
        opt.in_child = [] {
          if (chdir("gone") != 0 || rmdir("../gone") != 0) _exit(124);
        };
      }
      r = RunDurvek(dir, {"8"}, opt);
      chmod(dir.path().c_str(), 0755);
    }
    EXPECT_EQ(r.signal, 0);
    if (c.error == 0) {
      EXPECT_EQ(r.exit_code, 0);
      EXPECT_EQ(r.output, "ERROR : No Files To Process!\r\n");
    } else {
      EXPECT_EQ(r.exit_code, c.error);
      EXPECT_EQ(r.output, Report(c.error, "0001:0080"));
      EXPECT_TRUE(opened_after.empty()) << "opened " << opened_after.front();
      if (c.fault != kRemovedWhileRead) {
        EXPECT_FALSE(dir.Exists("A.SIG"));
        EXPECT_FALSE(dir.Exists("B.SIG"));
      }
    }
  }
}

// ---- A write reported as longer than asked ------------------------------------

// A write request answered with one byte more than it was given (as only an
// interposer, a tracer or a faulty driver answers) says nothing of what was
// stored: the run stops with 162 at the check of that write, and never
// aborts or counts the request as done. The request is not carried out, so
// its bytes are not there. The rest of the console text at the end of the
// run is the one write whose failure is not reported.
TEST(LongerWrite, IsAFailureNeverASuccessNorAnAbort) {
  const std::string title(200, 't');  // its Processing line fills a block
  const std::string source = Source(title, 12);
  struct {
    const char* what;
    Stdout stdout_to;
    bool result;   // a write of the result, else of the console
    bool last;     // the last such write, else the first
  } cases[] = {
      {"a console line on a pipe", Stdout::Pipe, false, false},
      {"the first console block in a file", Stdout::File, false, false},
      {"the console rest at the end", Stdout::File, false, true},
      {"the first block of the result", Stdout::Pipe, true, false},
      {"the rest of the result at its close", Stdout::Pipe, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RunOptions opt;
    opt.stdout_to = c.stdout_to;
    // The undisturbed run, its writes counted.
    TempDir clean_dir;
    clean_dir.Write("A.SI1", source);
    std::atomic<int> writes{0};
    auto ours = [&c](const SupervisedCall& call) {
      bool result = EndsWith(call.fd_target, "/A.SIG");
      return result == c.result && !EndsWith(call.fd_target, "/A.SI1");
    };
    Supervised count({__NR_write}, [&](const SupervisedCall& call) {
      if (ours(call)) ++writes;
      return Answer{};
    });
    RunResult clean = count.Run(clean_dir, {"8"}, opt);
    SKIP_WITHOUT_LISTENER(clean);
    ASSERT_EQ(clean.exit_code, 0);
    const std::string clean_result = clean_dir.Read("A.SIG");
    ASSERT_GE(writes, 2);
    const int target = c.last ? writes.load() : 1;

    TempDir dir;
    dir.Write("A.SI1", source);
    std::atomic<int> seen{0};
    std::atomic<long long> asked{0};
    Supervised run({__NR_write}, [&](const SupervisedCall& call) {
      if (!ours(call) || ++seen != target) return Answer{};
      asked = static_cast<long long>(call.args[2]);
      return Answer{Answer::Kind::Value, asked + 1};
    });
    RunResult r = run.Run(dir, {"8"}, opt);
    EXPECT_EQ(r.signal, 0);
    ASSERT_GT(asked, 0) << "the write was never made";
    if (!c.result) {
      if (c.last) {
        // Not reported; the text of that write is missing.
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(r.output, clean.output.substr(0, clean.output.size() - asked));
        EXPECT_EQ(dir.Read("A.SIG"), clean_result);
      } else {
        EXPECT_EQ(r.exit_code, 162);
        EXPECT_EQ(r.output, Report(162, "0002:0030"));
        EXPECT_FALSE(dir.Exists("A.SIG"));
      }
    } else {
      // The first block ends inside the title line; the rest goes at the close.
      EXPECT_EQ(r.exit_code, 162);
      EXPECT_EQ(r.output, clean.output + Report(162, c.last ? "0004:0060" : "0004:0020"));
      std::size_t kept = c.last ? clean_result.size() - static_cast<std::size_t>(asked.load()) : 0;
      EXPECT_EQ(dir.Read("A.SIG"), clean_result.substr(0, kept));
    }
  }
}

// ---- Closing a result -------------------------------------------------------------

// A close of the result that reports a lost write stops the run there; an
// interrupted close is done; the close of a source is not checked.
TEST(CloseResult, LostWriteAtTheCloseStopsTheRun) {
  struct {
    const char* file;  // the name whose close fails
    int host_errno;
    int error;  // 0: the run ends normally
  } cases[] = {
      {"A.SIG", EIO, 160},   {"A.SIG", ENOSPC, 101}, {"A.SIG", EDQUOT, 101},
      {"A.SIG", EINTR, 0},   {"A.SI1", EIO, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " errno " + std::to_string(c.host_errno));
    TempDir clean, dir;
    clean.Write("A.SI1", Source("Title", 3));
    dir.Write("A.SI1", Source("Title", 3));
    dir.Write("B.SI1", Source("Other", 3));
    ASSERT_EQ(RunDurvek(clean, {"8"}).exit_code, 0);
    std::string failing = dir / c.file;
    Supervised run({__NR_close}, [&](const SupervisedCall& call) {
      if (call.fd_target == failing) return Answer{Answer::Kind::Error, c.host_errno};
      return Answer{};
    });
    RunResult r = run.Run(dir, {"8"});
    SKIP_WITHOUT_LISTENER(r);
    EXPECT_EQ(r.exit_code, c.error);
    EXPECT_EQ(dir.Read("A.SIG"), clean.Read("A.SIG"));
    if (c.error != 0) {
      // The search order decides whether B came first; A's stop is last.
      EXPECT_TRUE(EndsWith(r.output, "Processing Title\r\n" + Report(c.error, "0004:0060")))
          << r.output;
    } else {
      EXPECT_TRUE(dir.Exists("B.SIG"));
    }
  }
}

// ---- Creating a result -------------------------------------------------------------

// The examination or the emptying of a result just opened fails: a file this
// run created is removed again, an existing one keeps its content.
TEST(CreateResult, FailedExaminationLeavesNoFileBehind) {
  struct {
    const char* what;
    int call;
    bool existing;
    int error;
    const char* left;  // nullptr: no file left
  } cases[] = {
      {"examination of a new file", __NR_newfstatat, false, 162, nullptr},
      {"examination of an existing file", __NR_newfstatat, true, 162, kOld},
      {"emptying of an existing file", __NR_ftruncate, true, 160, kOld},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    dir.Write("A.SI1", Source("Title", 3));
    if (c.existing) dir.Write("A.SIG", kOld);
    std::string result = dir / "A.SIG";
    Supervised run({c.call}, [&](const SupervisedCall& call) {
      if (call.path.empty() && call.fd_target == result) return Answer{Answer::Kind::Error, EIO};
      return Answer{};
    });
    RunResult r = run.Run(dir, {"8"});
    SKIP_WITHOUT_LISTENER(r);
    EXPECT_EQ(r.exit_code, c.error);
    EXPECT_EQ(r.output, "Processing Title\r\n" + Report(c.error, "0004:0010"));
    if (c.left == nullptr) {
      EXPECT_FALSE(dir.Exists("A.SIG"));
    } else {
      EXPECT_EQ(dir.Read("A.SIG"), c.left);
    }
  }
}

// A file this run has just created has nothing to empty: no ftruncate is
// made for it, so even one that would fail leaves the run as it was; an
// existing result is emptied as before.
TEST(CreateResult, NewFileIsNotEmptied) {
  TempDir clean, dir;
  clean.Write("A.SI1", Source("Title", 3));
  dir.Write("A.SI1", Source("Title", 3));
  RunResult full = RunDurvek(clean, {"8"});
  ASSERT_EQ(full.exit_code, 0);
  std::atomic<int> truncations{0};
  Supervised run({__NR_ftruncate}, [&](const SupervisedCall&) {
    ++truncations;
    return Answer{Answer::Kind::Error, EIO};
  });
  RunResult r = run.Run(dir, {"8"});
  SKIP_WITHOUT_LISTENER(r);
  EXPECT_EQ(truncations, 0);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.output, full.output);
  EXPECT_EQ(dir.Read("A.SIG"), clean.Read("A.SIG"));
}

// ---- Interrupted calls ----------------------------------------------------------------

// The first call of each kind the run makes on its files and its console is
// interrupted once (EINTR): it is made again, and the run is the same as an
// undisturbed one, byte for byte.
TEST(InterruptedCalls, EachIsMadeAgain) {
  struct {
    const char* what;
    int call;
    std::string target;  // a name or descriptor target, "1" for standard output
    bool existing = false;  // an old result there, so that it is emptied
  } cases[] = {
      {"open of the directory", __NR_openat, "."},
      {"reading the directory", __NR_getdents64, ""},
      {"open of a source", __NR_openat, "A.SI1"},
      {"examination of a source", __NR_newfstatat, "@A.SI1"},
      {"read of a source", __NR_read, "@A.SI1"},
      {"look at the result name", __NR_newfstatat, "A.SIG"},
      {"create of the result", __NR_openat, "A.SIG"},
      {"emptying of the result", __NR_ftruncate, "@A.SIG", true},
      {"write of the result", __NR_write, "@A.SIG"},
      {"console write", __NR_write, "1"},
      {"examination of standard output", __NR_newfstatat, "1"},
  };
  for (Stdout to : {Stdout::Pipe, Stdout::File}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (to == Stdout::Pipe ? " (pipe)" : " (file)"));
      TempDir clean, dir;
      clean.Write("A.SI1", Source("Title", 12));
      dir.Write("A.SI1", Source("Title", 12));
      if (c.existing) {
        clean.Write("A.SIG", kOld);
        dir.Write("A.SIG", kOld);
      }
      RunOptions opt;
      opt.stdout_to = to;
      RunResult full = RunDurvek(clean, {"8"}, opt);
      ASSERT_EQ(full.exit_code, 0);
      std::atomic<bool> done{false};
      std::string at_fd = c.target[0] == '@' ? dir / c.target.substr(1) : "";
      Supervised run({c.call}, [&](const SupervisedCall& call) {
        bool hit = false;
        if (c.target == "1") {
          hit = call.args[0] == 1 && (call.nr != __NR_newfstatat || call.path.empty());
        } else if (!at_fd.empty()) {
          hit = call.fd_target == at_fd;
        } else if (c.call == __NR_getdents64) {
          hit = true;
        } else {
          hit = call.path == c.target;
        }
        if (hit && !done.exchange(true)) return Answer{Answer::Kind::Error, EINTR};
        return Answer{};
      });
      RunResult r = run.Run(dir, {"8"}, opt);
      SKIP_WITHOUT_LISTENER(r);
      EXPECT_TRUE(done);
      EXPECT_EQ(r.exit_code, 0) << r.output;
      EXPECT_EQ(r.output, full.output);
      EXPECT_EQ(dir.Read("A.SIG"), clean.Read("A.SIG"));
    }
  }
}

// ---- The incomplete result behind a link ------------------------------------------------

// A record rescaling fails after blocks of the result were written. Where the
// result name is a link written through, or the file has a second name, the
// file is emptied before the name goes: no partial content anywhere.
TEST(IncompleteResult, EmptiedThroughItsDescriptorThenRemoved) {
  std::string pivots;
  for (int k = 0; k < 80; ++k) pivots += RecordLine(-32768, -24576, -16384, k);
  const std::string source = "Title\r\nHD 16384\r\n" + pivots + RecordLine(0, -24576, -16384, 1) + " 0\r\n";
  for (bool symbolic : {true, false}) {
    SCOPED_TRACE(symbolic ? "a symbolic link" : "a second hard link");
    TempDir dir;
    dir.Write("A.SI1", source);
    dir.Write("T.OUT", kOld);
    if (symbolic) {
      ASSERT_EQ(symlink("T.OUT", (dir / "A.SIG").c_str()), 0);
    } else {
      ASSERT_EQ(link((dir / "T.OUT").c_str(), (dir / "A.SIG").c_str()), 0);
    }
    RunResult r = RunDurvek(dir, {"2e-38"});
    EXPECT_EQ(r.exit_code, 205);
    EXPECT_EQ(r.output, "Processing Title\r\n" + Report(205, "0003:0060"));
    struct stat st;
    EXPECT_NE(lstat((dir / "A.SIG").c_str(), &st), 0);
    EXPECT_TRUE(dir.Exists("T.OUT"));
    EXPECT_EQ(dir.Read("T.OUT"), "");
  }
}

}  // namespace
}  // namespace durvek::testing
