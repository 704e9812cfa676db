// durvek-batch and the names of its files: every path of the report in one
// shown form (control characters, bytes that are not UTF-8 and the
// backslash escaped), which bash's printf '%b' turns back into the name, as
// durvek-batch(1) shows; sources whose results clash (a result that is a
// source of the run, one result for two sources), refused before anything
// is converted; standard output's own file refused as a result; and the
// JSON report's members and values, each kind of line exactly.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "batch/clashes.h"
#include "batch/escape.h"
#include "batch/walk.h"
#include "platform/batch/tree.h"
#include "support/harness.h"

#ifdef _WIN32
#include <windows.h>

#include <filesystem>
#endif

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#ifndef DURVEK_SOURCE_DIR
#error "DURVEK_SOURCE_DIR must name the source tree, for the manual page"
#endif
#endif

namespace durvek::testing {
namespace {

using batch::ShownPath;

// The shown form of a path, byte class by byte class: each name reads back
// to itself alone, and no byte of a control sequence or of a broken UTF-8
// sequence stands as it is.
TEST(ShownPath, EscapesControlsBrokenUtf8AndTheBackslashAlone) {
  struct Case {
    const char* what;
    std::string path;
    std::string shown;
  };
#ifdef _WIN32
  // Where '\' separates a path's parts, every separator shows as '\'.
  const Case separators[] = {
      {"plain ASCII, blanks and punctuation", "a b/~!'\"$:.SI1", "a b\\~!'\"$:.SI1"},
      {"the backslash", "a\\b", "a\\b"},
      {"both separators, a trailing one", "B/c\\d\\", "B\\c\\d\\"},
  };
#else
  const Case separators[] = {
      {"plain ASCII, blanks and punctuation", "a b/~!'\"$:.SI1", "a b/~!'\"$:.SI1"},
      {"the backslash", "a\\b", "a\\\\b"},
      {"a backslash before x", "\\x41", "\\\\x41"},
  };
#endif
  for (const Case& c : separators) {
    EXPECT_EQ(ShownPath(c.path), c.shown) << c.what;
  }
  const Case cases[] = {
      {"a line end", "a\nb\r", "a\\x0Ab\\x0D"},
      {"NUL, tab, ESC and DEL", std::string("\0\t\x1B\x7F", 4), "\\x00\\x09\\x1B\\x7F"},
      {"a terminal's control sequence", "\x1B[2J\x1B]0;t\x07", "\\x1B[2J\\x1B]0;t\\x07"},
      {"two-byte UTF-8", "caf\xC3\xA9", "caf\xC3\xA9"},
      {"three-byte UTF-8, the highest below the surrogates", "\xE2\x82\xAC\xED\x9F\xBF",
       "\xE2\x82\xAC\xED\x9F\xBF"},
      {"four-byte UTF-8, U+10000 and U+10FFFF", "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF",
       "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"},
      {"a Latin-1 byte", "caf\xE9", "caf\\xE9"},
      {"bytes that are never UTF-8", "\xFF\xFE\xC0\xC1\xF5", "\\xFF\\xFE\\xC0\\xC1\\xF5"},
      {"a lone continuation byte", "a\x80z", "a\\x80z"},
      {"an overlong form", "\xC0\xAF\xE0\x80\xAF", "\\xC0\\xAF\\xE0\\x80\\xAF"},
      {"a surrogate", "\xED\xA0\x80", "\\xED\\xA0\\x80"},
      {"past U+10FFFF", "\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},
      {"a sequence cut short by the end", "a\xE2\x82", "a\\xE2\\x82"},
      {"a sequence cut short by a character", "\xE2\x82z\xF0\x90\x80z",
       "\\xE2\\x82z\\xF0\\x90\\x80z"},
      {"C1 code points, well-formed UTF-8", "\xC2\x80\xC2\x9B", "\xC2\x80\xC2\x9B"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ShownPath(c.path), c.shown) << c.what;
  }
  // Names that differ only in bytes that are not UTF-8 stay apart.
  EXPECT_NE(ShownPath("b\xFF.SI1"), ShownPath("b\xFE.SI1"));
}

// Sources whose results clash, as the host compares names: on Windows
// names that differ only in case are one name, so "a.sig" is its own
// result and X.SI1 and x.siz share theirs, and a source named in two cases
// is one source; on POSIX they are all apart.
TEST(ClashingResults, NamesCompareAsTheHostComparesThem) {
  TempDir dir;
  const std::string source = "T\r\nHD 1\r\n 0\r\n";
  for (const char* name : {"a.sig", "X.SI1", "x.siz", "B.SI1"}) dir.Write(name, source);
  auto statuses = [&](const std::vector<std::string>& names) {
    std::vector<std::string> paths;
    for (const std::string& n : names) paths.push_back(dir / n);
    batch::SourceList list = batch::FindSources(paths);
    batch::RefuseClashingResults(list, true);
    std::string text;
    for (std::size_t i = 0; i < list.size(); ++i) {
      text += (list.Pending(i) ? "pending " : "failed ") +
              list.Source(i).substr(dir.path().size() + 1) + ";";
    }
    return text;
  };
#ifdef _WIN32
  EXPECT_EQ(statuses({"a.sig"}), "failed a.sig;");
  EXPECT_EQ(statuses({"X.SI1", "x.siz"}), "failed X.SI1;failed x.siz;");
  EXPECT_EQ(statuses({"B.SI1", "b.si1"}), "pending B.SI1;");
#else
  EXPECT_EQ(statuses({"a.sig"}), "pending a.sig;");
  EXPECT_EQ(statuses({"X.SI1", "x.siz"}), "pending X.SI1;pending x.siz;");
#endif
  EXPECT_EQ(statuses({"B.SI1", "X.SI1"}), "pending B.SI1;pending X.SI1;");
}

#ifdef _WIN32

// Standard output's file as durvek-batch.exe knows it: a disk file has the
// identity of the file under each of its names, a pipe none.
TEST(StandardOutputFile, ADiskFileIsKnownByItsIdentityAPipeIsNone) {
  TempDir dir;
  dir.Write("R.SIG", "kept");
  const std::string name = dir / "R.SIG";
  std::wstring file = std::filesystem::path(std::u8string(name.begin(), name.end())).wstring();
  std::wstring other = file.substr(0, file.size() - 5) + L"LOG.TXT";
  ASSERT_TRUE(CreateHardLinkW(other.c_str(), file.c_str(), nullptr));
  HANDLE saved = GetStdHandle(STD_OUTPUT_HANDLE);
  HANDLE out = CreateFileW(other.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(out, INVALID_HANDLE_VALUE);
  SetStdHandle(STD_OUTPUT_HANDLE, out);
  host::FileIdentity output{}, result{};
  bool known = host::IdentifyStandardOutput(output);
  SetStdHandle(STD_OUTPUT_HANDLE, saved);
  CloseHandle(out);
  EXPECT_TRUE(known);
  ASSERT_EQ(host::IdentifyFile(dir / "R.SIG", result), 0);
  EXPECT_EQ(output, result);

  HANDLE read_end = nullptr, write_end = nullptr;
  ASSERT_TRUE(CreatePipe(&read_end, &write_end, nullptr, 0));
  SetStdHandle(STD_OUTPUT_HANDLE, write_end);
  known = host::IdentifyStandardOutput(output);
  SetStdHandle(STD_OUTPUT_HANDLE, saved);
  CloseHandle(read_end);
  CloseHandle(write_end);
  EXPECT_FALSE(known);
}

#else

namespace fs = std::filesystem;
using nlohmann::json;

const std::string kSource = "T\r\nHD 16384\r\n  1000   -250      0   40\r\n 0\r\n";

std::vector<json> JsonLines(const std::string& out) {
  std::vector<json> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) lines.push_back(json::parse(line));
  return lines;
}

std::map<std::string, json> BySource(const std::string& out) {
  std::map<std::string, json> by;
  for (const json& j : JsonLines(out)) {
    if (j.contains("source")) by[j["source"].get<std::string>()] = j;
  }
  return by;
}

// Every entry under root and its bytes (a link as "-> TARGET", a
// directory as "/").
std::map<std::string, std::string> Contents(const std::string& root) {
  std::map<std::string, std::string> contents;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    std::string rel = fs::relative(e.path(), root).string();
    if (e.is_symlink()) {
      contents[rel] = "-> " + fs::read_symlink(e.path()).string();
    } else if (e.is_directory()) {
      contents[rel] = "/";
    } else {
      contents[rel] = ReadAll(e.path().string());
    }
  }
  return contents;
}

// bash run in dir with args ($1 ...): what it wrote to standard output, and
// its exit code.
std::string Bash(const TempDir& dir, const std::string& script,
                 const std::vector<std::string>& args, int& code) {
  int fds[2];
  if (pipe(fds) != 0) return "(no pipe)";
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.path().c_str()) != 0) _exit(120);
    dup2(fds[1], 1);
    close(fds[0]);
    close(fds[1]);
    std::vector<std::string> argv_store{"bash", "-c", script, "bash"};
    argv_store.insert(argv_store.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argv_store) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv("/bin/bash", argv.data());
    _exit(122);
  }
  close(fds[1]);
  std::string out;
  char buf[4096];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;)
    out.append(buf, static_cast<std::size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return out;
}

// The words of a refused read-only result after "cannot be replaced: ".
const char* const kReadOnlyWords =
    "it is read-only (no write permission bit; on Windows, the read-only attribute), and is left "
    "as it was: make it writable, or remove it, and convert again";

// Names of every kind of byte in the text report and in JSON: each
// source, its result and the result in the message in the shown form;
// names that differ only in bytes that are not UTF-8 stay apart; and each
// shown name, given to bash's printf '%b', is the name's bytes again.
TEST(BatchNames, EveryPathOfTheReportInTheShownForm) {
  struct Case {
    std::string name;  // without .SI1
    std::string shown;
  };
  const Case cases[] = {
      {"new\nline", "new\\x0Aline"},
      {"\x1B[31mred\x1B[0m", "\\x1B[31mred\\x1B[0m"},
      {"tab\tcr\rdel\x7F", "tab\\x09cr\\x0Ddel\\x7F"},
      {"b\xFF", "b\\xFF"},
      {"b\xFE", "b\\xFE"},
      {"latin\xE9", "latin\\xE9"},
      {"back\\slash", "back\\\\slash"},
      {"caf\xC3\xA9", "caf\xC3\xA9"},
  };
  TempDir dir;
  // Each source fails on its read-only old result, so that the report
  // names the source and, in the message, its result.
  std::map<std::string, std::string> shown;  // by the source's name, in the order of the report
  for (const Case& c : cases) {
    dir.Write(c.name + ".SI1", kSource);
    dir.Write(c.name + ".SIG", "old");
    chmod((dir / (c.name + ".SIG")).c_str(), 0444);
    shown[c.name + ".SI1"] = c.shown;
  }
  // A directory whose name has a line end, with a source that fails in it,
  // and a path given that is not there, with a terminal's title sequence.
  fs::create_directory(dir / "d\nir");
  dir.Write("d\nir/F.SI1", "T\r\nHD 99999\r\n 0\r\n");
  const std::string gone = "gone\x1B]0;owned\x07.SI1";

  // "d\nir/F.SI1" sorts among the others by its bytes, "gone..." after them.
  std::map<std::string, std::string> lines;  // every source's lines, by its bytes
  std::map<std::string, std::string> named;  // every source's bytes, by its shown name
  for (const auto& [name, s] : shown) {
    lines[name] = s + ".SI1: error 5: the result " + s +
                  ".SIG cannot be replaced: " + kReadOnlyWords +
                  "\n    Runtime error 005 at 0004:0010.\n";
    named[s + ".SI1"] = name;
  }
  lines["d\nir/F.SI1"] =
      "d\\x0Air/F.SI1:2:4: error 201: the header value 99999 (columns 4-8: '99999') is outside "
      "-32768...32767; a field holds a whole number within that range, written right-aligned\n"
      "    Runtime error 201 at 0002:0050.\n";
  named["d\\x0Air/F.SI1"] = "d\nir/F.SI1";
  lines[gone] =
      "gone\\x1B]0;owned\\x07.SI1: error 2: cannot find this path: file not found\n"
      "    Runtime error 002 at 0001:0080.\n";
  named["gone\\x1B]0;owned\\x07.SI1"] = gone;
  std::string want;
  for (const auto& [name, l] : lines) want += l;

  RunResult r = RunBatch(dir, {"--jobs", "1", "8", ".", gone});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.output, want);

  RunResult j = RunBatch(dir, {"--json", "8", ".", gone});
  std::map<std::string, json> by = BySource(j.output);
  ASSERT_EQ(by.size(), named.size()) << j.output;
  for (const auto& [name, s] : shown) {
    std::string source = s + ".SI1";
    ASSERT_EQ(by.count(source), 1u) << source << "\n" << j.output;
    EXPECT_EQ(by[source]["result"], s + ".SIG");
    EXPECT_NE(by[source]["message"].get<std::string>().find("the result " + s + ".SIG "),
              std::string::npos);
  }

  // Each shown name, read back by bash's printf '%b', is the bytes of the
  // source's own name, and no other's.
  for (const auto& [source, object] : by) {
    ASSERT_EQ(named.count(source), 1u) << source;
    int code = -1;
    std::string bytes = Bash(dir, "printf '%b' \"$1\"", {source}, code);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(Hex(bytes), Hex(named[source])) << source;
  }
}

// The page's text, its roff escapes of the examples turned into what a
// reader sees: \e a backslash, \(aq an apostrophe, \- a minus.
std::string PageLine(std::string line) {
  std::string text;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line.compare(i, 2, "\\e") == 0) {
      text += '\\';
      ++i;
    } else if (line.compare(i, 4, "\\(aq") == 0) {
      text += '\'';
      i += 3;
    } else if (line.compare(i, 2, "\\-") == 0) {
      text += '-';
      ++i;
    } else if (line[i] == '\\') {
      ADD_FAILURE() << "a roff escape the test does not read: " << line;
      return "";
    } else {
      text += line[i];
    }
  }
  return text;
}

// durvek-batch(1)'s way back from a shown name to the file, followed as it
// stands: the page's example name is made, the report shows it as the page
// does, and the page's lines run in bash convert that very file.
TEST(BatchNames, TheManualPagesWayBackToTheFileWorksAsWritten) {
  std::ifstream page(std::string(DURVEK_SOURCE_DIR) + "/man/durvek-batch.1.in");
  ASSERT_TRUE(page) << "no manual page";
  std::vector<std::string> example;
  for (std::string line; std::getline(page, line);) {
    if (line.rfind("f=$(printf ", 0) == 0) {
      example.push_back(PageLine(line));
      ASSERT_TRUE(std::getline(page, line));
      example.push_back(PageLine(line));
    }
  }
  ASSERT_EQ(example.size(), 2u) << "the page lacks its example of f=$(printf ...)";
  // The shown name is the second quoted text of the example's first line.
  const std::string& first = example[0];
  std::size_t open = first.find('\'', first.find('\'', first.find('\'') + 1) + 1);
  std::size_t close = first.find('\'', open + 1);
  ASSERT_NE(close, std::string::npos) << first;
  std::string page_shown = first.substr(open + 1, close - open - 1);

  // The page's name: a backslash, a line end and a Latin-1 byte in it.
  const std::string name = "old\\RUN\n07\xE9.SI1";
  ASSERT_EQ(ShownPath(name), page_shown) << "the page's example is not the name this test makes";
  TempDir dir;
  // A lone LF in the title: converted, with a warning that shows the name
  // in the report.
  dir.Write(name, "T\nx\r\nHD 16384\r\n  1000   -250      0   40\r\n 0\r\n");
  RunResult r = RunBatch(dir, {"--check", "8", "."});
  EXPECT_EQ(r.output.substr(0, page_shown.size() + 1), page_shown + ":") << r.output;

  // The page's lines as they stand; durvek-batch is the built one.
  int code = -1;
  Bash(dir, "batch=$1; durvek-batch() { \"$batch\" \"$@\"; }\n" + example[0] + "\n" + example[1],
       {BatchBinary()}, code);
  EXPECT_EQ(code, 0) << example[0] << "\n" << example[1];
  TempDir alone;
  alone.Write("A.SI1", dir.Read(name));
  RunDurvek(alone, {"8"});
  const std::string result = name.substr(0, name.size() - 1) + "G";
  ASSERT_TRUE(dir.Exists(result)) << "the page's lines did not convert the file";
  EXPECT_EQ(dir.Read(result), alone.Read("A.SIG"));
}

// Sources whose results clash, each case a directory and the paths given:
// every source of a clash fails with 5 at 0004:0010, its message naming
// the others, and nothing is written for it (the tree is as it was but for
// the results of the sources that convert); --check reports the same.
TEST(BatchClashes, ResultsThatAreSourcesOrSharedFailBeforeAnyConversion) {
  struct Entry {
    std::string name;
    std::string bytes;   // a file's
    std::string target;  // a symbolic link's, when not empty
  };
  struct Expected {
    std::string source;
    std::string message;  // "" for converted
  };
  const std::string again =
      "; nothing is written for it: rename one of them, or name the "
      "sources so that their results differ";
  struct Case {
    const char* what;
    std::vector<Entry> entries;
    std::vector<std::string> paths;
    std::vector<Expected> expected;
  };
  const Case cases[] = {
      {"a pattern that takes the old result too (A.SI?)",
       {{"A.SI1", kSource, ""}, {"A.SIG", "old result", ""}},
       {"A.SI1", "A.SIG"},
       {{"A.SI1", "its result A.SIG would be written over the source A.SIG of this run" + again},
        {"A.SIG",
         "its result A.SIG would be written over this source itself, and is also the "
         "result of A.SI1" +
             again}}},
      {"a source named on its own whose name ends in G",
       {{"A.SIG", kSource, ""}},
       {"A.SIG"},
       {{"A.SIG",
         "its result A.SIG would be written over this source itself; nothing is "
         "written for it: rename it so that its result is another file, or leave it "
         "out of the paths given"}}},
      {"two sources with one result",
       {{"X.SI1", kSource, ""}, {"X.SIZ", kSource, ""}},
       {"X.SI1", "X.SIZ"},
       {{"X.SI1", "its result X.SIG is also the result of X.SIZ" + again},
        {"X.SIZ", "its result X.SIG is also the result of X.SI1" + again}}},
      {"five sources with one result",
       {{"X.SI1", kSource, ""},
        {"X.SIW", kSource, ""},
        {"X.SIX", kSource, ""},
        {"X.SIY", kSource, ""},
        {"X.SIZ", kSource, ""}},
       {"X.SI1", "X.SIW", "X.SIX", "X.SIY", "X.SIZ"},
       {{"X.SI1", "its result X.SIG is also the result of X.SIW, X.SIX, X.SIY and 1 more" + again},
        {"X.SIW", "its result X.SIG is also the result of X.SI1, X.SIX, X.SIY and 1 more" + again},
        {"X.SIX", "its result X.SIG is also the result of X.SI1, X.SIW, X.SIY and 1 more" + again},
        {"X.SIY", "its result X.SIG is also the result of X.SI1, X.SIW, X.SIX and 1 more" + again},
        {"X.SIZ",
         "its result X.SIG is also the result of X.SI1, X.SIW, X.SIX and 1 more" + again}}},
      {"one result reached by two paths of the same directory",
       {{"sub/X.SI1", kSource, ""}, {"sub/X.SIZ", kSource, ""}},
       {"sub/X.SI1", "sub/../sub/X.SIZ"},
       {{"sub/../sub/X.SIZ", "its result sub/../sub/X.SIG is also the result of sub/X.SI1" + again},
        {"sub/X.SI1", "its result sub/X.SIG is also the result of sub/../sub/X.SIZ" + again}}},
      {"two results that are one file behind a link, found by the search",
       {{"X.SI1", kSource, ""},
        {"Y.SI1", kSource, ""},
        {"Y.SIG", "old", ""},
        {"X.SIG", "", "Y.SIG"}},
       {"."},
       {{"X.SI1", "its result X.SIG is also the result of Y.SI1" + again},
        {"Y.SI1", "its result Y.SIG is also the result of X.SI1" + again}}},
      {"a result that leads to another source",
       {{"A.SI1", kSource, ""}, {"Y.SI1", kSource, ""}, {"A.SIG", "", "Y.SI1"}},
       {"."},
       {{"A.SI1", "its result A.SIG would be written over the source Y.SI1 of this run" + again},
        {"Y.SI1", ""}}},
      {"a result that leads to a source in another directory",
       {{"a/A.SI1", kSource, ""}, {"b/Y.SI1", kSource, ""}, {"a/A.SIG", "", "../b/Y.SI1"}},
       {"."},
       {{"a/A.SI1", "its result a/A.SIG would be written over the source b/Y.SI1 of this run" +
                        again},
        {"b/Y.SI1", ""}}},
      {"a result that leads to its own source",
       {{"A.SI1", kSource, ""}, {"A.SIG", "", "A.SI1"}},
       {"."},
       {{"A.SI1",
         "its result A.SIG would be written over this source itself; nothing is "
         "written for it: rename it so that its result is another file, or leave it "
         "out of the paths given"}}},
      {"no clash: one source named three ways",
       {{"A.SI1", kSource, ""}, {"sub/B.SI1", kSource, ""}},
       {"A.SI1", "./A.SI1", "sub/../A.SI1"},
       {{"A.SI1", ""}}},
      {"no clash: the same names in two directories",
       {{"a/A.SI1", kSource, ""}, {"b/A.SI1", kSource, ""}},
       {"a/A.SI1", "b/A.SI1"},
       {{"a/A.SI1", ""}, {"b/A.SI1", ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (bool check : {true, false}) {
      TempDir dir;
      for (const Entry& e : c.entries) {
        fs::create_directories(fs::path(dir / e.name).parent_path());
        if (e.target.empty()) {
          dir.Write(e.name, e.bytes);
        } else {
          fs::create_symlink(e.target, dir / e.name);
        }
      }
      auto before = Contents(dir.path());
      std::vector<std::string> args{"--json", "8"};
      if (check) args.insert(args.begin(), "--check");
      args.insert(args.end(), c.paths.begin(), c.paths.end());
      RunResult r = RunBatch(dir, args);
      std::vector<json> lines = JsonLines(r.output);
      ASSERT_EQ(lines.size(), c.expected.size() + 1) << r.output;
      bool any_failed = false;
      auto after = Contents(dir.path());
      std::set<std::string> converted;  // the results written
      for (std::size_t i = 0; i < c.expected.size(); ++i) {
        const Expected& e = c.expected[i];
        const json& j = lines[i];
        EXPECT_EQ(j["source"], e.source) << "not in the order of the paths";
        std::string result = e.source.substr(0, e.source.size() - 1) + "G";
        EXPECT_EQ(j["result"], result);
        if (e.message.empty()) {
          EXPECT_EQ(j["status"], check ? "checked" : "converted") << j.dump();
          if (!check) converted.insert(fs::path(result).lexically_normal().string());
          continue;
        }
        any_failed = true;
        EXPECT_EQ(j["status"], "failed");
        EXPECT_EQ(j["error"], 5);
        EXPECT_EQ(j["site"], "0004:0010");
        EXPECT_EQ(j["records"], 0) << "a source of a clash was read";
        EXPECT_EQ(j["message"], e.message);
      }
      EXPECT_EQ(r.exit_code, any_failed ? 1 : 0);
      // Nothing else written: the tree as it was, but the results converted.
      for (const auto& [name, bytes] : after) {
        if (before.count(name) == 0 && converted.count(name) == 0)
          ADD_FAILURE() << name << " written";
      }
      for (const auto& [name, bytes] : before) {
        if (converted.count(name) != 0) continue;
        EXPECT_EQ(after.count(name) != 0 ? after[name] : "(gone)", bytes) << name;
      }
    }
  }
}

// Standard output onto a result: under the result's name, another name of
// its file, or behind a symbolic link that leads to it. The source fails
// with 5 at 0004:0010, as durvek fails there, the file keeps the whole
// report, and nothing else is written; standard output onto another file
// changes nothing.
TEST(BatchStandardOutput, OntoAResultIsRefusedAsDurvekRefusesIt) {
  struct Case {
    const char* what;
    const char* stdout_file;
    const char* hard_link;  // of A.SIG, made before, or nullptr
    const char* sym_link;   // A.SIG made a link to stdout_file, or nullptr
    bool refused;
  };
  const Case cases[] = {
      {"under the result's name", "A.SIG", nullptr, nullptr, true},
      {"another name of the result's file", "run.log", "run.log", nullptr, true},
      {"behind a symbolic link", "out.txt", nullptr, "out.txt", true},
      {"another file", "out.txt", nullptr, nullptr, false},
  };
  const std::string refusal =
      "the result A.SIG is the file standard output writes to, where this report goes, and is "
      "left as it was: send standard output to another file";
  // The source A.SI1 and its old result as the case lays it out.
  auto lay_out = [](const TempDir& dir, const Case& c) {
    dir.Write("A.SI1", kSource);
    if (c.sym_link != nullptr) {
      dir.Write(c.sym_link, "");
      fs::create_symlink(c.sym_link, dir / "A.SIG");
    } else {
      dir.Write("A.SIG", "old");
    }
    if (c.hard_link != nullptr) {
      ASSERT_EQ(link((dir / "A.SIG").c_str(), (dir / c.hard_link).c_str()), 0);
    }
  };
  for (const Case& c : cases) {
    for (bool json_report : {false, true}) {
      for (bool check : {false, true}) {
        SCOPED_TRACE(std::string(c.what) + (json_report ? " --json" : "") +
                     (check ? " --check" : ""));
        TempDir dir;
        lay_out(dir, c);
        dir.Write("B.SI1", kSource);
        RunOptions opt;
        opt.stdout_to = Stdout::File;
        opt.stdout_file = c.stdout_file;
        std::vector<std::string> args{"--jobs", "1", "8"};
        if (json_report) args.insert(args.begin(), "--json");
        if (check) args.insert(args.begin(), "--check");
        RunResult r = RunBatch(dir, args, opt);
        EXPECT_EQ(r.exit_code, c.refused ? 1 : 0);
        std::string want;
        if (json_report) {
          std::string status = check ? "checked" : "converted";
          if (c.refused) {
            want = json{{"source", "A.SI1"},  {"result", "A.SIG"},
                        {"status", "failed"}, {"records", 1},
                        {"error", 5},         {"site", "0004:0010"},
                        {"line", nullptr},    {"column", nullptr},
                        {"message", refusal}, {"warnings", json::array()},
                        {"version", 2}}
                       .dump() +
                   "\n";
          } else {
            want = json{{"source", "A.SI1"},  {"result", "A.SIG"},
                        {"status", status},   {"records", 1},
                        {"error", nullptr},   {"site", nullptr},
                        {"line", nullptr},    {"column", nullptr},
                        {"message", nullptr}, {"warnings", json::array()},
                        {"version", 2}}
                       .dump() +
                   "\n";
          }
          want += json{{"source", "B.SI1"},  {"result", "B.SIG"},
                       {"status", status},   {"records", 1},
                       {"error", nullptr},   {"site", nullptr},
                       {"line", nullptr},    {"column", nullptr},
                       {"message", nullptr}, {"warnings", json::array()},
                       {"version", 2}}
                      .dump() +
                  "\n";
          want += json{{"summary",
                        {{status, 1 + (c.refused ? 0 : 1)},
                         {"failed", c.refused ? 1 : 0},
                         {"warned", 0}}},
                       {"version", 2}}
                      .dump() +
                  "\n";
        } else if (c.refused) {
          want = "A.SI1: error 5: " + refusal + "\n    Runtime error 005 at 0004:0010.\n";
        }
        // The whole report stands in the file standard output was given,
        // read by its name after the run.
        EXPECT_EQ(r.output, want);
        if (c.sym_link != nullptr) {
          EXPECT_TRUE(fs::is_symlink(dir / "A.SIG"));
        }
        if (!c.refused) {
          EXPECT_EQ(dir.Exists("A.SIG") && dir.Read("A.SIG") != "old", !check);
        }
        EXPECT_EQ(dir.Exists("B.SIG"), !check);
        for (const auto& e : fs::directory_iterator(dir.path())) {
          EXPECT_NE(e.path().extension(), ".tmp") << e.path();
        }
      }
    }
    // durvek in the same place fails with the same number at the same site.
    if (c.refused) {
      TempDir dir;
      lay_out(dir, c);
      RunOptions opt;
      opt.stdout_to = Stdout::File;
      opt.stdout_file = c.stdout_file;
      RunResult d = RunDurvek(dir, {"8"}, opt);
      EXPECT_NE(d.output.find("Runtime error 005 at 0004:0010.\r\n"), std::string::npos)
          << c.what << ": " << d.output;
    }
  }
}

// The JSON report, every member of each kind of line by name and value: a
// source converted, one checked, one failed at a place in its source, one
// failed without a place, one converted with a warning (its place a line
// without a column), and the summary, its first count "checked" under
// --check; every line of the second form (version 2).
TEST(BatchJson, EveryMemberOfEveryKindOfLineByNameAndValue) {
  TempDir dir;
  dir.Write("C.SI1", kSource);
  dir.Write("F.SI1",
            "T\r\nHD 1\r\n     1      2      3    4\r\n     1  40000      3    4\r\n 0\r\n");
  dir.Write("RO.SI1", kSource);
  dir.Write("RO.SIG", "old");
  chmod((dir / "RO.SIG").c_str(), 0444);
  dir.Write("W.SI1", "T\nX\r\nHD 1\r\n 0\r\n");
  dir.Write("X.SI1",
            "T\r\nHD 1\r\n    10      2      3    4\r\n 0 end\r\n     7      7      7    7\r\n");
  auto line = [](const char* source, const char* status, int records) {
    std::string result = source;
    result.back() = 'G';
    return json{{"source", source},          {"result", result},  {"status", status},
                {"records", records},        {"error", nullptr},  {"site", nullptr},
                {"line", nullptr},           {"column", nullptr}, {"message", nullptr},
                {"warnings", json::array()}, {"version", 2}};
  };
  for (bool check : {false, true}) {
    SCOPED_TRACE(check ? "--check" : "converted");
    const char* done = check ? "checked" : "converted";
    json converted = line("C.SI1", done, 1);
    json failed = line("F.SI1", "failed", 1);
    failed["error"] = 201;
    failed["site"] = "0002:0080";
    failed["line"] = 4;
    failed["column"] = 8;
    failed["message"] =
        "the colB value 40000 (columns 8-13: ' 40000') is outside -32768...32767; a field holds "
        "a whole number within that range, written right-aligned";
    json refused = line("RO.SI1", "failed", 1);
    refused["error"] = 5;
    refused["site"] = "0004:0010";
    refused["message"] = std::string("the result RO.SIG cannot be replaced: ") + kReadOnlyWords;
    json warned = line("W.SI1", done, 0);
    warned["warnings"] = json::array(
        {{{"line", 1},
          {"column", nullptr},
          {"message",
           "1 line end(s) of LF alone, from this line on, which do not end a line in this format: "
           "each joins the line after it to its own, so that 1 line(s) before the end marker are "
           "not read as lines of their own (records lost, or read as the header); give the file CR "
           "LF line ends: sed -i 's/\\r*$/\\r/' 'W.SI1'"}}});
    json past = line("X.SI1", done, 1);
    past["warnings"] = json::array(
        {{{"line", 4},
          {"column", 2},
          {"message",
           "the records end at this line (its second character is 0), but 1 later line(s) hold "
           "data, from line 5, which are not converted; if this line is a record, a value "
           "written left-aligned (such as '10' in the first field) made it the end marker: write "
           "numbers right-aligned"}}});
    json summary = {{"summary", {{done, 3}, {"failed", 2}, {"warned", 2}}}, {"version", 2}};
    const json want[] = {converted, failed, refused, warned, past, summary};

    std::vector<std::string> args{"--json", "8"};
    if (check) args.insert(args.begin(), "--check");
    RunResult r = RunBatch(dir, args);
    EXPECT_EQ(r.exit_code, 1);
    std::vector<json> lines = JsonLines(r.output);
    ASSERT_EQ(lines.size(), std::size(want)) << r.output;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(lines[i], want[i]) << "got  " << lines[i].dump() << "\nwant " << want[i].dump();
    }
  }
}

// A source's text quoted in a message (a field of a tab and a Latin-1
// byte) is in the shown form once, the same in the text report and JSON.
TEST(BatchJson, FieldTextInAMessageIsShownOnceAsInTheText) {
  TempDir dir;
  dir.Write("A.SI1",
            "T\r\nHD 1\r\n     1 \t  \xE9"
            "2      3    4\r\n 0\r\n");
  const std::string quoted = "'\\x09  \\xE92 '";
  RunResult text = RunBatch(dir, {"--check", "8"});
  EXPECT_NE(text.output.find("A.SI1:3:8: warning: the colB field (columns 8-13: " + quoted + ")"),
            std::string::npos)
      << text.output;
  RunResult j = RunBatch(dir, {"--check", "--json", "8"});
  json w = BySource(j.output)["A.SI1"]["warnings"][0];
  EXPECT_EQ(w["line"], 3);
  EXPECT_EQ(w["column"], 8);
  std::string message = w["message"];
  EXPECT_NE(text.output.find("warning: " + message + "\n"), std::string::npos) << message;
}

#endif  // _WIN32

}  // namespace
}  // namespace durvek::testing
