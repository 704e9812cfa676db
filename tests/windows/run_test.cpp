// durvek.exe run as a process on Windows, where names are compared without
// regard to case and files carry attributes.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/harness.h"

namespace durvek {
namespace {

using testing::EntriesInHostOrder;
using testing::RunDurvek;
using testing::RunResult;
using testing::TempDir;

const std::string kSource = "t\r\nHD 100\r\n    10     20     30   40\r\n 0\r\n";
// At the reference clock every value stays as it is.
const std::string kResult = "t\r\nHD 100\r\n10 20 30 40\r\n 0\r\n";

std::wstring WidePath(const TempDir& dir, const std::string& name) {
  std::string p = dir / name;
  return std::wstring(p.begin(), p.end());
}

DWORD Attributes(const TempDir& dir, const std::string& name) {
  return GetFileAttributesW(WidePath(dir, name).c_str());
}

TEST(WindowsRun, ResultNamesMeetExistingFilesWithoutRegardToCase) {
  struct Case {
    const char* what;
    std::string source;
    std::string existing;  // a result already there, under this name
    DWORD attributes;      // of the source and of the existing result
  };
  const Case cases[] = {
      {"lower-case source, upper-case result", "run01.si1", "RUN01.SIG", 0},
      {"mixed case", "Mixed.sI1", "mixed.sig", 0},
      {"hidden files", "H.SI1", "H.SIG", FILE_ATTRIBUTE_HIDDEN},
      {"system and hidden files", "S.SI1", "S.SIG", FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_HIDDEN},
  };
  for (const Case& c : cases) {
    TempDir dir;
    dir.Write(c.source, kSource);
    dir.Write(c.existing, "an older and longer result");
    if (c.attributes != 0) {
      ASSERT_TRUE(SetFileAttributesW(WidePath(dir, c.source).c_str(), c.attributes)) << c.what;
      ASSERT_TRUE(SetFileAttributesW(WidePath(dir, c.existing).c_str(), c.attributes)) << c.what;
    }
    RunResult r = RunDurvek(dir, {"4.77"});
    EXPECT_EQ(r.exit_code, 0) << c.what;
    EXPECT_EQ(r.output, "Processing t\r\n") << c.what;
    // The one existing file took the result, under its own name.
    std::vector<std::string> entries = EntriesInHostOrder(dir);
    EXPECT_EQ(entries.size(), 2u) << c.what;
    EXPECT_EQ(dir.Read(c.existing), kResult) << c.what;
    EXPECT_EQ(dir.Read(c.source), kSource) << c.what;
    DWORD kept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    EXPECT_EQ(Attributes(dir, c.existing) & kept, c.attributes) << c.what;
  }
}

// Standard output redirected onto a result (durvek 8 > B.SIG), under that
// name or another name of the same file: the run stops with 5 where that
// result would be created, and the file holds the console text and the
// report, nothing that looks converted; the result before it is written.
TEST(WindowsRun, StandardOutputOntoAResultStopsBeforeTouchingIt) {
  for (bool other_name : {false, true}) {
    TempDir dir;
    dir.Write("A.SI1", kSource);
    dir.Write("B.SI1", kSource);
    std::vector<std::string> order;
    for (const std::string& n : EntriesInHostOrder(dir)) order.push_back(n);
    ASSERT_EQ(order.size(), 2u);
    std::string second = order[1].substr(0, order[1].size() - 1) + "G";
    testing::RunOptions opt;
    opt.stdout_to = testing::Stdout::File;
    opt.stdout_file = second;
    if (other_name) {
      opt.stdout_file = "run.log";
      dir.Write("run.log", "");
      ASSERT_TRUE(CreateHardLinkW(WidePath(dir, second).c_str(), WidePath(dir, "run.log").c_str(),
                                  nullptr));
    }
    RunResult r = RunDurvek(dir, {"4.77"}, opt);
    EXPECT_EQ(r.exit_code, 5) << other_name;
    EXPECT_EQ(r.output, "Processing t\r\nProcessing t\r\nRuntime error 005 at 0004:0010.\r\n")
        << other_name;
    EXPECT_EQ(dir.Read(second), r.output) << other_name;
    std::string first = order[0].substr(0, order[0].size() - 1) + "G";
    EXPECT_EQ(dir.Read(first), kResult) << other_name;
  }
}

TEST(WindowsRun, TheCommandLineIsSplitByTheToolAlone) {
  struct Case {
    std::vector<std::string> args;  // joined by one blank, unquoted, after the program name
    int exit_code;
    std::string output;
  };
  const Case cases[] = {
      {{"4.77"}, 0, "Processing t\r\n"},
      {{"\t4.77\t", "x"}, 0, "Processing t\r\n"},
      {{"\"4.77\""}, 106, "Runtime error 106 at 0001:0040.\r\n"},
      {{}, 0, "SYNTAX: DURVEK clock(MHz)\r\n"},
      {{" \t "}, 0, "SYNTAX: DURVEK clock(MHz)\r\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    dir.Write("A.SI1", kSource);
    RunResult r = RunDurvek(dir, c.args);
    std::string shown;
    for (const std::string& a : c.args) shown += "[" + a + "]";
    EXPECT_EQ(r.exit_code, c.exit_code) << shown;
    EXPECT_EQ(r.output, c.output) << shown;
  }
}

// Started without a standard output, as a program started from a window
// may be, or with a pipe whose reader has gone: the first line fails, with
// the general failure (162, as a closed descriptor on POSIX) or as a write
// fault (160), and no result is made.
TEST(WindowsRun, NoStandardOutputOrNoReaderStopsAtTheFirstLine) {
  struct Case {
    testing::Stdout to;
    std::vector<std::string> args;
    int exit_code;
  };
  const Case cases[] = {
      {testing::Stdout::Closed, {"4.77"}, 162},
      {testing::Stdout::Closed, {}, 162},
      {testing::Stdout::Closed, {"--version"}, 162},
      {testing::Stdout::ReaderGone, {"4.77"}, 160},
      {testing::Stdout::ReaderGone, {}, 160},
  };
  for (const Case& c : cases) {
    TempDir dir;
    dir.Write("A.SI1", kSource);
    testing::RunOptions opt;
    opt.stdout_to = c.to;
    RunResult r = RunDurvek(dir, c.args, opt);
    std::string shown = c.to == testing::Stdout::Closed ? "no output" : "reader gone";
    for (const std::string& a : c.args) shown += " [" + a + "]";
    EXPECT_EQ(r.exit_code, c.exit_code) << shown;
    EXPECT_FALSE(dir.Exists("A.SIG")) << shown;
    EXPECT_EQ(dir.Read("A.SI1"), kSource) << shown;
  }
}

}  // namespace
}  // namespace durvek
