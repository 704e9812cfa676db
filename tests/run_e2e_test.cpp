// The run end to end: the built durvek in a fresh directory, its console
// bytes, its exit code and the files it leaves.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "support/e2e.h"
#include "support/fixtures.h"
#include "support/harness.h"
#include "support/worked_examples.h"

namespace durvek::testing {
namespace {

// The road of one file; at 8 and at 4.77.
const std::string kRun01 = kRoadOfOneFile.source;
const std::string kRun01At8 = kRoadOfOneFile.result;

bool NameMatches(const std::string& n) {
  if (n.size() < 5) return false;
  std::string ext = n.substr(n.size() - 4);
  return ext[0] == '.' && (ext[1] == 'S' || ext[1] == 's') && (ext[2] == 'I' || ext[2] == 'i') &&
         ext[3] == '1';
}

// The source names of dir in the order the tool's host yields them.
std::vector<std::string> DirOrder(const TempDir& dir) {
  std::vector<std::string> names;
  for (const std::string& name : StreamOrder(dir)) {
    if (NameMatches(name)) names.push_back(name);
  }
  return names;
}

// ---------------------------------------------------- arguments and clock

TEST(Arguments, NoArgumentGivesTheUsageLineAndTouchesNothing) {
  const std::vector<std::string> cases[] = {
      {}, {""}, {" "}, {"\t"}, {" \t  \t"}, {"", ""}, {"\t", " ", ""}, {"\x01\x1f"},
  };
  for (const auto& args : cases) {
    TempDir dir;
    dir.Write("RUN01.SI1", kRun01);
    RunResult r = RunDurvek(dir, args);
    EXPECT_EQ(r.exit_code, 0) << ArgsText(args);
    EXPECT_EQ(r.output, kUsage) << ArgsText(args);
    EXPECT_EQ(dir.Read("RUN01.SI1"), kRun01);
    EXPECT_FALSE(dir.Exists("RUN01.SIG")) << ArgsText(args);
  }
}

TEST(Arguments, OnlyTheFirstArgumentCounts) {
  const std::vector<std::string> cases[] = {
      {"8"},       {"8 x"},     {"8", "x"},   {"8", "36MHz"}, {"8\t36"},
      {"\t8\t"},   {"", "8"},   {" ", "8", "9"}, {" 8 ", "0"},
  };
  for (const auto& args : cases) {
    TempDir dir;
    dir.Write("RUN01.SI1", kRun01);
    RunResult r = RunDurvek(dir, args);
    EXPECT_EQ(r.exit_code, 0) << ArgsText(args);
    EXPECT_EQ(r.output, Processing("Sample")) << ArgsText(args);
    EXPECT_EQ(dir.Read("RUN01.SIG"), kRun01At8) << ArgsText(args);
  }
}

// The first argument is cut to 255 characters before it is converted.
TEST(Arguments, TheFirstArgumentIsCutTo255Characters) {
  struct Case {
    std::string arg;
    std::string result;
  };
  const std::string at_4_7 = [] {
    TempDir dir;
    dir.Write("RUN01.SI1", kRun01);
    EXPECT_EQ(RunDurvek(dir, {"4.7"}).exit_code, 0);
    return dir.Read("RUN01.SIG");
  }();
  ASSERT_NE(at_4_7, kRun01At477);
  const Case cases[] = {
      {std::string(251, '0') + "4.77", kRun01At477},  // 255 characters: whole
      {std::string(252, '0') + "4.77", at_4_7},       // 256: the last 7 is cut off
      {std::string(300, '0') + "4.77", ""},           // only zeros are left: 0
  };
  for (const Case& c : cases) {
    TempDir dir;
    dir.Write("RUN01.SI1", kRun01);
    RunResult r = RunDurvek(dir, {c.arg, "x"});
    if (c.result.empty()) {
      EXPECT_EQ(r.exit_code, 106) << c.arg.size();
      EXPECT_EQ(r.output, Report(106, "0001:0040")) << c.arg.size();
      EXPECT_FALSE(dir.Exists("RUN01.SIG"));
    } else {
      EXPECT_EQ(r.exit_code, 0) << c.arg.size();
      EXPECT_EQ(r.output, Processing("Sample")) << c.arg.size();
      EXPECT_EQ(dir.Read("RUN01.SIG"), c.result) << c.arg.size();
    }
  }
}

TEST(Clock, AboveTheLimitWarnsAndGoesOnAtTheLimit) {
  std::string source = CrLf({"Fast", "HD 16500", Rec(1000, -20000, 100, 1), " 0"});
  TempDir reference;
  reference.Write("F.SI1", source);
  ASSERT_EQ(RunDurvek(reference, {"35.8"}).exit_code, 0);
  std::string at_limit = reference.Read("F.SIG");
  ASSERT_NE(at_limit, source);

  struct Case {
    std::string arg;
    bool warns;
  };
  const Case cases[] = {
      {"36", true},   {"35.8000000001", true}, {"1000", true}, {"35.9", true},
      {"35.8", false}, {"35.80", false},       {"358E-1", false},
  };
  for (const Case& c : cases) {
    std::string warning = c.warns ? kWarning : "";
    TempDir dir;
    dir.Write("F.SI1", source);
    RunResult r = RunDurvek(dir, {c.arg});
    EXPECT_EQ(r.exit_code, 0) << c.arg;
    EXPECT_EQ(r.output, warning + Processing("Fast")) << c.arg;
    EXPECT_EQ(dir.Read("F.SIG"), at_limit) << c.arg;

    TempDir empty;
    r = RunDurvek(empty, {c.arg});
    EXPECT_EQ(r.exit_code, 0) << c.arg;
    EXPECT_EQ(r.output, warning + kNoFiles) << c.arg;
  }
}

TEST(Clock, AnUnusableClockStopsBeforeAnyFileIsLookedAt) {
  const std::vector<std::string> cases[] = {
      {"36MHz"}, {"7,16"}, {"\"8\""}, {"-5"},  {"0"},        {"1e-39"},
      {"-36"},   {"abc"},  {"."},     {"0.0"}, {"36MHz", "8"}, {"\"8\"", "8"},
      // Bytes from 127 up are argument characters, not separators.
      {"8\xa0"}, {"\x7f"}, {"\xff", "8"},
  };
  const std::string report = Report(106, "0001:0040");
  for (const auto& args : cases) {
    TempDir dir;
    dir.Write("RUN01.SI1", kRun01);
    dir.Write("RUN01.SIG", "an earlier result");
    dir.Write("OTHER.SI1", kRun01);
    RunResult r = RunDurvek(dir, args);
    EXPECT_EQ(r.exit_code, 106) << ArgsText(args);
    EXPECT_EQ(r.output, report) << ArgsText(args);
    EXPECT_EQ(dir.Read("RUN01.SIG"), "an earlier result") << ArgsText(args);
    EXPECT_EQ(dir.Read("RUN01.SI1"), kRun01);
    EXPECT_FALSE(dir.Exists("OTHER.SIG")) << ArgsText(args);

    // Also with nothing to convert: the clock is settled first.
    TempDir empty;
    r = RunDurvek(empty, args);
    EXPECT_EQ(r.exit_code, 106) << ArgsText(args);
    EXPECT_EQ(r.output, report) << ArgsText(args);
  }
}

// ------------------------------------------------------------ the examples

TEST(Examples, ReaderWorkedExampleAtTheReferenceClock) {
  TempDir dir;
  dir.Write("SAMPLE.SI1", kReaderWorkedExample);
  RunResult r = RunDurvek(dir, {"4.77"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.output, "Processing Sample title\r\n");
  EXPECT_EQ(dir.Read("SAMPLE.SIG"), CrLf({"Sample title", "AB 20000", "1200 -50 3000 12",
                                          "-32768 32767 0 9999", "15 2047 0 7", "0 123 0 0",
                                          "0 -5 0 12", "0 0 0 0", "42 0 0 0", "1 2 3 4",
                                          "5 0 0 0", " 0"}));
}

TEST(Examples, WriterFiftyEightBytes) {
  TempDir dir;
  dir.Write("TEST.SI1", kFiftyEightBytes.source);
  RunResult r = RunDurvek(dir, {"4.77"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.output, kFiftyEightBytes.console);
  EXPECT_EQ(Hex(dir.Read("TEST.SIG")), kFiftyEightBytes.result_hex);
}

// --------------------------------------------------- files and their order

// Sources whose titles name them; all values stay as they are at 4.77.
std::string TitledSource(const std::string& name) {
  return CrLf({"title of " + name, "HD 100", Rec(1, 2, 3, 4), " 0"});
}
std::string TitledResult(const std::string& name) {
  return CrLf({"title of " + name, "HD 100", "1 2 3 4", " 0"});
}

TEST(Order, ThreeFilesInDirectoryOrder) {
  TempDir dir;
  for (const char* n : {"ALPHA.SI1", "BETA.SI1", "GAMMA.SI1"}) dir.Write(n, TitledSource(n));
  std::vector<std::string> order = DirOrder(dir);
  ASSERT_EQ(order.size(), 3u);
  RunResult r = RunDurvek(dir, {"4.77"});
  EXPECT_EQ(r.exit_code, 0);
  std::string want;
  for (const auto& n : order) want += Processing("title of " + n);
  EXPECT_EQ(r.output, want);
  for (const auto& n : order) EXPECT_EQ(dir.Read(ResultName(n)), TitledResult(n)) << n;
}

// The second file's result cannot be created: its Processing line stands
// before the failure, so it was written before the create was tried.
TEST(Order, ProcessingLineComesBeforeTheResultIsCreated) {
  TempDir dir;
  for (const char* n : {"ALPHA.SI1", "BETA.SI1", "GAMMA.SI1"}) dir.Write(n, TitledSource(n));
  std::vector<std::string> order = DirOrder(dir);
  ASSERT_EQ(order.size(), 3u);
  ASSERT_EQ(mkdir((dir / ResultName(order[1])).c_str(), 0755), 0);
  ASSERT_EQ(DirOrder(dir), order);
  RunResult r = RunDurvek(dir, {"4.77"});
  EXPECT_EQ(r.exit_code, 5);
  EXPECT_EQ(r.output, Processing("title of " + order[0]) + Processing("title of " + order[1]) +
                          Report(5, "0004:0010"));
  EXPECT_EQ(dir.Read(ResultName(order[0])), TitledResult(order[0]));
  EXPECT_FALSE(dir.Exists(ResultName(order[2])));
  EXPECT_EQ(dir.Read(order[2]), TitledSource(order[2]));
}

// The line texts and the record table are reused: a shorter title, header or
// record list after a longer one shows nothing of the earlier file.
TEST(Order, NothingOfOneFileCarriesOverToTheNext) {
  TempDir dir;
  dir.Write("A.SI1", "");
  dir.Write("B.SI1", "");
  std::vector<std::string> order = DirOrder(dir);
  ASSERT_EQ(order.size(), 2u);
  std::vector<std::string> first = {"a rather long first title", "ABC   -7 and more"};
  std::vector<std::string> first_out = {first[0], "ABC-7"};
  for (int k = 1; k <= 5; ++k) {
    first.push_back(Rec(k, k, k, k));
    std::string v = std::to_string(k);
    first_out.push_back(v + " " + v + " " + v + " " + v);
  }
  first.push_back(" 0");
  first_out.push_back(" 0");
  dir.Write(order[0], CrLf(first));
  dir.Write(order[1], CrLf({"", "H", "", " 0"}));
  RunResult r = RunDurvek(dir, {"4.77"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.output, Processing(first[0]) + Processing(""));
  EXPECT_EQ(dir.Read(ResultName(order[0])), CrLf(first_out));
  EXPECT_EQ(dir.Read(ResultName(order[1])), CrLf({"", "H0", "0 0 0 0", " 0"}));
}

TEST(Order, AtMost246FilesTheFirstInDirectoryOrder) {
  for (int count : {246, 247}) {
    TempDir dir;
    for (int i = 1; i <= count; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "F%03d.SI1", i);
      dir.Write(name, TitledSource(name));
    }
    std::vector<std::string> order = DirOrder(dir);
    ASSERT_EQ(order.size(), static_cast<std::size_t>(count));
    // The console text goes out in 128-byte blocks when it is a regular file.
    RunOptions options;
    if (count == 247) options.stdout_to = Stdout::File;
    RunResult r = RunDurvek(dir, {"4.77"}, options);
    EXPECT_EQ(r.exit_code, 0);
    std::string want;
    for (int i = 0; i < 246; ++i) want += Processing("title of " + order[i]);
    EXPECT_EQ(r.output, want) << count;
    for (int i = 0; i < 246; ++i) EXPECT_EQ(dir.Read(ResultName(order[i])), TitledResult(order[i]));
    if (count == 247) {
      EXPECT_FALSE(dir.Exists(ResultName(order[246]))) << order[246] << " was converted";
    }
  }
}

// --------------------------------------------------------- result files

TEST(ResultFiles, ALongerResultIsReplacedByExactlyTheNewContent) {
  TempDir dir;
  dir.Write("RUN01.SI1", kRun01);
  dir.Write("RUN01.SIG", std::string(3000, 'x') + "\x1A");
  RunResult r = RunDurvek(dir, {"4.77"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(dir.Read("RUN01.SIG"), kRun01At477);
}

// A result of 256 bytes is written whole by two full blocks: under a file-size
// limit of exactly 256 bytes no further byte is even tried.
TEST(ResultFiles, ALengthOf256NeedsNoByteMore) {
  std::vector<std::string> lines = {std::string(100, 't'), "HD 1"};
  std::vector<std::string> out = lines;
  for (int i = 0; i < 16; ++i) {
    lines.push_back(Rec(1, 2, 3, 4));
    out.push_back("1 2 3 4");
  }
  lines.push_back(" 0");
  out.push_back(" 0");
  const std::string want = CrLf(out);
  ASSERT_EQ(want.size(), 256u);
  for (rlim_t limit : {rlim_t{256}, rlim_t{255}}) {
    TempDir dir;
    dir.Write("M.SI1", CrLf(lines));
    RunOptions options;
    options.in_child = [limit] {
      struct rlimit rl = {limit, limit};
      setrlimit(RLIMIT_FSIZE, &rl);
    };
    RunResult r = RunDurvek(dir, {"4.77"}, options);
    if (limit == 256) {
      EXPECT_EQ(r.exit_code, 0);
      EXPECT_EQ(dir.Read("M.SIG"), want);
    } else {
      // The limit is in force: the second block does not fit.
      EXPECT_EQ(r.exit_code, 101);
    }
  }
}

TEST(ResultFiles, NoDataRecordsGivesThreeLines) {
  TempDir dir;
  dir.Write("E.SI1", CrLf({"Empty run", "HD 16384 trailing", " 0", Rec(1, 2, 3, 4)}));
  RunResult r = RunDurvek(dir, {"8"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.output, Processing("Empty run"));
  EXPECT_EQ(dir.Read("E.SIG"), "Empty run\r\nHD 16384\r\n 0\r\n");
}

// Three files in directory order; the one in the middle is made unusable by
// the given step. The first is converted, the third left alone.
struct MiddleCase {
  const char* what;
  void (*spoil)(const TempDir& dir, const std::string& source);
  bool middle_processing;  // whether its Processing line comes before the stop
  std::string site;
};

TEST(ResultFiles, AnUnusableEntryStopsTheRunWhenItsTurnComes) {
  const MiddleCase cases[] = {
      {"a read-only result file",
       [](const TempDir& dir, const std::string& source) {
         dir.Write(ResultName(source), "kept");
         chmod((dir / ResultName(source)).c_str(), 0444);
       },
       true, "0004:0010"},
      {"a directory named like the result file",
       [](const TempDir& dir, const std::string& source) {
         mkdir((dir / ResultName(source)).c_str(), 0755);
       },
       true, "0004:0010"},
      {"a directory named like the source file",
       [](const TempDir& dir, const std::string& source) {
         unlink((dir / source).c_str());
         mkdir((dir / source).c_str(), 0755);
       },
       false, "0002:0010"},
  };
  for (const MiddleCase& c : cases) {
    TempDir dir;
    for (const char* n : {"ONE.SI1", "TWO.SI1", "THREE.SI1"}) dir.Write(n, TitledSource(n));
    std::vector<std::string> order = DirOrder(dir);
    ASSERT_EQ(order.size(), 3u);
    c.spoil(dir, order[1]);
    ASSERT_EQ(DirOrder(dir), order) << c.what;
    RunResult r = RunDurvek(dir, {"4.77"});
    EXPECT_EQ(r.exit_code, 5) << c.what;
    std::string want = Processing("title of " + order[0]);
    if (c.middle_processing) want += Processing("title of " + order[1]);
    EXPECT_EQ(r.output, want + Report(5, c.site)) << c.what;
    EXPECT_EQ(dir.Read(ResultName(order[0])), TitledResult(order[0])) << c.what;
    EXPECT_FALSE(dir.Exists(ResultName(order[2]))) << c.what;
  }

  // The read-only file keeps its content and its mode, even for root.
  TempDir dir;
  dir.Write("RO.SI1", kRun01);
  dir.Write("RO.SIG", "kept");
  ASSERT_EQ(chmod((dir / "RO.SIG").c_str(), 0444), 0);
  RunResult r = RunDurvek(dir, {"4.77"});
  EXPECT_EQ(r.exit_code, 5);
  EXPECT_EQ(dir.Read("RO.SIG"), "kept");
  struct stat st;
  ASSERT_EQ(stat((dir / "RO.SIG").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0444u);
}

// Standard output redirected onto a result (durvek 8 > TWO.SIG), under that
// name, under another name of the same file, or behind a symbolic link: the
// run stops with 5 where that result would be created, before the file is
// emptied or written, so that it holds the console text and the report and
// nothing that looks converted. The file before it in the order is
// converted, the one after it left alone.
TEST(ResultFiles, StandardOutputOntoAResultStopsBeforeTouchingIt) {
  enum Way { kSameName, kHardLink, kSymbolicLink };
  const struct {
    const char* what;
    Way way;
  } cases[] = {
      {"the result's own name", kSameName},
      {"another name of the same file", kHardLink},
      {"the result a symbolic link to it", kSymbolicLink},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    for (const char* n : {"ONE.SI1", "TWO.SI1", "THREE.SI1"}) dir.Write(n, TitledSource(n));
    std::vector<std::string> order = DirOrder(dir);
    ASSERT_EQ(order.size(), 3u);
    const std::string middle = ResultName(order[1]);
    RunOptions opt;
    opt.stdout_to = Stdout::File;
    opt.stdout_file = middle;
    if (c.way != kSameName) {
      opt.stdout_file = "run.log";
      dir.Write("run.log", "");
      if (c.way == kHardLink) {
        ASSERT_EQ(link((dir / "run.log").c_str(), (dir / middle).c_str()), 0);
      } else {
        ASSERT_EQ(symlink("run.log", (dir / middle).c_str()), 0);
      }
    }
    RunResult r = RunDurvek(dir, {"4.77"}, opt);
    EXPECT_EQ(r.exit_code, 5);
    EXPECT_EQ(r.output, Processing("title of " + order[0]) + Processing("title of " + order[1]) +
                            Report(5, "0004:0010"));
    EXPECT_EQ(dir.Read(middle), r.output);
    EXPECT_EQ(dir.Read(ResultName(order[0])), TitledResult(order[0]));
    EXPECT_FALSE(dir.Exists(ResultName(order[2])));
  }
}

TEST(ResultFiles, CreatedWithTheUmask) {
  for (mode_t mask : {mode_t{022}, mode_t{0}, mode_t{077}}) {
    TempDir dir;
    dir.Write("RUN01.SI1", kRun01);
    RunOptions options;
    options.in_child = [mask] { umask(mask); };
    ASSERT_EQ(RunDurvek(dir, {"8"}, options).exit_code, 0);
    struct stat st;
    ASSERT_EQ(stat((dir / "RUN01.SIG").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0666u & ~mask) << std::oct << mask;
  }
}

// ------------------------------------------------------------- line rules

struct LineCase {
  const char* what;
  std::string source;
  std::string console;  // after "Processing "
  int exit_code;
  std::string site;    // of the failure, when exit_code is not 0
  std::string result;  // when exit_code is 0
};

void RunLineCases(const std::vector<LineCase>& cases) {
  for (const LineCase& c : cases) {
    TempDir dir;
    dir.Write("L.SI1", c.source);
    RunResult r = RunDurvek(dir, {"4.77"});
    EXPECT_EQ(r.exit_code, c.exit_code) << c.what;
    std::string want = "Processing " + c.console + "\r\n";
    if (c.exit_code != 0) want += Report(c.exit_code, c.site);
    EXPECT_EQ(Hex(r.output), Hex(want)) << c.what;
    if (c.exit_code == 0) {
      EXPECT_EQ(Hex(dir.Read("L.SIG")), Hex(c.result)) << c.what;
    } else {
      EXPECT_FALSE(dir.Exists("L.SIG")) << c.what;
    }
  }
}

TEST(LineRules, LineEndsCtrlZAndLongLines) {
  const std::string title300 = [] {
    std::string s;
    for (int i = 0; i < 300; ++i) s += static_cast<char>('A' + i % 26);
    return s;
  }();
  const std::string title255 = title300.substr(0, 255);
  const std::string lf_only = "Sample\nHD 16484\n" + Rec(1, 2, 3, 12) + "\n 0\n";
  RunLineCases({
      {"CR only", "Sample\rHD 16484\r" + Rec(1, 2, 3, 12) + "\r 0\r", "Sample", 0, "",
       CrLf({"Sample", "HD 16484", "1 2 3 12", " 0"})},
      {"CR LF, last line without line end", "Sample\r\nHD 16484\r\n" + Rec(1, 2, 3, 12) + "\r\n 0",
       "Sample", 0, "", CrLf({"Sample", "HD 16484", "1 2 3 12", " 0"})},
      // The whole file is the title; the empty lines after it fill the table.
      {"LF only", lf_only, lf_only, 201, "0002:00A0", ""},
      {"Ctrl-Z in the title", "Sam\x1Aple\r\nHD 1\r\n 0\r\n", "Sam", 201, "0002:00A0", ""},
      {"Ctrl-Z in a data line", CrLf({"T", "HD 1", "     1\x1A     2", " 0"}), "T", 201,
       "0002:00A0", ""},
      {"Ctrl-Z after the end marker", CrLf({"T", "HD 1", Rec(5, 6, 7, 8), " 0\x1A"}), "T", 0, "",
       CrLf({"T", "HD 1", "5 6 7 8", " 0"})},
      {"Ctrl-Z as an end-of-file mark", CrLf({"T", "HD 1", " 0"}) + "\x1A", "T", 0, "",
       CrLf({"T", "HD 1", " 0"})},
      {"300-character title", CrLf({title300, "HD 2", " 0"}), title255, 0, "",
       CrLf({title255, "HD 2", " 0"})},
      {"255-character title", CrLf({title255, "HD 2", " 0"}), title255, 0, "",
       CrLf({title255, "HD 2", " 0"})},
      {"empty title", CrLf({"", "HD 2", " 0"}), "", 0, "", CrLf({"", "HD 2", " 0"})},
      {"title of every kind of byte", std::string("a\0\t\x7f\xe9\n", 6) + "\r\nHD 2\r\n 0\r\n",
       std::string("a\0\t\x7f\xe9\n", 6), 0, "",
       std::string("a\0\t\x7f\xe9\n", 6) + "\r\nHD 2\r\n 0\r\n"},
      {"no end marker", CrLf({"T", "HD 1", Rec(1, 2, 3, 4)}), "T", 201, "0002:00A0", ""},
      {"an empty file", "", "", 201, "0002:00A0", ""},
  });
}

TEST(LineRules, FieldsOutOfRangeStopAtTheirField) {
  auto with = [](const std::string& header, const std::string& second) {
    return CrLf({"T", header, Rec(1, 2, 3, 4), second, " 0"});
  };
  RunLineCases({
      {"colA 99999", with("HD 1", " 99999      2      3    4"), "T", 201, "0002:0070", ""},
      {"colA -99999", with("HD 1", "-99999      2      3    4"), "T", 201, "0002:0070", ""},
      {"colB $8000", with("HD 1", "     1  $8000      3    4"), "T", 201, "0002:0080", ""},
      {"colC -32769", with("HD 1", "     1      2 -32769    4"), "T", 201, "0002:0090", ""},
      {"header $8000", with("HD $8000", Rec(1, 2, 3, 4)), "T", 201, "0002:0050", ""},
      {"header 99999", with("HD 99999", Rec(1, 2, 3, 4)), "T", 201, "0002:0050", ""},
      {"colA and colC out of range: colA first", with("HD 1", " 99999      2  99999    4"), "T",
       201, "0002:0070", ""},
      {"in range at the limits", with("HD 1", "-32768 -$8000  32767 $FFF"), "T", 0, "",
       CrLf({"T", "HD 1", "1 2 3 4", "-32768 -32768 32767 4095", " 0"})},
  });
}

TEST(LineRules, AtMost5000Records) {
  std::string head = "T\r\nHD 1\r\n";
  std::string body;
  std::string converted;
  for (int k = 1; k <= 5000; ++k) {
    body += Rec(k, -k, k % 7, k % 100) + "\r\n";
    converted += std::to_string(k) + " " + std::to_string(-k) + " " + std::to_string(k % 7) +
                 " " + std::to_string(k % 100) + "\r\n";
  }
  RunLineCases({
      {"exactly 5000", head + body + " 0\r\n", "T", 0, "", head + converted + " 0\r\n"},
      {"a 5001st record", head + body + Rec(1, 2, 3, 4) + "\r\n 0\r\n", "T", 201, "0002:00A0",
       ""},
      // The value of colA is tested before the index, colB's after it.
      {"a 5001st record with colA out of range", head + body + " 99999\r\n 0\r\n", "T", 201,
       "0002:0070", ""},
      {"a 5001st record with colB out of range", head + body + "     1  99999\r\n 0\r\n", "T", 201,
       "0002:00A0", ""},
      {"5000 empty lines, then no end marker", head + std::string(5000 * 2, '\r'), "T", 201,
       "0002:00A0", ""},
  });
}

// ------------------------------------------------------------- rescaling

// At the clock 4 the ratio is below 1: colB -32768 moves below -32768. The
// pivots themselves never move.
TEST(Rescaling, ARecordOutOfRangeRemovesTheIncompleteResult) {
  TempDir dir;
  std::string fixed = CrLf({"fixed", "HD 16384", Rec(-32768, -24576, -16384, 1), " 0"});
  dir.Write("A.SI1", fixed);
  dir.Write("B.SI1", fixed);
  std::vector<std::string> order = DirOrder(dir);
  ASSERT_EQ(order.size(), 2u);
  // The second file has 40 records (more than 128 bytes) before the bad one.
  std::string body;
  for (int i = 0; i < 40; ++i) body += Rec(-32768, -24576, -16384, i) + "\r\n";
  dir.Write(order[1], "bad\r\nHD 16384\r\n" + body + Rec(-32768, -32768, -32768, 0) + "\r\n" +
                          Rec(1, 2, 3, 4) + "\r\n 0\r\n");
  RunResult r = RunDurvek(dir, {"4"});
  EXPECT_EQ(r.exit_code, 201);
  EXPECT_EQ(r.output, Processing("fixed") + Processing("bad") + Report(201, "0003:00B0"));
  EXPECT_EQ(dir.Read(ResultName(order[0])),
            CrLf({"fixed", "HD 16384", "-32768 -24576 -16384 1", " 0"}));
  EXPECT_FALSE(dir.Exists(ResultName(order[1])));
}

// A header that cannot be rescaled stops the run before the result is made;
// an earlier result of that name stays as it was.
TEST(Rescaling, AHeaderOutOfRangeCreatesNoResult) {
  TempDir dir;
  dir.Write("H.SI1", CrLf({"big", "HD 32767", Rec(1, 2, 3, 4), " 0"}));
  dir.Write("H.SIG", "earlier");
  RunResult r = RunDurvek(dir, {"35.8"});
  EXPECT_EQ(r.exit_code, 201);
  EXPECT_EQ(r.output, Processing("big") + Report(201, "0003:0050"));
  EXPECT_EQ(dir.Read("H.SIG"), "earlier");
}

// ------------------------------------------------------------------ names

TEST(Names, WhichEntriesAreListedAndWhatTheirResultsAreCalled) {
  TempDir dir;
  const std::string long_base(251, 'n');  // the longest name the host allows
  struct Entry {
    std::string source;
    std::string result;  // empty: not listed
  };
  const Entry entries[] = {
      {"run01.si1", "run01.siG"},
      {"Mixed.sI1", "Mixed.sIG"},
      {".x.SI1", ".x.SIG"},
      {"a.SI1", "a.SIG"},
      {"READONLY.SI1", "READONLY.SIG"},
      {"TWO.DOTS.SI1", "TWO.DOTS.SIG"},
      {long_base + ".SI1", long_base + ".SIG"},
      {".SI1", ""},
      {"RUN01.SIG", ""},
      {"RUN02.SI2", ""},
      {"RUN03SI1", ""},
      {"RUN04.SI1.bak", ""},
      {"RUN05.SL1", ""},
      {"RUN06.SI", ""},
  };
  // Each entry's title names it by its place in the table.
  std::map<std::string, std::string> content;
  std::size_t listed = 0;
  for (const Entry& e : entries) {
    content[e.source] = CrLf({"entry " + std::to_string(content.size()), "HD 7", " 0"});
    dir.Write(e.source, content[e.source]);
    if (!e.result.empty()) ++listed;
  }
  ASSERT_EQ(chmod((dir / "READONLY.SI1").c_str(), 0444), 0);
  std::vector<std::string> order = DirOrder(dir);
  ASSERT_EQ(order.size(), listed);
  RunResult r = RunDurvek(dir, {"4.77"});
  EXPECT_EQ(r.exit_code, 0);
  std::string want;
  for (const auto& n : order) want += "Processing " + content[n].substr(0, content[n].find('\r')) + "\r\n";
  EXPECT_EQ(r.output, want);
  for (const Entry& e : entries) {
    if (!e.result.empty()) {
      EXPECT_EQ(dir.Read(e.result), content[e.source]) << e.source;
    } else {
      EXPECT_EQ(dir.Read(e.source), content[e.source]) << e.source;
      std::string would_be = e.source.substr(0, e.source.size() - 1) + "G";
      if (would_be != e.source) {
        EXPECT_FALSE(dir.Exists(would_be)) << e.source;
      }
    }
  }

  TempDir none;
  none.Write(".SI1", kRun01);
  none.Write("RUN01.SIG", kRun01At8);
  RunResult n = RunDurvek(none, {"8"});
  EXPECT_EQ(n.exit_code, 0);
  EXPECT_EQ(n.output, kNoFiles);
}

// ---------------------------------------------------------------- console

// A socket that keeps the bounds of each write request as standard output:
// a device, so each console line is one request, and the report one request
// per character after them.
TEST(Console, OneRequestPerLineOnADeviceTheSameTextInAFile) {
  // Values that stay where they are at every clock, so the limit does no harm.
  auto setup = [](const TempDir& dir) {
    for (const char* n : {"ONE.SI1", "TWO.SI1"})
      dir.Write(n, CrLf({"title of " + std::string(n), "HD 16384",
                         Rec(-32768, -24576, -16384, 0), " 0"}));
    std::vector<std::string> order = DirOrder(dir);
    mkdir((dir / ResultName(order[1])).c_str(), 0755);
    return order;
  };

  TempDir dir;
  std::vector<std::string> order = setup(dir);
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, sv), 0);
  RunOptions options;
  options.in_child = [&sv] {
    dup2(sv[1], 1);
    close(sv[0]);
    close(sv[1]);
  };
  RunResult r = RunDurvek(dir, {"99"}, options);
  close(sv[1]);
  EXPECT_EQ(r.exit_code, 5);
  std::vector<std::string> requests;
  char buf[4096];
  ssize_t got;
  while ((got = recv(sv[0], buf, sizeof buf, MSG_DONTWAIT)) > 0)
    requests.emplace_back(buf, static_cast<std::size_t>(got));
  close(sv[0]);
  std::vector<std::string> want = {kWarning, Processing("title of " + order[0]),
                                   Processing("title of " + order[1])};
  for (char c : Report(5, "0004:0010")) want.emplace_back(1, c);
  EXPECT_EQ(requests, want);

  // Standard output a regular file: the same bytes.
  TempDir in_file;
  order = setup(in_file);
  RunOptions to_file;
  to_file.stdout_to = Stdout::File;
  r = RunDurvek(in_file, {"99"}, to_file);
  EXPECT_EQ(r.exit_code, 5);
  EXPECT_EQ(r.output, kWarning + Processing("title of " + order[0]) +
                          Processing("title of " + order[1]) + Report(5, "0004:0010"));
}

}  // namespace
}  // namespace durvek::testing
