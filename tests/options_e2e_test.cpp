// --help and --version end to end: the exact bytes, exit code 0, and the
// directory left as it was; every other text that looks like an option is
// a clock, and an unusable one.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "support/harness.h"

#ifndef DURVEK_VERSION
#error "DURVEK_VERSION must name the project's version"
#endif

namespace durvek::testing {
namespace {

// The help text; the line on where the documents are is the host's. The
// Windows build (reached through DURVEK_TOOL_HOST, under Wine) has no manual
// pages, and names the README of its zip.
std::string HelpText() {
  const char* other_host = std::getenv("DURVEK_TOOL_HOST");
  const bool windows = other_host != nullptr && *other_host != '\0';
  return std::string(
             "SYNTAX: DURVEK clock(MHz)\r\n"
             "Converts every *.SI1 file of the current directory (at most 246) into a\r\n"
             "*.SIG file for a processor clock of CLOCK MHz, against 4.77 MHz.\r\n"
             "A clock above 35.8 is limited to 35.8; only the first argument is used.\r\n") +
         (windows ? "Manual and file formats: README.md, in the zip that durvek.exe came in.\r\n"
                  : "Manual: man durvek, the file formats: man 5 durvek (or README.md).\r\n") +
         "Exit codes: 0 converted, or nothing to convert; 106 unusable clock;\r\n"
         "2 to 162 a file operation failed; 200 to 207 a value out of range;\r\n"
         "255 interrupted. A failure ends with \"Runtime error NNN at SSSS:OOOO.\"\r\n";
}
const std::string kHelp = HelpText();
const std::string kVersion = "durvek " DURVEK_VERSION "\r\n";
const std::string kUnusableClock = "Runtime error 106 at 0001:0040.\r\n";

const std::string kSource = "Sample\r\nHD 16484\r\n     0      0      0   12\r\n 0\r\n";

std::string ArgsText(const std::vector<std::string>& args) {
  std::string s;
  for (const auto& a : args) s += "[" + a + "]";
  return s;
}

// A directory that a run would change at once: a source without a result,
// a source with an old result, and a directory named like a source, which
// would stop a run with 5 when its turn came.
void Populate(const TempDir& dir) {
  dir.Write("RUN01.SI1", kSource);
  dir.Write("RUN02.SI1", kSource);
  dir.Write("RUN02.SIG", "an earlier result");
  ASSERT_EQ(mkdir((dir / "OLD.SI1").c_str(), 0755), 0);
}

// Every entry of dir but the harness's own stdout file, with the content
// of each regular file.
std::map<std::string, std::string> Snapshot(const TempDir& dir) {
  std::map<std::string, std::string> entries;
  DIR* d = opendir(dir.path().c_str());
  if (d == nullptr) std::abort();
  while (struct dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == ".." || name == ".stdout") continue;
    struct stat st{};
    if (lstat((dir / name).c_str(), &st) != 0) std::abort();
    entries[name] = S_ISREG(st.st_mode) ? dir.Read(name) : "(not a file)";
  }
  closedir(d);
  return entries;
}

TEST(Options, HelpAndVersionAnswerAndLeaveTheDirectoryAlone) {
  struct Case {
    std::vector<std::string> args;
    const std::string& output;
  };
  const Case cases[] = {
      {{"--help"}, kHelp},
      {{"--help", "8"}, kHelp},
      {{"--help 8"}, kHelp},
      {{" \t--help\t"}, kHelp},
      {{"", "--help"}, kHelp},
      {{"--help", "--version"}, kHelp},
      {{"--version"}, kVersion},
      {{"--version", "8"}, kVersion},
      {{"--version --help"}, kVersion},
      {{" ", "--version"}, kVersion},
  };
  for (const Case& c : cases) {
    for (Stdout to : {Stdout::Pipe, Stdout::File}) {
      SCOPED_TRACE(ArgsText(c.args) + (to == Stdout::Pipe ? " to a pipe" : " to a file"));
      TempDir dir;
      Populate(dir);
      const auto before = Snapshot(dir);
      RunOptions opt;
      opt.stdout_to = to;
      RunResult r = RunDurvek(dir, c.args, opt);
      EXPECT_EQ(r.signal, 0);
      EXPECT_EQ(r.exit_code, 0);
      EXPECT_EQ(r.output, c.output) << Hex(r.output);
      EXPECT_EQ(Snapshot(dir), before);
    }
  }
}

// Only the exact texts are options: the rest are clocks that are not
// numbers, and stop the run before any file is looked at.
TEST(Options, EveryOtherTextIsAnUnusableClock) {
  const std::vector<std::string> cases[] = {
      {"-h"},          {"--HELP"},          {"--helpme"},   {"--Help"}, {"-help"},
      {"--help="},     {"---help"},         {"\"--help\""}, {"-V"},     {"-v"},
      {"--versio"},    {"--version2"},      {"--VERSION"},  {"help"},   {"version"},
      {"-", "--help"}, {"--", "--version"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(ArgsText(args));
    TempDir dir;
    Populate(dir);
    const auto before = Snapshot(dir);
    RunResult r = RunDurvek(dir, args);
    EXPECT_EQ(r.exit_code, 106);
    EXPECT_EQ(r.output, kUnusableClock);
    EXPECT_EQ(Snapshot(dir), before);
  }
}

}  // namespace
}  // namespace durvek::testing
