// durvek-batch over archives as labs keep them, run as a process in real
// trees: results in a tree of their own (--output) with the archive left
// read-only (no write permission, and a read-only bind mount where one can
// be made), reruns that convert only what changed (--update), lists from
// find -print0 (--files0-from), --exclude, and four shards run at once.
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "batch/select.h"
#include "batch/update_log.h"
#include "support/harness.h"
#include "support/scenarios.h"

namespace durvek::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// What a shell command did: its exit code, standard output and error.
struct Ran {
  int code;
  std::string out;
  std::string err;
};

// sh -c COMMAND in dir, with $B the built durvek-batch; the streams go to
// files of a directory of their own, so that the tree sees none of them.
Ran Sh(const std::string& dir, const std::string& command) {
  static TempDir streams;
  setenv("B", BatchBinary(), 1);
  std::string full = "cd '" + dir + "' && { " + command + " ; } >'" + streams.path() + "/out' 2>'" +
                     streams.path() + "/err'";
  int status = std::system(full.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadAll(streams / "out"),
          ReadAll(streams / "err")};
}

std::vector<json> JsonLines(const std::string& out) {
  std::vector<json> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) lines.push_back(json::parse(line));
  return lines;
}

// The sources of a JSON report by their status.
std::map<std::string, std::string> Statuses(const std::string& out) {
  std::map<std::string, std::string> by;
  for (const json& j : JsonLines(out)) {
    if (!j.contains("summary")) by[j["source"]] = j["status"];
  }
  return by;
}

std::set<std::string> WithStatus(const std::string& out, const std::string& status) {
  std::set<std::string> which;
  for (const auto& [source, s] : Statuses(out)) {
    if (s == status) which.insert(source);
  }
  return which;
}

// Every entry under root: kind and mode, size, times to the nanosecond and
// a file's bytes, read without moving its access time (a directory's, which
// the listing here moves, is left out).
std::map<std::string, std::string> Snapshot(const std::string& root) {
  std::map<std::string, std::string> snap;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    struct stat st;
    lstat(e.path().c_str(), &st);
    std::ostringstream s;
    s << st.st_mode << " " << st.st_size << " " << st.st_mtim.tv_sec << "." << st.st_mtim.tv_nsec
      << " " << st.st_ctim.tv_sec << "." << st.st_ctim.tv_nsec;
    if (S_ISREG(st.st_mode)) {
      s << " " << st.st_atim.tv_sec << "." << st.st_atim.tv_nsec << " ";
      int fd = open(e.path().c_str(), O_RDONLY | O_NOATIME);
      char buf[4096];
      for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) s.write(buf, n);
      close(fd);
    }
    snap[fs::relative(e.path(), root).string()] = s.str();
  }
  return snap;
}

// The files under root (the update logs left out) with their bytes.
std::map<std::string, std::string> Files(const std::string& root) {
  std::map<std::string, std::string> files;
  if (!fs::exists(root)) return files;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    std::string name = e.path().filename().string();
    if (!e.is_regular_file() || name.starts_with(".durvek-batch.")) continue;
    files[fs::relative(e.path(), root).string()] = ReadAll(e.path().string());
  }
  return files;
}

// An archive of a few runs: clean sources at three depths, one that fails
// (a value out of range, error 201 at its line and column), one with a
// warning (data past the end marker), and a file that is no source.
const std::map<std::string, std::string>& Archive() {
  static const std::map<std::string, std::string> files = {
      {"E.SI1", ManyRecords(4, true)},
      {"runs/A.SI1", ManyRecords(20, true)},
      {"runs/B.si1", ManyRecords(3, true)},
      {"runs/WARN.SI1", ManyRecords(2, true) + "     1      2      3    4\r\n"},
      {"runs/deep/C.SI1", ManyRecords(50, true)},
      {"runs/deep/BAD.SI1",
       "T\r\nHD 1\r\n     1      2      3    4\r\n 40000      1      2    3\r\n 0\r\n"},
      {"old/D.SI1", ManyRecords(7, true)},
      {"old/notes.txt", "not a source"},
  };
  return files;
}

void BuildArchive(const std::string& root) {
  for (const auto& [name, bytes] : Archive()) WriteAll(root + "/" + name, bytes);
}

// No write permission anywhere in the tree (which root may still write:
// the snapshot is what tells that nothing was).
void TakeWritePermission(const std::string& root) {
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    chmod(e.path().c_str(), e.is_directory() ? 0555 : 0444);
  }
  chmod(root.c_str(), 0555);
}

// Each source's JSON line with its place in the tree as its key, the
// source's and result's paths left out, and the root's name taken out of
// the message.
std::map<std::string, json> ByRelative(const std::string& out, const std::string& root) {
  std::map<std::string, json> by;
  for (json j : JsonLines(out)) {
    if (j.contains("summary")) continue;
    std::string source = j["source"];
    std::string rel = source.substr(root.size() + 1);
    j.erase("source");
    j.erase("result");
    if (j["message"].is_string()) {
      std::string m = j["message"];
      for (std::size_t at; (at = m.find(root + "/")) != std::string::npos;)
        m.erase(at, root.size() + 1);
      j["message"] = m;
    }
    by[rel] = j;
  }
  return by;
}

std::string ResultOf(const std::string& source) {
  return source.substr(0, source.size() - 1) + "G";
}

class ReadOnlyArchive : public ::testing::TestWithParam<bool> {};

TEST_P(ReadOnlyArchive, ConvertedIntoOutputAsInPlaceAndLeftUntouched) {
  const bool mounted = GetParam();
  TempDir t;
  BuildArchive(t / "arc");
  BuildArchive(t / "ref");
  Ran in_place = Sh(t.path(), "$B --json 8 ref");
  ASSERT_EQ(in_place.code, 1) << in_place.err;  // BAD.SI1 fails

  TakeWritePermission(t / "arc");
  std::string root = "arc";
  if (mounted) {
    fs::create_directory(t / "ro");
    if (mount((t / "arc").c_str(), (t / "ro").c_str(), nullptr, MS_BIND, nullptr) != 0 ||
        mount(nullptr, (t / "ro").c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) !=
            0) {
      int error = errno;
      umount((t / "ro").c_str());
      GTEST_SKIP() << "no read-only bind mount can be made here (" << std::strerror(error)
                   << "; it needs CAP_SYS_ADMIN): the tree without write permission is tested "
                      "by the other case";
    }
    int fd = open((t / "ro/probe").c_str(), O_WRONLY | O_CREAT, 0644);
    EXPECT_TRUE(fd < 0 && errno == EROFS) << "the mount is not read-only";
    if (fd >= 0) close(fd);
    root = "ro";
  }
  auto before = Snapshot(t / "arc");

  Ran run = Sh(t.path(), "$B --json -o out 8 " + root);
  Ran again = Sh(t.path(), "$B --json --update -o out 8 " + root);
  Ran update = Sh(t.path(), "$B --json --update -o out 8 " + root);
  if (mounted) {
    EXPECT_EQ(umount((t / "ro").c_str()), 0) << std::strerror(errno);
  }

  EXPECT_EQ(Snapshot(t / "arc"), before) << "the archive changed";
  EXPECT_EQ(run.code, in_place.code) << run.err;
  // Each source as in place: status, records, error, site, line, column,
  // words and warnings; its result under out at its place, byte for byte.
  auto got = ByRelative(run.out, root);
  auto want = ByRelative(in_place.out, "ref");
  EXPECT_EQ(got, want);
  std::size_t results = 0;
  for (const json& j : JsonLines(run.out)) {
    if (j.contains("summary")) continue;
    std::string rel = j["source"].get<std::string>().substr(root.size() + 1);
    std::string result = "out/" + ResultOf(rel);
    if (j["status"] == "converted") {
      EXPECT_EQ(j["result"], result);
      EXPECT_EQ(ReadAll(t / result), ReadAll(t / ("ref/" + ResultOf(rel)))) << rel;
      ++results;
    } else {
      EXPECT_FALSE(fs::exists(t / result)) << rel;
    }
  }
  EXPECT_EQ(results, 6u);
  EXPECT_EQ(Files(t / "out").size(), results);
  // The first --update run finds no log and converts everything again; the
  // second finds every result up to date, and so does not read the archive.
  EXPECT_EQ(WithStatus(again.out, "converted").size(), 6u);
  EXPECT_EQ(WithStatus(update.out, "skipped").size(), 6u) << update.out;
  EXPECT_EQ(WithStatus(update.out, "failed").size(), 1u);
  EXPECT_TRUE(fs::exists(t / "out/.durvek-batch.log"));
  EXPECT_NE(update.err.find("0 converted, 6 up to date, 1 failed"), std::string::npos)
      << update.err;
}

INSTANTIATE_TEST_SUITE_P(Archive, ReadOnlyArchive, ::testing::Values(false, true),
                         [](const auto& info) {
                           return info.param ? "ReadOnlyBindMount" : "NoWritePermission";
                         });

TEST(ArchiveOutput, TwoSourcesForOneResultFailNamingEachOtherAndNothingIsWritten) {
  TempDir t;
  WriteAll(t / "d1/X.SI1", ManyRecords(2, true));
  WriteAll(t / "d2/X.SI1", ManyRecords(3, true));
  // Names that differ in case are two results here, where names are bytes.
  WriteAll(t / "d1/Y.SI1", ManyRecords(2, true));
  WriteAll(t / "d2/y.si1", ManyRecords(3, true));
  // A file where the directory of a result must be made.
  WriteAll(t / "d1/sub/Z.SI1", ManyRecords(2, true));
  WriteAll(t / "out/sub", "a file");
  Ran check = Sh(t.path(), "$B --check -o out 8 d1 d2");
  Ran r = Sh(t.path(), "$B -o out 8 d1 d2");
  EXPECT_EQ(check.out, r.out) << "--check reports otherwise";
  r = Sh(t.path(), "$B --json -o out 8 d1 d2");
  EXPECT_EQ(r.code, 1);
  std::map<std::string, json> by;
  for (const json& j : JsonLines(r.out)) {
    if (!j.contains("summary")) by[j["source"]] = j;
  }
  for (const char* source : {"d1/X.SI1", "d2/X.SI1"}) {
    const json& j = by[source];
    EXPECT_EQ(j["status"], "failed") << source;
    EXPECT_EQ(j["error"], 5);
    EXPECT_EQ(j["site"], "0004:0010");
    std::string other = std::string(source) == "d1/X.SI1" ? "d2/X.SI1" : "d1/X.SI1";
    EXPECT_NE(j["message"].get<std::string>().find("also the result of " + other),
              std::string::npos)
        << j["message"];
  }
  EXPECT_FALSE(fs::exists(t / "out/X.SIG"));
  EXPECT_EQ(by["d1/Y.SI1"]["status"], "converted");
  EXPECT_EQ(by["d2/y.si1"]["status"], "converted");
  EXPECT_EQ(
      ReadAll(t / "out/y.siG").size() > 0 && ReadAll(t / "out/Y.SIG") != ReadAll(t / "out/y.siG"),
      true);
  const json& z = by["d1/sub/Z.SI1"];
  EXPECT_EQ(z["status"], "failed");
  EXPECT_EQ(z["error"], 5);
  EXPECT_EQ(z["site"], "0004:0010");
  EXPECT_NE(z["message"].get<std::string>().find("cannot make the directory out/sub"),
            std::string::npos)
      << z["message"];
  EXPECT_EQ(ReadAll(t / "out/sub"), "a file");
}

// --update: what each change converts again, and nothing else.
TEST(ArchiveUpdate, ConvertsExactlyTheSourcesConcerned) {
  for (bool output : {true, false}) {
    SCOPED_TRACE(output ? "with --output" : "beside the sources");
    TempDir t;
    BuildArchive(t / "arc");
    std::string to = output ? " -o out" : "";
    std::string results = output ? "out/" : "arc/";
    std::string log = output ? "out/.durvek-batch.log" : "arc/.durvek-batch.log";
    auto run = [&](const std::string& clock, const std::string& extra = "") {
      return Sh(t.path(), "$B --json --update" + to + extra + " " + clock + " arc");
    };
    Ran first = run("8");
    EXPECT_EQ(WithStatus(first.out, "converted").size(), 6u);
    EXPECT_TRUE(fs::exists(t / log));
    // A run where nothing changed writes nothing, the log included.
    auto unchanged = Snapshot(t.path());
    Ran second = run("8");
    EXPECT_EQ(Snapshot(t.path()), unchanged) << "a run with nothing to convert changed the tree";
    EXPECT_EQ(WithStatus(second.out, "converted"), std::set<std::string>{});
    EXPECT_EQ(WithStatus(second.out, "skipped").size(), 6u);
    // The one that failed is tried again each time.
    EXPECT_EQ(WithStatus(second.out, "failed"), std::set<std::string>{"arc/runs/deep/BAD.SI1"});

    struct Change {
      const char* what;
      std::function<void()> make;
      std::set<std::string> converted;
    };
    std::vector<Change> changes = {
        {"a source touched",
         [&] {
           struct timespec times[2] = {{0, UTIME_NOW}, {0, UTIME_NOW}};
           utimensat(AT_FDCWD, (t / "arc/runs/A.SI1").c_str(), times, 0);
         },
         {"arc/runs/A.SI1"}},
        {"a source rewritten",
         [&] { WriteAll(t / "arc/old/D.SI1", ManyRecords(8, true)); },
         {"arc/old/D.SI1"}},
        {"a result edited by hand",
         [&] { WriteAll(t / (results + "runs/deep/C.SIG"), "edited"); },
         {"arc/runs/deep/C.SI1"}},
        {"a result removed", [&] { fs::remove(t / (results + "E.SIG")); }, {"arc/E.SI1"}},
    };
    for (const Change& c : changes) {
      SCOPED_TRACE(c.what);
      c.make();
      auto before = Snapshot(t.path());
      Ran check = Sh(t.path(), "$B --check --update" + to + " 8 arc");
      EXPECT_EQ(Snapshot(t.path()), before) << "--check --update changed the tree";
      for (const std::string& s : c.converted) {
        EXPECT_NE(check.out.find(s + ": would be converted: "), std::string::npos) << check.out;
      }
      Ran r = run("8");
      EXPECT_EQ(WithStatus(r.out, "converted"), c.converted);
      EXPECT_EQ(WithStatus(r.out, "skipped").size(), 6 - c.converted.size());
    }
    // The result removed came back as it was.
    EXPECT_EQ(ReadAll(t / (results + "E.SIG")).empty(), false);

    // Another clock converts everything; the same text again nothing.
    EXPECT_EQ(WithStatus(run("9.5").out, "converted").size(), 6u);
    EXPECT_EQ(WithStatus(run("9.5").out, "skipped").size(), 6u);

    // A damaged log, or one of another program, is never trusted.
    for (const char* damage : {"cut", "byte", "foreign"}) {
      SCOPED_TRACE(damage);
      std::string text = ReadAll(t / log);
      if (std::string(damage) == "cut") text.resize(text.size() / 2);
      if (std::string(damage) == "byte") text[text.size() / 2] ^= 1;
      if (std::string(damage) == "foreign") text = "key=value\n";
      WriteAll(t / log, text);
      Ran r = run("9.5");
      EXPECT_NE(r.err.find("warning: the update log " + log + " is ignored"), std::string::npos)
          << r.err;
      EXPECT_EQ(WithStatus(r.out, "converted").size(), 6u);
      EXPECT_EQ(WithStatus(run("9.5").out, "skipped").size(), 6u) << "no new log was written";
    }
  }
}

// A source rewritten with its size and time of last write put back is not
// seen: the decision takes the stamps alone, and reads no source.
TEST(ArchiveUpdate, UpToDateIsToldWithoutReadingTheSource) {
  TempDir t;
  BuildArchive(t / "arc");
  ASSERT_EQ(Sh(t.path(), "$B --update -o out 8 arc").code, 1);
  std::string path = t / "arc/runs/A.SI1";
  struct stat st;
  stat(path.c_str(), &st);
  std::string bytes = ReadAll(path);
  bytes[bytes.size() - 3] = '9';  // the end marker " 0" made " 9": same size
  WriteAll(path, bytes);
  struct timespec times[2] = {st.st_atim, st.st_mtim};
  utimensat(AT_FDCWD, path.c_str(), times, 0);
  Ran r = Sh(t.path(), "$B --json --update -o out 8 arc");
  EXPECT_EQ(WithStatus(r.out, "skipped").size(), 6u) << r.out;
}

TEST(ArchiveFiles0From, ListFromFindEqualsNamingThePaths) {
  TempDir t;
  BuildArchive(t / "arc");
  WriteAll(t / "arc/runs/with space.SI1", ManyRecords(2, true));
  WriteAll(t / "arc/runs/line\nend.SI1", ManyRecords(2, true));
  std::string find = "find . \\( -name '*.SI1' -o -name '*.si1' \\)";
  Ran named = Sh(t / "arc", find + " -print0 | xargs -0 $B --check --json 8");
  Ran piped = Sh(t / "arc", find + " -print0 | $B --files0-from - --check --json 8");
  EXPECT_EQ(piped.out, named.out);
  EXPECT_EQ(piped.code, 1);  // BAD.SI1 fails (xargs makes the named run's 1 its 123)
  EXPECT_EQ(named.code, 123);
  EXPECT_EQ(Statuses(piped.out).size(), 9u);
  // From a file, beside a path named on the command line; an empty entry
  // names nothing.
  WriteAll(t / "list", std::string("runs/A.SI1\0\0old/D.SI1", 21));
  Ran mixed = Sh(t / "arc", "$B --files0-from ../list --check --json 8 E.SI1");
  EXPECT_EQ(Statuses(mixed.out),
            (std::map<std::string, std::string>{
                {"E.SI1", "checked"}, {"old/D.SI1", "checked"}, {"runs/A.SI1", "checked"}}));
  // With --output the tree of the list is kept.
  Ran out = Sh(t / "arc", find + " -print0 | $B --files0-from - -o ../out 8");
  EXPECT_TRUE(fs::exists(t / "out/runs/deep/C.SIG")) << out.err;
  EXPECT_TRUE(fs::exists(t / "out/runs/with space.SIG"));
  Ran missing = Sh(t / "arc", "$B --files0-from ../none 8");
  EXPECT_EQ(missing.code, 2);
  EXPECT_NE(missing.err.find("cannot read the list of paths ../none"), std::string::npos)
      << missing.err;
}

TEST(ArchiveExclude, LeavesOutDirectoriesAndSourcesByTheirRelativePaths) {
  TempDir t;
  BuildArchive(t / "arc");
  WriteAll(t / "arc/runs/deep/old/F.SI1", ManyRecords(2, true));
  struct Case {
    std::vector<std::string> patterns;
    std::set<std::string> left_out;  // relative to arc
  };
  std::vector<Case> cases = {
      {{"old"}, {"old/D.SI1", "runs/deep/old/F.SI1"}},  // a name at any depth
      {{"/old"}, {"old/D.SI1"}},                        // anchored
      {{"deep/"}, {"runs/deep/C.SI1", "runs/deep/BAD.SI1", "runs/deep/old/F.SI1"}},
      {{"A.SI1/"}, {}},                                   // directories alone
      {{"*.si1"}, {"runs/B.si1"}},                        // case counts
      {{"runs/*.SI1"}, {"runs/A.SI1", "runs/WARN.SI1"}},  // '*' stays in its part
      {{"runs/**/*.SI1"},
       {"runs/A.SI1", "runs/WARN.SI1", "runs/deep/C.SI1", "runs/deep/BAD.SI1",
        "runs/deep/old/F.SI1"}},
      {{"[A-C].SI1", "E.*"}, {"runs/A.SI1", "runs/deep/C.SI1", "E.SI1"}},  // repeated
  };
  Ran all = Sh(t.path(), "$B --check --json 8 arc");
  std::set<std::string> every;
  for (const auto& [source, s] : Statuses(all.out)) every.insert(source.substr(4));
  ASSERT_EQ(every.size(), 8u);
  for (const Case& c : cases) {
    std::string args;
    for (const std::string& p : c.patterns) args += " --exclude '" + p + "'";
    SCOPED_TRACE(args);
    Ran r = Sh(t.path(), "$B --check --json" + args + " 8 arc");
    std::set<std::string> taken;
    for (const auto& [source, s] : Statuses(r.out)) taken.insert(source.substr(4));
    std::set<std::string> want;
    for (const std::string& s : every) {
      if (!c.left_out.contains(s)) want.insert(s);
    }
    EXPECT_EQ(taken, want);
  }
  // A path named is taken whatever the patterns.
  Ran named = Sh(t.path(), "$B --check --json --exclude '*' 8 arc/E.SI1");
  EXPECT_EQ(Statuses(named.out).size(), 1u);
}

// Four shards run at once over one tree, each with --update: every source
// converted by exactly one, the results those of one run byte for byte,
// each shard's log its own; run again, they convert nothing.
TEST(ArchiveShard, FourAtOnceConvertEachSourceOnceAsOneRun) {
  TempDir t;
  for (int i = 0; i < 60; ++i) {
    WriteAll(t / ("arc/d" + std::to_string(i % 7) + "/S" + std::to_string(i) + ".SI1"),
             ManyRecords(static_cast<std::size_t>(i + 1), true));
  }
  BuildArchive(t / "arc/lab");
  ASSERT_EQ(Sh(t.path(), "$B -o one 8 arc").code, 1);
  auto shards = [&] {
    return Sh(t.path(),
              "for k in 1 2 3 4; do $B --json --update --shard $k/4 -o many 8 arc >r$k 2>e$k & "
              "done; wait; cat r1 r2 r3 r4");
  };
  Ran r = shards();
  std::map<std::string, int> times;
  for (const json& j : JsonLines(r.out)) {
    if (!j.contains("summary")) ++times[j["source"]];
  }
  EXPECT_EQ(times.size(), 67u);
  for (const auto& [source, n] : times) EXPECT_EQ(n, 1) << source;
  EXPECT_EQ(Files(t / "many"), Files(t / "one"));
  EXPECT_EQ(Files(t / "one").size(), 66u);
  for (int k = 1; k <= 4; ++k) {
    EXPECT_TRUE(fs::exists(t / ("many/.durvek-batch." + std::to_string(k) + "-of-4.log")));
  }
  EXPECT_FALSE(fs::exists(t / "many/.durvek-batch.log"));
  Ran again = shards();
  EXPECT_EQ(WithStatus(again.out, "converted"), std::set<std::string>{});
  EXPECT_EQ(WithStatus(again.out, "skipped").size(), 66u);
  // A shard out of range is a usage error.
  for (const char* bad : {"0/4", "5/4", "1/0", "x/4", "1/4/2", "01/4", "1/"}) {
    EXPECT_EQ(Sh(t.path(), std::string("$B --check --shard ") + bad + " 8 arc").code, 2) << bad;
  }
}

TEST(ArchiveSelect, GlobsAndShardsAsDocumented) {
  struct Case {
    const char* pattern;
    std::string text;
    bool matches;
  };
  const Case cases[] = {
      {"*.SI1", "A.SI1", true},
      {"*.SI1", "a/A.SI1", false},
      {"a/*", "a/b/c", false},
      {"a/**", "a/b/c", true},
      {"**/c", "c", true},
      {"a/**/c", "a/c", true},
      {"a/**/c", "a/x/y/c", true},
      {"?", "/", false},
      {"[a-c]x", "bx", true},
      {"[!a-c]x", "bx", false},
      {"[^a]", "b", true},
      {"[]]", "]", true},
      {"[", "[", true},
      {"\\*", "*", true},
      {"\\*", "a", false},
      {"a*b*c*d*e*f*g*h*i*j*k", std::string(4000, 'a'), false},  // no blow-up
  };
  for (const Case& c : cases) {
    EXPECT_EQ(batch::GlobMatches(c.pattern, c.text), c.matches) << c.pattern << " " << c.text;
  }
  // The shards part every path once, and stay where they fall for good.
  std::map<std::uint32_t, int> count;
  for (int i = 0; i < 1000; ++i) {
    std::string path = "d/" + std::to_string(i) + ".SI1";
    int in = 0;
    for (std::uint32_t k = 1; k <= 5; ++k) {
      if (batch::Shard{k, 5}.Takes(path)) {
        ++in;
        ++count[k];
      }
    }
    EXPECT_EQ(in, 1);
  }
  for (const auto& [k, n] : count) EXPECT_GT(n, 150) << k;
  EXPECT_EQ(batch::Fnv1a64("a"), 0xaf63dc4c8601ec8cULL);  // the published FNV-1a value
}

TEST(ArchiveUpdateLog, ReadsBackWhatItWroteAndNothingDamaged) {
  batch::UpdateLog log("unused");
  batch::LogEntry e{{10, 20}, "8", "1.0.0", 3, {30, 40}, 0x0123456789abcdefULL};
  log.Record("a/B.SI1", e);
  log.Record("line\nend.SI1", e);
  std::string text = log.Text();
  batch::UpdateLog back("unused");
  std::string why;
  ASSERT_TRUE(back.Parse(text, why)) << why;
  ASSERT_NE(back.Find("line\nend.SI1"), nullptr);
  EXPECT_EQ(back.Find("a/B.SI1")->hash, e.hash);
  EXPECT_EQ(back.Text(), text);
  for (std::size_t at = 0; at < text.size(); ++at) {
    std::string damaged = text;
    damaged[at] ^= 0x20;
    EXPECT_FALSE(back.Parse(damaged, why)) << at;
    EXPECT_EQ(back.Find("a/B.SI1"), nullptr);
    EXPECT_FALSE(back.Parse(text.substr(0, at), why)) << at;
  }
}

}  // namespace
}  // namespace durvek::testing
