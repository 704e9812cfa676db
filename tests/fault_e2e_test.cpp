// The machine failing under the tool: each test makes a real fault (a file
// size limit, a full device, a broken pipe, no free file handle, entries that
// are not regular files, a read-only mount, a failing read or write, Ctrl-C)
// and runs the built durvek as a process against it. The machinery that
// makes the faults is in support/faults.h.
//
// Index: the fault, the test that makes it (below it), the failure report.
//
// fault                                          report
//   test
// ----------------------------------------------------------------------------
// file size limit (RLIMIT_FSIZE): a full disk    101 at 0004:0020 to 0004:0060
//   DiskFull.PartialResultHoldsWhatTheSystemStored
// standard output on /dev/full                   101, swallowed with the line
//   ConsoleFails.DevFullStopsAtTheFirstLine
// console lines fail, the report not (seccomp)   101 at 0001:0010, 0001:0020,
//                                                0001:0050, 0002:0030
//   ConsoleFails.ReportNamesTheLineThatFailed
// standard output a pipe without a reader        160, lost with the pipe
//   ConsoleFails.PipeWithoutReaderIsAWriteFault
// no standard output (descriptor 1 closed);      162 and 160 at the first
//   a pipe whose reader went before the start     line, lost with the output
//   ConsoleFails.NoStandardOutputOrNoReaderStopsAtTheFirstLine
// a directory named like a result, standard      005 at 0004:0010
//   output to a file
//   ConsoleFails.RegularFileHoldsEveryLineThenTheReport
// no free handle at the source's open            004 at 0002:0010
//   (fanotify gate, prlimit)
//   NoFreeHandle.AtTheOpenOfASourceFile
// no free handle at the result's create          004 at 0004:0010
//   NoFreeHandle.AtTheCreateOfAResultFile
// FIFO, device, socket or device link as the     005 at 0002:0010;
//   source; a dangling link, a link loop         002, 003 at 0002:0010
//   EntryKinds.NotARegularFileFailsAndNeverHangs
// directory, FIFO, device, socket or link as     005 at 0004:0010
//   the result
//   EntryKinds.NotARegularFileFailsAndNeverHangs
// the result a running program (ETXTBSY)         005 at 0004:0010
//   EntryKinds.ResultThatIsARunningProgram
// links to regular files                         none: followed
//   EntryKinds.LinksToRegularFilesAreFollowed
// the first read fails (/proc/self/mem)          161 at 0002:0020
//   ReadFails.AtTheTitleThroughProcSelfMem
// a later read fails (seccomp listener)          161 at 0002:0040, 0002:0060
//   ReadFails.AtTheHeaderAndAtADataLine
// every write fails (/proc/self/mem)             160 at 0004:0060, 0004:0040
//   WriteFails.WriteFaultAtTheFirstRequest
// read-only mount (mount namespace)              150 at 0004:0010
//   WriteFails.ReadOnlyMountAtTheCreate
// a clock so small that a division overflows     205 at 0003:0060, 0003:0090,
//   or leaves 32 bits                            0003:00C0; 207 at 0003:0070,
//                                                0003:00A0, 0003:00D0
//   NumberLimits.RecordColumnsOverflowOrFailToTruncate
// SIGINT in the middle of a run                  exit 255, no report
//   Interrupt.MidRunLeavesWholeBlocksAndEveryLine
// ratios no run can form, in process             205 at 0003:0010, 0003:0030;
//                                                207 at 0003:0040
//   UnreachableSites.HeaderStepsFailAtTheirOwnPlaces

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "format/rescale.h"
#include "numeric/real6.h"
#include "status/status.h"
#include "support/e2e.h"
#include "support/faults.h"
#include "support/harness.h"

namespace durvek::testing {
namespace {

// ---- Fixtures -------------------------------------------------------------

using Files = std::vector<std::pair<std::string, std::string>>;  // name, bytes

// A source file: the title, a header, 'records' data lines of varied values
// inside the rescaling's domains, and the end marker.
std::string Source(const std::string& title, int records, int seed = 0,
                   const std::string& header = "HD 16484") {
  std::string s = title + "\r\n" + header + "\r\n";
  for (int k = 0; k < records; ++k) {
    int v = k * 7919 + seed * 31;
    s += RecordLine(v % 65536 - 32768, v % 40960 - 32768, v % 49152 - 32768, v % 10000);
  }
  return s + " 0\r\n";
}

void Place(const TempDir& dir, const Files& files) {
  for (const auto& [name, bytes] : files) dir.Write(name, bytes);
}

// The results of an undisturbed run of the same files, by result name.
std::map<std::string, std::string> FullResults(const Files& files, const std::string& clock) {
  TempDir clean;
  Place(clean, files);
  RunResult r = RunDurvek(clean, {clock});
  EXPECT_EQ(r.exit_code, 0) << r.output;
  std::map<std::string, std::string> out;
  for (const auto& [name, bytes] : files) out[ResultName(name)] = clean.Read(ResultName(name));
  return out;
}

// The lines of a console text; each must end with CR LF.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find("\r\n", at);
    if (end == std::string::npos) {
      ADD_FAILURE() << "console text without its line end: " << text.substr(at);
      break;
    }
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

std::string TitleOf(const Files& files, const std::string& name) {
  for (const auto& [n, bytes] : files)
    if (n == name) return bytes.substr(0, bytes.find("\r\n"));
  return {};
}

// The names of the files in the order the run took them, from its
// "Processing " lines; titles are unique within a fixture.
std::vector<std::string> TakenOrder(const std::vector<std::string>& lines, const Files& files) {
  std::vector<std::string> order;
  for (const std::string& line : lines) {
    if (line.rfind("Processing ", 0) != 0) continue;
    for (const auto& [name, bytes] : files)
      if (TitleOf(files, name) == line.substr(11)) order.push_back(name);
  }
  return order;
}

// A run that hangs is ended by SIGALRM and shows as a signal, not a hang.
void AlarmIn(unsigned seconds) { alarm(seconds); }

// ---- Disk full: a file size limit -----------------------------------------

// With RLIMIT_FSIZE the system stores a request up to the limit and refuses
// the rest (a short write), and refuses a request that starts at the limit
// (EFBIG). Either is a full disk.
struct LimitCase {
  const char* what;
  int title_length;
  int records;
  rlim_t limit;
  const char* site;  // the line during which the buffer was handed over
};

constexpr LimitCase kLimitCases[] = {
    {"first block, filled by a 255-character title", 255, 0, 100, "0004:0020"},
    {"first block, filled by the header line", 124, 0, 64, "0004:0030"},
    {"inside a block filled by a record line", 10, 200, 1000, "0004:0040"},
    {"on a block boundary, at a record line", 10, 200, 1024, "0004:0040"},
    {"block filled by the closing line", 112, 0, 100, "0004:0050"},
    {"the rest handed over at the close", 30, 0, 20, "0004:0060"},
    {"the rest at the close, on a block boundary", 10, 6, 128, "0004:0060"},
};

TEST(DiskFull, PartialResultHoldsWhatTheSystemStored) {
  for (const LimitCase& c : kLimitCases) {
    SCOPED_TRACE(c.what);
    // Small files whose results stay below every limit, around the one that
    // meets it; each already has an old result.
    Files files = {{"E1.SI1", Source("", 0, 0, "")},
                   {"BIG.SI1", Source(std::string(static_cast<std::size_t>(c.title_length), 'T'),
                                      c.records, 3)},
                   {"E2.SI1", Source("2", 0, 0, "")},
                   {"E3.SI1", Source("3", 0, 0, "")}};
    std::map<std::string, std::string> full = FullResults(files, "8");
    const std::string& big = full["BIG.SIG"];
    ASSERT_LT(c.limit, big.size());
    for (const char* small : {"E1.SIG", "E2.SIG", "E3.SIG"}) ASSERT_LT(full[small].size(), 20u);

    TempDir dir;
    Place(dir, files);
    const std::string old = "an old result\r\n";
    for (const auto& [name, bytes] : files) dir.Write(ResultName(name), old);
    RunOptions opt;
    opt.in_child = [&] {
      signal(SIGXFSZ, SIG_DFL);  // the tool ignores it itself
      struct rlimit rl{c.limit, c.limit};
      setrlimit(RLIMIT_FSIZE, &rl);
    };
    RunResult r = RunDurvek(dir, {"8"}, opt);

    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exit_code, 101);
    std::vector<std::string> lines = Lines(r.output);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back() + "\r\n", Report(101, c.site));
    std::vector<std::string> order = TakenOrder(lines, files);
    ASSERT_FALSE(order.empty());
    EXPECT_EQ(order.back(), "BIG.SI1");
    // Whole blocks before the failed request, and the part of it stored.
    EXPECT_EQ(Hex(dir.Read("BIG.SIG")), Hex(big.substr(0, c.limit)));
    for (const auto& [name, bytes] : files) {
      if (name == "BIG.SI1") continue;
      bool taken = std::find(order.begin(), order.end(), name) != order.end();
      EXPECT_EQ(dir.Read(ResultName(name)), taken ? full[ResultName(name)] : old) << name;
    }
  }
}

// ---- Standard output that fails -----------------------------------------

struct ConsoleCase {
  const char* what;
  std::vector<std::string> args;
  bool with_source;
  const char* site;
};

const ConsoleCase kConsoleCases[] = {
    {"usage line", {}, true, "0001:0010"},
    {"warning line", {"36"}, true, "0001:0020"},
    {"no-files line", {"8"}, false, "0001:0050"},
    {"processing line", {"8"}, true, "0002:0030"},
    {"help text", {"--help"}, true, "0001:0060"},
    {"version line", {"--version"}, true, "0001:0070"},
};

// Standard output on /dev/full, a character device: each line is written
// out at once, the write fails with ENOSPC, and the run ends there.
TEST(ConsoleFails, DevFullStopsAtTheFirstLine) {
  for (const ConsoleCase& c : kConsoleCases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string source = Source("Title", 2);
    if (c.with_source) dir.Write("A.SI1", source);
    RunOptions opt;
    opt.in_child = [] {
      int fd = open("/dev/full", O_WRONLY);
      dup2(fd, 1);
      close(fd);
    };
    RunResult r = RunDurvek(dir, c.args, opt);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exit_code, 101);
    EXPECT_FALSE(dir.Exists("A.SIG"));  // the failed line comes before any create
    if (c.with_source) {
      EXPECT_EQ(dir.Read("A.SI1"), source);
    }
  }
}

TEST(ConsoleFails, ReportNamesTheLineThatFailed) {
  for (const ConsoleCase& c : kConsoleCases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    if (c.with_source) dir.Write("A.SI1", Source("Title", 2));
    RunOptions opt;  // a pipe: a device, each line written at once
    opt.in_child = [] {
      if (!FailConsoleLineWrites(ENOSPC)) _exit(123);
    };
    RunResult r = RunDurvek(dir, c.args, opt);
    if (r.exit_code == 123) GTEST_SKIP() << "no seccomp filter on this host";
    EXPECT_EQ(r.exit_code, 101);
    EXPECT_EQ(r.output, Report(101, c.site));
    EXPECT_FALSE(dir.Exists("A.SIG"));
  }
}

// No standard output at all (descriptor 1 closed), or a pipe whose reader
// went before the tool started: the first line fails, as a write to a closed
// descriptor (162) or as a write fault (160); the report goes nowhere, and
// no file is created or changed. The Windows build (under Wine) gives the
// same for a standard output closed by its POSIX parent.
TEST(ConsoleFails, NoStandardOutputOrNoReaderStopsAtTheFirstLine) {
  struct Output {
    Stdout to;
    const char* what;
    int error;
  };
  for (const Output& o : {Output{Stdout::Closed, "closed", 162},
                          Output{Stdout::ReaderGone, "reader gone", 160}}) {
    for (const ConsoleCase& c : kConsoleCases) {
      SCOPED_TRACE(std::string(o.what) + ", " + c.what);
      TempDir dir;
      const std::string source = Source("Title", 2);
      if (c.with_source) dir.Write("A.SI1", source);
      RunOptions opt;
      opt.stdout_to = o.to;
      RunResult r = RunDurvek(dir, c.args, opt);
      EXPECT_EQ(r.signal, 0);
      EXPECT_EQ(r.exit_code, o.error);
      EXPECT_FALSE(dir.Exists("A.SIG"));
      if (c.with_source) {
        EXPECT_EQ(dir.Read("A.SI1"), source);
      }
    }
  }
}

// A pipe whose reader has gone: the write fails with EPIPE (160), and the
// tool is not killed by SIGPIPE although it starts with the default action.
TEST(ConsoleFails, PipeWithoutReaderIsAWriteFault) {
  TempDir dir;
  dir.Write("A.SI1", Source("Title", 2));
  dir.Write("B.SI1", Source("Other", 2));
  RunOptions opt;
  opt.in_child = [] {
    signal(SIGPIPE, SIG_DFL);
    int p[2];
    if (pipe(p) != 0) _exit(124);
    close(p[0]);
    dup2(p[1], 1);
    close(p[1]);
  };
  RunResult r = RunDurvek(dir, {"8"}, opt);
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.exit_code, 160);
  EXPECT_FALSE(dir.Exists("A.SIG"));
  EXPECT_FALSE(dir.Exists("B.SIG"));
}

// Standard output to a regular file: the text goes over in 128-byte blocks
// and the rest at the end, and the failure report stands after all of it.
TEST(ConsoleFails, RegularFileHoldsEveryLineThenTheReport) {
  Files files;
  for (const char* name : {"A.SI1", "B.SI1", "C.SI1", "D.SI1"})
    files.push_back({name, Source(std::string(90, name[0]), 3)});
  files.push_back({"Z.SI1", Source(std::string(90, 'Z'), 3)});
  std::map<std::string, std::string> full = FullResults(files, "8");

  TempDir dir;
  Place(dir, files);
  ASSERT_EQ(mkdir((dir / "Z.SIG").c_str(), 0755), 0);  // Z's create fails with 5
  RunOptions opt;
  opt.stdout_to = Stdout::File;
  RunResult r = RunDurvek(dir, {"8"}, opt);

  EXPECT_EQ(r.exit_code, 5);
  std::vector<std::string> lines = Lines(r.output);
  ASSERT_GE(lines.size(), 2u);
  std::vector<std::string> order = TakenOrder(lines, files);
  ASSERT_EQ(order.size() + 1, lines.size()) << r.output;
  EXPECT_EQ(order.back(), "Z.SI1");
  std::string expected;
  for (const std::string& name : order) expected += "Processing " + TitleOf(files, name) + "\r\n";
  expected += Report(5, "0004:0010");
  EXPECT_EQ(r.output, expected);
  for (const auto& [name, bytes] : files) {
    if (name == "Z.SI1") continue;
    bool taken = std::find(order.begin(), order.end(), name) != order.end();
    if (taken) {
      EXPECT_EQ(dir.Read(ResultName(name)), full[ResultName(name)]) << name;
    } else {
      EXPECT_FALSE(dir.Exists(ResultName(name))) << name;
    }
  }
  EXPECT_EQ(Kind(dir / "Z.SIG"), static_cast<mode_t>(S_IFDIR));
}

// ---- No free file handle ---------------------------------------------------

// The directory search has its handle when the limit drops; the open of the
// source file is the first to need another.
TEST(NoFreeHandle, AtTheOpenOfASourceFile) {
  TempDir dir;
  const std::string source = Source("Title", 3);
  dir.Write("A.SI1", source);
  NoLeakCheckInChild no_leak_check;
  OpenGate gate(dir.path(), true, NoFurtherHandles);
  if (!gate.ready()) GTEST_SKIP() << "no fanotify permission events on this host";
  RunResult r = RunDurvek(dir, {"8"});
  EXPECT_TRUE(gate.fired());
  EXPECT_EQ(r.exit_code, 4);
  EXPECT_EQ(r.output, Report(4, "0002:0010"));
  EXPECT_FALSE(dir.Exists("A.SIG"));
  EXPECT_EQ(dir.Read("A.SI1"), source);
}

// The source file has its handle when the limit drops; it is read and
// closed, and the create of the result is the first to need another.
TEST(NoFreeHandle, AtTheCreateOfAResultFile) {
  TempDir dir;
  dir.Write("A.SI1", Source("Title", 3));
  dir.Write("A.SIG", "an old result\r\n");
  NoLeakCheckInChild no_leak_check;
  OpenGate gate(dir / "A.SI1", false, NoFurtherHandles);
  if (!gate.ready()) GTEST_SKIP() << "no fanotify permission events on this host";
  RunResult r = RunDurvek(dir, {"8"});
  EXPECT_TRUE(gate.fired());
  EXPECT_EQ(r.exit_code, 4);
  EXPECT_EQ(r.output, "Processing Title\r\n" + Report(4, "0004:0010"));
  EXPECT_EQ(dir.Read("A.SIG"), "an old result\r\n");  // not emptied
}

// ---- Entries that are not regular files ---------------------------------------

struct EntryCase {
  const char* what;
  std::function<bool(const TempDir&)> make;  // false: the host cannot make it
  int error;
  const char* report;
  bool processing_line;  // the source was read before the failure
  std::function<void(const TempDir&)> check;
};

const std::string kOld = "an old result\r\n";

const std::vector<EntryCase>& EntryCases() {
  static const std::vector<EntryCase> cases = {
      {"FIFO named like the source", [](const TempDir& d) { return mkfifo((d / "A.SI1").c_str(), 0644) == 0; },
       5, "0002:0010", false, nullptr},
      {"device node named like the source",
       [](const TempDir& d) { return mknod((d / "A.SI1").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0; }, 5,
       "0002:0010", false, nullptr},
      {"link to /dev/zero named like the source",
       [](const TempDir& d) { return symlink("/dev/zero", (d / "A.SI1").c_str()) == 0; }, 5, "0002:0010", false,
       nullptr},
      {"socket named like the source", [](const TempDir& d) { return MakeSocket(d / "A.SI1"); },
       5, "0002:0010", false, nullptr},
      {"dangling link named like the source",
       [](const TempDir& d) { return symlink("gone", (d / "A.SI1").c_str()) == 0; }, 2, "0002:0010", false,
       nullptr},
      {"link loop named like the source",
       [](const TempDir& d) { return symlink("A.SI1", (d / "A.SI1").c_str()) == 0; }, 3, "0002:0010", false,
       nullptr},
      {"directory named like the result",
       [](const TempDir& d) { return mkdir((d / "A.SIG").c_str(), 0755) == 0; }, 5, "0004:0010", true,
       [](const TempDir& d) { EXPECT_EQ(Kind(d / "A.SIG"), static_cast<mode_t>(S_IFDIR)); }},
      {"FIFO named like the result", [](const TempDir& d) { return mkfifo((d / "A.SIG").c_str(), 0644) == 0; },
       5, "0004:0010", true,
       [](const TempDir& d) { EXPECT_EQ(Kind(d / "A.SIG"), static_cast<mode_t>(S_IFIFO)); }},
      {"device node named like the result",
       [](const TempDir& d) { return mknod((d / "A.SIG").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0; }, 5,
       "0004:0010", true,
       [](const TempDir& d) { EXPECT_EQ(Kind(d / "A.SIG"), static_cast<mode_t>(S_IFCHR)); }},
      {"link to /dev/null named like the result",
       [](const TempDir& d) { return symlink("/dev/null", (d / "A.SIG").c_str()) == 0; }, 5, "0004:0010", true,
       [](const TempDir& d) { EXPECT_EQ(Link(d / "A.SIG"), "/dev/null"); }},
      {"socket named like the result", [](const TempDir& d) { return MakeSocket(d / "A.SIG"); }, 5,
       "0004:0010", true,
       [](const TempDir& d) { EXPECT_EQ(Kind(d / "A.SIG"), static_cast<mode_t>(S_IFSOCK)); }},
      {"dangling link named like the result",
       [](const TempDir& d) { return symlink("target.txt", (d / "A.SIG").c_str()) == 0; }, 5, "0004:0010",
       true,
       [](const TempDir& d) {
         EXPECT_FALSE(d.Exists("target.txt"));  // nothing created where it points
         EXPECT_EQ(Link(d / "A.SIG"), "target.txt");
       }},
  };
  return cases;
}

TEST(EntryKinds, NotARegularFileFailsAndNeverHangs) {
  for (const EntryCase& c : EntryCases()) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string source = Source("Title", 2);
    // The entry under test takes A's name; B is a plain file that may come
    // before or after it.
    if (!c.make(dir)) {
      std::printf("[  SKIPPED ] %s: the host cannot make it (%s)\n", c.what, std::strerror(errno));
      continue;
    }
    if (!dir.Exists("A.SI1")) dir.Write("A.SI1", source);
    RunOptions opt;
    opt.in_child = [] { AlarmIn(20); };
    RunResult r = RunDurvek(dir, {"8"}, opt);
    EXPECT_EQ(r.signal, 0) << "the run hung or was killed";
    EXPECT_EQ(r.exit_code, c.error);
    EXPECT_EQ(r.output, (c.processing_line ? "Processing Title\r\n" : "") + Report(c.error, c.report));
    if (c.check) c.check(dir);
  }
}

// The result named like a running program: the system refuses to open it
// for writing (ETXTBSY), and the program file is left as it was.
TEST(EntryKinds, ResultThatIsARunningProgram) {
  TempDir dir;
  dir.Write("A.SI1", Source("Title", 2));
  std::filesystem::copy_file("/bin/sleep", dir / "A.SIG");
  chmod((dir / "A.SIG").c_str(), 0755);
  std::string program = dir.Read("A.SIG");
  pid_t pid = fork();
  if (pid == 0) {
    execl((dir / "A.SIG").c_str(), "sleep", "30", static_cast<char*>(nullptr));
    _exit(127);
  }
  // Wait until the copy runs as the sleeping program.
  for (int i = 0; i < 500 && Link("/proc/" + std::to_string(pid) + "/exe") != dir / "A.SIG"; ++i)
    usleep(10000);
  RunResult r = RunDurvek(dir, {"8"});
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  EXPECT_EQ(r.exit_code, 5);
  EXPECT_EQ(r.output, "Processing Title\r\n" + Report(5, "0004:0010"));
  EXPECT_EQ(dir.Read("A.SIG"), program);
}

// Symbolic links to regular files are followed: the source is read through
// its link, and the result is written through its link, which stays a link.
TEST(EntryKinds, LinksToRegularFilesAreFollowed) {
  Files files = {{"A.SI1", Source("Linked", 40)}};
  std::map<std::string, std::string> full = FullResults(files, "8");
  TempDir elsewhere;
  elsewhere.Write("real.src", files[0].second);
  elsewhere.Write("real.out", std::string(5000, 'x'));  // longer than the result
  TempDir dir;
  ASSERT_EQ(symlink((elsewhere / "real.src").c_str(), (dir / "A.SI1").c_str()), 0);
  ASSERT_EQ(symlink((elsewhere / "real.out").c_str(), (dir / "A.SIG").c_str()), 0);
  RunResult r = RunDurvek(dir, {"8"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.output, "Processing Linked\r\n");
  EXPECT_EQ(Link(dir / "A.SIG"), elsewhere / "real.out");
  EXPECT_EQ(elsewhere.Read("real.out"), full["A.SIG"]);
  EXPECT_EQ(elsewhere.Read("real.src"), files[0].second);
}

// ---- Reads that fail ------------------------------------------------------------

// /proc/self/mem is a regular file; its offset 0 is an address that the
// reading process never maps, so the first read fails with EIO.
TEST(ReadFails, AtTheTitleThroughProcSelfMem) {
  TempDir dir;
  ASSERT_EQ(symlink("/proc/self/mem", (dir / "A.SI1").c_str()), 0);
  dir.Write("B.SIG", kOld);
  dir.Write("B.SI1", Source("Other", 2));
  RunResult r = RunDurvek(dir, {"8"});
  EXPECT_EQ(r.exit_code, 161);
  std::vector<std::string> lines = Lines(r.output);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back() + "\r\n", Report(161, "0002:0020"));
  EXPECT_FALSE(dir.Exists("A.SIG"));
  if (lines.size() == 1) {
    EXPECT_EQ(dir.Read("B.SIG"), kOld);  // A came first: B never touched
  }
}

TEST(ReadFails, AtTheHeaderAndAtADataLine) {
  struct {
    const char* what;
    std::string text;  // longer than one 128-byte block
    const char* site;
  } cases[] = {
      {"header line", "Title\r\nHD 16484" + std::string(200, 'x') + "\r\n 0\r\n", "0002:0040"},
      {"data line", "Title\r\nHD 16484\r\n" + RecordLine(1, 2, 3, 4) + RecordLine(5, 6, 7, 8) +
                        RecordLine(9, 10, 11, 12) + RecordLine(13, 14, 15, 16) + RecordLine(1, 1, 1, 1) +
                        RecordLine(2, 2, 2, 2) + " 0\r\n",
       "0002:0060"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    dir.Write("A.SI1", c.text);
    FailNthRead fault(dir / "A.SI1", 2);
    ASSERT_TRUE(fault.ok());
    RunOptions opt;
    opt.in_child = [&fault] { fault.InChild(); };
    fault.Serve();
    RunResult r = RunDurvek(dir, {"8"}, opt);
    if (r.exit_code == 123) GTEST_SKIP() << "no seccomp listener on this host";
    EXPECT_TRUE(fault.injected());
    EXPECT_EQ(r.exit_code, 161);
    EXPECT_EQ(r.output, "Processing Title\r\n" + Report(161, c.site));
    EXPECT_FALSE(dir.Exists("A.SIG"));
  }
}

// ---- Writes and creates that fail -------------------------------------------------

// A result named like a link to /proc/self/mem: a regular file with a write
// bit, so it is created, but every write to it fails with EIO (160).
TEST(WriteFails, WriteFaultAtTheFirstRequest) {
  struct {
    const char* what;
    int records;
    const char* site;
  } cases[] = {
      {"the rest at the close", 2, "0004:0060"},
      {"a full block during a record line", 50, "0004:0040"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    dir.Write("A.SI1", Source("Title", c.records));
    ASSERT_EQ(symlink("/proc/self/mem", (dir / "A.SIG").c_str()), 0);
    RunResult r = RunDurvek(dir, {"8"});
    EXPECT_EQ(r.exit_code, 160);
    EXPECT_EQ(r.output, "Processing Title\r\n" + Report(160, c.site));
  }
}

// The directory mounted read-only (in a mount namespace of the run's own):
// the create fails with EROFS, a write-protected disk.
TEST(WriteFails, ReadOnlyMountAtTheCreate) {
  TempDir dir;
  const std::string source = Source("Title", 2);
  dir.Write("A.SI1", source);
  RunOptions opt;
  std::string path = dir.path();
  opt.in_child = [&path] {
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount(path.c_str(), path.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
        mount(nullptr, path.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0 ||
        chdir(path.c_str()) != 0)
      _exit(123);
  };
  RunResult r = RunDurvek(dir, {"8"}, opt);
  if (r.exit_code == 123) GTEST_SKIP() << "no mount namespace for this test";
  EXPECT_EQ(r.exit_code, 150);
  EXPECT_EQ(r.output, "Processing Title\r\n" + Report(150, "0004:0010"));
  EXPECT_FALSE(dir.Exists("A.SIG"));
  EXPECT_EQ(dir.Read("A.SI1"), source);
}

// ---- The limits of the number type in a run ---------------------------------------

// A clock so small that its ratio is positive but tiny drives the division of
// a record column out of range (205) or its quotient past 32 bits (207). The
// incomplete result is removed; the file before it in the table is written.
TEST(NumberLimits, RecordColumnsOverflowOrFailToTruncate) {
  struct {
    const char* clock;
    std::string record;
    int error;
    const char* site;
  } cases[] = {
      {"2e-38", RecordLine(0, -24576, -16384, 1), 205, "0003:0060"},
      {"2e-38", RecordLine(-32768, 0, -16384, 1), 205, "0003:0090"},
      {"2e-38", RecordLine(-32768, -24576, 0, 1), 205, "0003:00C0"},
      {"1e-6", RecordLine(0, -24576, -16384, 1), 207, "0003:0070"},
      {"1e-6", RecordLine(-32768, 0, -16384, 1), 207, "0003:00A0"},
      {"1e-6", RecordLine(-32768, -24576, 0, 1), 207, "0003:00D0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.clock) + " " + std::to_string(c.error) + " at " + c.site);
    TempDir dir;
    // The pivots themselves rescale to themselves at any clock; 80 of them
    // fill blocks of the result before the failing record.
    std::string pivots;
    for (int k = 0; k < 80; ++k) pivots += RecordLine(-32768, -24576, -16384, k);
    dir.Write("A.SI1", "Title\r\nHD 16384\r\n" + pivots + c.record + " 0\r\n");
    dir.Write("A.SIG", kOld);
    RunResult r = RunDurvek(dir, {c.clock});
    EXPECT_EQ(r.exit_code, c.error);
    EXPECT_EQ(r.output, "Processing Title\r\n" + Report(c.error, c.site));
    EXPECT_FALSE(dir.Exists("A.SIG"));
  }
}


// ---- Ctrl-C ---------------------------------------------------------------------

// SIGINT in the middle of a long run: exit code 255 and no message, every
// console line written so far present, files before complete, the file in
// hand holding whole 128-byte blocks of its result, later files untouched.
TEST(Interrupt, MidRunLeavesWholeBlocksAndEveryLine) {
  Files files;
  for (int f = 0; f < 40; ++f) {
    char name[16], title[16];
    std::snprintf(name, sizeof name, "F%02d.SI1", f);
    std::snprintf(title, sizeof title, "T%02d", f);
    files.push_back({name, Source(title, 5000, f)});
  }
  std::map<std::string, std::string> full = FullResults(files, "8");

  for (Stdout to : {Stdout::File, Stdout::Pipe}) {
    SCOPED_TRACE(to == Stdout::File ? "standard output to a file" : "standard output to a pipe");
    TempDir dir;
    Place(dir, files);
    std::vector<std::string> results;
    for (const auto& [name, bytes] : files) results.push_back(dir / ResultName(name));
    RunOptions opt;
    opt.stdout_to = to;
    opt.in_child = [&results] {
      // A watcher sends Ctrl-C once the third result file exists.
      pid_t tool = getpid();
      if (fork() != 0) return;
      for (int fd = 0; fd < 3; ++fd) close(fd);
      for (int i = 0; i < 200000 && getppid() == tool; ++i) {
        int present = 0;
        struct stat st;
        for (const std::string& p : results) present += stat(p.c_str(), &st) == 0 ? 1 : 0;
        if (present >= 3) {
          kill(tool, SIGINT);
          break;
        }
        usleep(100);
      }
      _exit(0);
    };
    RunResult r = RunDurvek(dir, {"8"}, opt);

    EXPECT_EQ(r.signal, 0);
    ASSERT_EQ(r.exit_code, 255) << "the run was not interrupted";
    std::vector<std::string> lines = Lines(r.output);
    std::vector<std::string> order = TakenOrder(lines, files);
    EXPECT_EQ(order.size(), lines.size()) << "a line that is not a Processing line: " << r.output;
    ASSERT_GE(order.size(), 3u);
    for (const auto& [name, bytes] : files) {
      SCOPED_TRACE(name);
      auto at = std::find(order.begin(), order.end(), name);
      std::string result_name = ResultName(name);
      if (at == order.end()) {
        EXPECT_FALSE(dir.Exists(result_name));  // no result without its line
      } else if (at + 1 != order.end()) {
        EXPECT_EQ(dir.Read(result_name), full[result_name]);
      } else if (dir.Exists(result_name)) {
        std::string got = dir.Read(result_name);
        const std::string& want = full[result_name];
        if (got != want) {
          EXPECT_EQ(got.size() % 128, 0u);
          EXPECT_EQ(got, want.substr(0, got.size()));
        }
      }
    }
  }
}

// ---- Sites no run can reach ---------------------------------------------------------

// The header steps cannot fail in a run: the ratio is at most 35.8 / 4.77,
// so the gain stays below 17 and the product below 32768 * 17. With ratios
// no run can form, each check still stops the step at its own place.
TEST(UnreachableSites, HeaderStepsFailAtTheirOwnPlaces) {
  struct {
    const char* ratio;
    std::int16_t header;
    int error;
    Site site;
  } cases[] = {
      {"1.5e38", 16484, 205, {0x0003, 0x0010}}, // 2.364 * ratio overflows
      {"1e36", 32767, 205, {0x0003, 0x0030}},   // the moved value times the gain
      {"1e6", 32767, 207, {0x0003, 0x0040}},    // the product past 32 bits
      {"1e6", 16384, 0, {0, 0}},                // the pivot moves nowhere
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ratio);
    TextConversion ratio = TextToReal6(c.ratio, std::strlen(c.ratio));
    ASSERT_TRUE(ratio.accepted);
    std::int16_t value = c.header;
    Status st = RescaleHeader(PrepareClockRatio(ratio.value), value);
    EXPECT_EQ(st.error, c.error);
    EXPECT_EQ(st.site, c.site);
    if (c.error != 0) {
      EXPECT_EQ(value, c.header);  // left as it was
    }
  }
}

}  // namespace
}  // namespace durvek::testing
