// durvek-batch run as a process over real trees: each source's result and
// failure against durvek run on that file alone in a fresh directory; a
// tree left exactly as it was by --check; the same report whatever the
// number of jobs; old results kept through every failure; a real SIGINT and
// SIGTERM in the middle of a run; a directory that cannot be read to its
// end, removed by the kernel or failed by a system call supervisor.
#include <dirent.h>
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <thread>

#include "support/harness.h"
#include "support/scenarios.h"
#include "support/syscall_supervisor.h"

namespace durvek::testing {
namespace {

namespace fs = std::filesystem;
namespace m = durvek::model;
using nlohmann::json;

void Make(const std::string& dir, const m::Entry& e) {
  std::string path = dir + "/" + e.name;
  if (e.kind == m::Entry::Kind::Directory) {
    fs::create_directories(path);
    return;
  }
  WriteAll(path, e.bytes);
  if (e.read_only) chmod(path.c_str(), 0444);
}

// A file's bytes or a directory's names, read without moving its access
// time, so that the snapshot itself changes no time stamp.
std::string ReadQuietly(const std::string& path, bool directory, std::vector<std::string>& names) {
  int fd = open(path.c_str(), O_RDONLY | O_NOATIME | (directory ? O_DIRECTORY : 0));
  if (fd < 0) return "(unreadable)";
  std::string bytes;
  if (directory) {
    DIR* d = fdopendir(fd);
    while (struct dirent* e = readdir(d)) {
      std::string n = e->d_name;
      if (n != "." && n != "..") names.push_back(n);
    }
    closedir(d);
    return bytes;
  }
  char buf[4096];
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) bytes.append(buf, static_cast<std::size_t>(n));
  close(fd);
  return bytes;
}

// Every entry under root: its kind, mode, bytes and time stamps.
void SnapshotInto(const std::string& root, const std::string& rel,
                  std::map<std::string, std::string>& snap) {
  std::vector<std::string> names;
  ReadQuietly(rel.empty() ? root : root + "/" + rel, true, names);
  for (const std::string& n : names) {
    std::string r = rel.empty() ? n : rel + "/" + n;
    std::string path = root + "/" + r;
    struct stat st;
    lstat(path.c_str(), &st);
    std::ostringstream s;
    s << st.st_mode << " " << st.st_size << " " << st.st_mtim.tv_sec << "." << st.st_mtim.tv_nsec
      << " " << st.st_atim.tv_sec << "." << st.st_atim.tv_nsec;
    std::vector<std::string> unused;
    if (S_ISREG(st.st_mode)) s << " " << ReadQuietly(path, false, unused);
    snap[r] = s.str();
    if (S_ISDIR(st.st_mode)) SnapshotInto(root, r, snap);
  }
}

std::map<std::string, std::string> Snapshot(const std::string& root) {
  std::map<std::string, std::string> snap;
  SnapshotInto(root, "", snap);
  return snap;
}

std::vector<json> JsonLines(const std::string& out) {
  std::vector<json> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) lines.push_back(json::parse(line));
  return lines;
}

// No temporary file is left anywhere under root.
void ExpectNoTemporaryFiles(const std::string& root) {
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    std::string name = e.path().filename().string();
    EXPECT_FALSE(name.size() > 4 && name.substr(name.size() - 4) == ".tmp") << e.path();
  }
}

// durvek on one source alone (and its old result, if any) in a fresh
// directory: the error and site of its report ("" for none) and the result.
struct Alone {
  std::string report;
  bool has_result;
  std::string result;
};

Alone DurvekAlone(const std::string& clock, const m::Entry& source, const m::Entry* old) {
  TempDir dir;
  Make(dir.path(), source);
  if (old != nullptr) Make(dir.path(), *old);
  RunResult r = RunDurvek(dir, {clock});
  Alone a;
  std::size_t at = r.output.rfind("Runtime error ");
  a.report = at == std::string::npos ? "" : r.output.substr(at + 14, 3) + " " +
                                                r.output.substr(at + 21, 9);
  std::string result = dir / m::ResultNameOf(source.name);
  a.has_result = fs::is_regular_file(result);
  if (a.has_result) a.result = ReadAll(result);
  return a;
}

// A tree of many scenarios: s00/ ... each a directory of one scenario's
// entries, and where each source and its old result stand.
struct Tree {
  std::vector<m::Entry> entries;  // names relative to the root
  std::map<std::string, const m::Entry*> by_name;
};

Tree MakeTree(std::uint64_t seed, int scenarios) {
  Tree t;
  Rng rng(seed);
  for (int i = 0; i < scenarios; ++i) {
    std::string dir = "s" + std::to_string(i);
    t.entries.push_back({dir, m::Entry::Kind::Directory, "", false});
    for (m::Entry e : MakeScenario(rng).entries) {
      e.name = dir + "/" + e.name;
      t.entries.push_back(e);
    }
  }
  for (const m::Entry& e : t.entries) t.by_name[e.name] = &e;
  return t;
}

void Build(const Tree& t, const std::string& root) {
  for (const m::Entry& e : t.entries) Make(root, e);
}

std::string Site(const json& j) {
  if (j["error"].is_null()) return "";
  char buf[8];
  std::snprintf(buf, sizeof buf, "%03d", j["error"].get<int>());
  return std::string(buf) + " " + j["site"].get<std::string>();
}

class BatchEquivalence : public ::testing::TestWithParam<const char*> {};

TEST_P(BatchEquivalence, EachSourceAsDurvekAloneAndCheckChangesNothing) {
  const std::string clock = GetParam();
  Tree tree = MakeTree(std::hash<std::string>{}(clock), 40);
  TempDir one, many, checked;
  Build(tree, one.path());
  Build(tree, many.path());
  Build(tree, checked.path());

  auto before = Snapshot(checked.path());
  RunResult check = RunBatch(checked, {"--check", "--json", clock});
  EXPECT_EQ(Snapshot(checked.path()), before) << "--check changed the tree";

  RunResult jobs1 = RunBatch(one, {"--jobs", "1", "--json", clock});
  RunResult jobsN = RunBatch(many, {"--json", clock});
  ASSERT_EQ(jobs1.output, jobsN.output) << "the report depends on the number of jobs";
  EXPECT_EQ(Snapshot(one.path()).size(), Snapshot(many.path()).size());
  ExpectNoTemporaryFiles(one.path());

  std::vector<json> lines = JsonLines(jobs1.output);
  std::vector<json> check_lines = JsonLines(check.output);
  ASSERT_EQ(lines.size(), check_lines.size());
  ASSERT_FALSE(lines.empty());
  ASSERT_TRUE(lines.back().contains("summary"));
  int failed = 0;
  std::string previous;
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    const json& j = lines[i];
    std::string source = j["source"];
    EXPECT_LT(previous, source) << "not in the order of the paths";
    previous = source;
    // The same failures, or none, with --check.
    EXPECT_EQ(Site(check_lines[i]), Site(j)) << source;
    auto it = tree.by_name.find(source);
    ASSERT_NE(it, tree.by_name.end()) << source;
    std::string result_name = m::ResultNameOf(source);
    auto old = tree.by_name.find(result_name);
    const m::Entry* old_entry = old == tree.by_name.end() ? nullptr : old->second;
    // durvek alone on it, with the source under its own name.
    m::Entry source_alone = *it->second;
    source_alone.name = fs::path(source).filename().string();
    m::Entry old_alone;
    if (old_entry != nullptr) {
      old_alone = *old_entry;
      old_alone.name = fs::path(result_name).filename().string();
    }
    Alone alone = DurvekAlone(clock, source_alone, old_entry ? &old_alone : nullptr);
    EXPECT_EQ(Site(j), alone.report) << source;
    std::string batch_result = one / result_name;
    if (j["status"] == "converted") {
      EXPECT_TRUE(alone.report.empty()) << source;
      EXPECT_EQ(ReadAll(batch_result), alone.result) << source;
    } else {
      ++failed;
      EXPECT_EQ(j["status"], "failed");
      // An old result stays exactly as it was; none appears where there was none.
      if (old_entry == nullptr) {
        EXPECT_FALSE(fs::exists(batch_result)) << source;
      } else if (old_entry->kind == m::Entry::Kind::File) {
        EXPECT_EQ(ReadAll(batch_result), old_entry->bytes) << source;
      }
      EXPECT_FALSE(j["message"].get<std::string>().empty());
    }
  }
  EXPECT_EQ(lines.back()["summary"]["failed"], failed);
  EXPECT_EQ(jobs1.exit_code, failed > 0 ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Clocks, BatchEquivalence, ::testing::Values("8", "4.77", "2.5", "35.8", "1E-5"));

// The place and the cause a failure is reported with.
TEST(BatchReport, NamesTheLineTheColumnAndTheCause) {
  struct Case {
    const char* clock;
    std::string bytes;
    const char* where;   // PATH:LINE:COLUMN: error NNN
    const char* words;   // in the message
    const char* report;  // durvek's line
  };
  std::string many = ManyRecords(5001, true);
  const Case cases[] = {
      {"8", "T\r\nHD 99999\r\n 0\r\n", "A.SI1:2:4: error 201", "header value 99999",
       "Runtime error 201 at 0002:0050."},
      {"8", "T\r\nHD 1\r\n     1      2      3    4\r\n     1  40000      3    4\r\n 0\r\n",
       "A.SI1:4:8: error 201", "colB value 40000", "Runtime error 201 at 0002:0080."},
      {"8", "T\r\nHD 1\r\n     1      2 -40000    4\r\n 0\r\n", "A.SI1:3:15: error 201",
       "colC value -40000", "Runtime error 201 at 0002:0090."},
      {"2", "T\r\nHD 1\r\n-32768 -24576 -16384    4\r\n 30000      2      3    4\r\n 0\r\n",
       "A.SI1:4:1: error 201", "colA value 30000 rescaled", "Runtime error 201 at 0003:0080."},
      // The records that run out of text are placed where the text ends.
      {"8", "T\nHD 1\n 0\n", "A.SI1:1: error 201", "LF alone", "Runtime error 201 at 0002:00A0."},
      {"8", "T\r\nHD 1\r\n     1      2      3    4\r\n", "A.SI1:3: error 201",
       "no end marker after line 3", "Runtime error 201 at 0002:00A0."},
      {"8", many, "A.SI1:5003: error 201", "5001st record", "Runtime error 201 at 0002:00A0."},
  };
  for (const Case& c : cases) {
    TempDir dir;
    dir.Write("A.SI1", c.bytes);
    RunResult r = RunBatch(dir, {c.clock});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.output.find(std::string(c.where) + ": "), std::string::npos) << r.output;
    EXPECT_NE(r.output.find(c.words), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("\n    " + std::string(c.report) + "\n"), std::string::npos) << r.output;
    EXPECT_FALSE(dir.Exists("A.SIG"));
  }
}

// A result refused with 5, and a dangling link as a source, in the words of
// what stands there, each at durvek's own error and site for that file
// alone; the words are the message of the text report and of JSON alike.
TEST(BatchReport, SaysWhichRefusalItIs) {
  const std::string source = "T\r\nHD 1\r\n 0\r\n";
  const std::string kept = ", and is left as it was";
  struct Case {
    const char* what;
    std::function<void(const TempDir&)> lay_out;  // besides A.SI1
    std::string message;
    const char* report;
  };
  const Case cases[] = {
      {"read-only", [](const TempDir& d) { d.Write("A.SIG", "old"); chmod((d / "A.SIG").c_str(), 0444); },
       "the result A.SIG cannot be replaced: it is read-only (no write permission bit; on "
       "Windows, the read-only attribute)" + kept + ": make it writable, or remove it, and "
       "convert again",
       "005 0004:0010"},
      {"a directory", [](const TempDir& d) { fs::create_directory(d / "A.SIG"); },
       "the result A.SIG cannot be written: a directory of that name stands in its place" + kept +
           ": rename or remove it, and convert again",
       "005 0004:0010"},
      {"a FIFO", [](const TempDir& d) { mkfifo((d / "A.SIG").c_str(), 0644); },
       "the result A.SIG cannot be written: in its place stands an entry that is not a regular "
       "file (a named pipe, a device or a socket)" + kept + ": rename or remove it, and convert "
       "again",
       "005 0004:0010"},
      {"a dangling link", [](const TempDir& d) { fs::create_symlink("nowhere", d / "A.SIG"); },
       "the result A.SIG cannot be written: it is a symbolic link whose target is missing, where "
       "neither tool creates a file" + kept + ": remove the link, or create the file it leads "
       "to, and convert again",
       "005 0004:0010"},
      {"a link to a read-only file",
       [](const TempDir& d) {
         d.Write("old", "old");
         chmod((d / "old").c_str(), 0444);
         fs::create_symlink("old", d / "A.SIG");
       },
       "the result A.SIG cannot be replaced: it is a symbolic link to a read-only file (no write "
       "permission bit; on Windows, the read-only attribute)" + kept + ": make it writable, or "
       "remove it, and convert again",
       "005 0004:0010"},
      {"a link to a directory",
       [](const TempDir& d) {
         fs::create_directory(d / "sub");
         fs::create_directory_symlink("sub", d / "A.SIG");
       },
       "the result A.SIG cannot be written: it is a symbolic link to a directory" + kept +
           ": rename or remove it, and convert again",
       "005 0004:0010"},
      {"a dangling link as the source",
       [](const TempDir& d) {
         fs::remove(d / "A.SI1");
         fs::create_symlink("gone.txt", d / "A.SI1");
       },
       "cannot open the source: it is a symbolic link whose target is missing: restore the file "
       "it leads to, or remove the link",
       "002 0002:0010"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir batch, alone;
    for (const TempDir* d : {&batch, &alone}) {
      d->Write("A.SI1", source);
      c.lay_out(*d);
    }
    RunResult text = RunBatch(batch, {"8"});
    EXPECT_EQ(text.exit_code, 1);
    int error = std::stoi(std::string(c.report, 3));
    char head[64];
    std::snprintf(head, sizeof head, "A.SI1: error %d: ", error);
    std::string runtime = std::string("\n    Runtime error ") + std::string(c.report, 3) + " at " +
                          (c.report + 4) + ".\n";
    EXPECT_EQ(text.output, head + c.message + runtime);
    RunResult j = RunBatch(batch, {"--json", "8"});
    std::vector<json> lines = JsonLines(j.output);
    ASSERT_EQ(lines.size(), 2u) << j.output;
    EXPECT_EQ(lines[0]["message"], c.message);
    EXPECT_EQ(Site(lines[0]), c.report);
    // durvek on the same file alone: the same error number and site, its
    // exit code the error number.
    RunResult d = RunDurvek(alone, {"8"});
    EXPECT_EQ(d.exit_code, error);
    std::string durvek_report = runtime.substr(5, runtime.size() - 6) + "\r\n";
    EXPECT_NE(d.output.find(durvek_report), std::string::npos) << d.output;
  }
  // A path given that is a dangling link.
  TempDir dir;
  fs::create_symlink("gone.txt", dir / "B.SI1");
  RunResult r = RunBatch(dir, {"8", "B.SI1"});
  EXPECT_NE(r.output.find("B.SI1: error 2: cannot follow this path: it is a symbolic link whose "
                          "target is missing"),
            std::string::npos)
      << r.output;
}

// A header value that cannot be rescaled at the clock names the span of
// those that can, and the span holds as durvek takes it: its ends convert,
// the values just past them fail at durvek's site.
TEST(BatchReport, AHeaderThatCannotBeRescaledGivesTheSpanThatCan) {
  const struct {
    const char* clock;
    int value;
    int low;
    int high;
  } cases[] = {{"8", 30000, -2515, 22683}, {"35.8", -100, 13383, 17384}, {"1E-5", 0, 4373, 32767}};
  auto header = [](int v) { return "T\r\nHD " + std::to_string(v) + "\r\n 0\r\n"; };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.clock);
    TempDir dir;
    dir.Write("A.SI1", header(c.value));
    RunResult r = RunBatch(dir, {"--json", c.clock});
    std::vector<json> lines = JsonLines(r.output);
    ASSERT_EQ(lines.size(), 2u) << r.output;
    EXPECT_EQ(Site(lines[0]), "201 0003:0050");
    EXPECT_EQ(lines[0]["line"], 2);
    EXPECT_EQ(lines[0]["column"], 4);
    EXPECT_EQ(lines[0]["message"], "the header value " + std::to_string(c.value) +
                                       " rescaled at the clock " + c.clock +
                                       " MHz leaves -32768...32767; at this clock the header "
                                       "values " +
                                       std::to_string(c.low) + "..." + std::to_string(c.high) +
                                       " can be rescaled");
    for (int v : {c.low - 1, c.low, c.high, c.high + 1}) {
      if (v < -32768 || v > 32767) continue;
      TempDir alone;
      alone.Write("A.SI1", header(v));
      RunResult d = RunDurvek(alone, {c.clock});
      bool inside = v >= c.low && v <= c.high;
      EXPECT_EQ(d.exit_code, inside ? 0 : 201) << v;
      if (!inside) {
        EXPECT_NE(d.output.find("Runtime error 201 at 0003:0050."), std::string::npos);
      }
    }
  }
}

// What durvek takes without a word is named, and --strict fails on it.
TEST(BatchReport, WarnsOfWhatDurvekTakesSilently) {
  TempDir dir;
  // A left-aligned 10 in the first field reads as the end marker.
  dir.Write("LEFT.SI1", "T\r\nHD 1\r\n    10      2      3    4\r\n10         2      3    4\r\n"
                        "     5      5      5    5\r\n 0\r\n");
  dir.Write("LONG.SI1", std::string(300, 'x') + "\r\nHD 1\r\n 0\r\n");
  dir.Write("LF.SI1", "T\r\nHD 1\n2\r\n 0\r\n");
  RunResult r = RunBatch(dir, {"8"});
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_NE(r.output.find("LEFT.SI1:4:2: warning: the records end at this line"), std::string::npos)
      << r.output;
  EXPECT_NE(r.output.find("LONG.SI1:1:256: warning: the title has 300 characters"),
            std::string::npos);
  EXPECT_NE(r.output.find("LF.SI1:2: warning: 1 line end(s) of LF alone"), std::string::npos);
  EXPECT_TRUE(dir.Exists("LEFT.SIG"));
  TempDir strict;
  strict.Write("LEFT.SI1", dir.Read("LEFT.SI1"));
  EXPECT_EQ(RunBatch(strict, {"--strict", "8"}).exit_code, 1);
  EXPECT_EQ(RunBatch(strict, {"--strict=durvek", "8"}).exit_code, 1);
}

// More than 246 sources in a directory: all converted, and the one warning
// of each such directory, with the count, stands on the first (in the order
// of the paths) of the sources durvek run there would leave; --strict does
// not fail on it (a batch user has lost nothing), --strict=durvek does.
TEST(BatchTree, MoreThan246SourcesNamesTheOnesDurvekLeavesOnceADirectory) {
  struct Dir {
    const char* name;
    int sources;
  };
  const Dir dirs[] = {{"many", 250}, {"one", 247}, {"full", 246}};
  TempDir batch_dir;
  std::map<std::string, std::string> first_left;  // by directory: the path of the warned source
  for (const Dir& d : dirs) {
    TempDir durvek_dir;
    fs::create_directory(batch_dir / d.name);
    for (int i = 0; i < d.sources; ++i) {
      std::string name = "F" + std::to_string(i) + ".SI1";
      std::string bytes = "T" + std::to_string(i) + "\r\nHD 1\r\n 0\r\n";
      batch_dir.Write(std::string(d.name) + "/" + name, bytes);
      durvek_dir.Write(name, bytes);
    }
    RunDurvek(durvek_dir, {"8"});
    for (int i = 0; i < d.sources; ++i) {
      std::string name = "F" + std::to_string(i) + ".SI1";
      std::string path = std::string(d.name) + "/" + name;
      if (durvek_dir.Exists(m::ResultNameOf(name)) ||
          (first_left.count(d.name) != 0 && first_left[d.name] < path)) {
        continue;
      }
      first_left[d.name] = path;
    }
  }
  EXPECT_EQ(first_left.count("full"), 0u);
  RunResult r = RunBatch(batch_dir, {"--json", "8"});
  EXPECT_EQ(r.exit_code, 0);
  std::map<std::string, json> warned;
  for (const json& j : JsonLines(r.output)) {
    if (j.contains("summary")) {
      EXPECT_EQ(j["summary"]["warned"], 2);
      continue;
    }
    EXPECT_EQ(j["status"], "converted");
    if (!j["warnings"].empty()) warned[j["source"]] = j["warnings"];
  }
  ASSERT_EQ(warned.size(), 2u) << r.output;
  const struct {
    const char* dir;
    const char* count;
    const char* left;
  } want[] = {{"many", "250", "4"}, {"one", "247", "1"}};
  for (const auto& w : want) {
    const json& list = warned[first_left[w.dir]];
    ASSERT_EQ(list.size(), 1u) << first_left[w.dir] << "\n" << r.output;
    EXPECT_TRUE(list[0]["line"].is_null() && list[0]["column"].is_null());
    EXPECT_EQ(list[0]["message"],
              std::string("its directory holds ") + w.count +
                  " sources, and durvek run there would take only the first 246 it lists and "
                  "leave the other " +
                  w.left +
                  " without a word, this one among them; durvek-batch converts every one of "
                  "them, so nothing is lost here: with durvek alone, convert them in directories "
                  "of at most 246 sources each");
  }
  // The text report: the same warning, without a line or column.
  RunResult text = RunBatch(batch_dir, {"--check", "8"});
  EXPECT_NE(text.output.find(first_left["many"] + ": warning: its directory holds 250 sources"),
            std::string::npos)
      << text.output;
  EXPECT_EQ(RunBatch(batch_dir, {"--check", "--strict", "8"}).exit_code, 0);
  EXPECT_EQ(RunBatch(batch_dir, {"--check", "--strict=durvek", "8"}).exit_code, 1);
  EXPECT_EQ(RunBatch(batch_dir, {"--check", "--strict=other", "8"}).exit_code, 2);
}

// One slow source first in order and many quick ones after it: the workers
// run ahead of the report only as far as the outcomes it holds, then wait
// for it to move on, and every source is still reported once, in the order
// of the paths, as one job reports it. The slow one is some 20 MB of text
// after the fields, which is read and looked at but not converted.
TEST(BatchTree, ASlowSourceHoldsTheWorkersOnlyAsFarAsTheReportHolds) {
  TempDir dir;
  std::string slow = "SLOW\r\nHD 100\r\n";
  const std::string tail(4000, 'x');
  for (int i = 0; i < 5000; ++i) slow += "     1      2      3    4 " + tail + "\r\n";
  slow += " 0\r\n";
  dir.Write("A0.SI1", slow);
  for (int i = 0; i < 3000; ++i) {
    dir.Write("B" + std::to_string(10000 + i) + ".SI1",
              "T" + std::to_string(i) + "\r\nHD 1\r\n" + std::to_string(i % 7) + "\r\n 0\r\n");
  }
  auto report = [&](const char* jobs) {
    RunOptions opt;
    opt.in_child = [] { alarm(30); };  // a run that hangs ends by SIGALRM
    RunResult r = RunBatch(dir, {"--check", "--json", "--jobs", jobs, "8"}, opt);
    EXPECT_EQ(r.exit_code, 0) << jobs << " jobs";
    return r.output;
  };
  std::string one = report("1");
  std::vector<json> lines = JsonLines(one);
  ASSERT_EQ(lines.size(), 3002u);
  EXPECT_EQ(lines[0]["source"], "A0.SI1");
  EXPECT_EQ(lines[0]["records"], 5000);
  EXPECT_EQ(lines[3001]["summary"]["checked"], 3001);
  for (const char* jobs : {"3", "16"}) EXPECT_EQ(report(jobs), one) << jobs << " jobs";
}

// A failure at any step keeps the old result and leaves no temporary file:
// a result durvek refuses (read-only, a directory), and a write that fails.
TEST(BatchTree, FailuresKeepOldResults) {
  TempDir dir;
  std::string source = ManyRecords(200, true);
  dir.Write("RO.SI1", source);
  dir.Write("RO.SIG", "old read-only");
  chmod((dir / "RO.SIG").c_str(), 0444);
  dir.Write("DIR.SI1", source);
  fs::create_directory(dir / "DIR.SIG");
  dir.Write("FULL.SI1", ManyRecords(200, true));
  dir.Write("FULL.SIG", "old result");
  dir.Write("OK.SI1", "T\r\nHD 1\r\n 0\r\n");
  RunOptions limit;
  limit.in_child = [] {
    struct rlimit rl{1000, 1000};
    setrlimit(RLIMIT_FSIZE, &rl);
  };
  RunResult r = RunBatch(dir, {"--json", "--jobs", "1", "8"}, limit);
  EXPECT_EQ(r.exit_code, 1);
  std::map<std::string, std::string> sites;
  for (const json& j : JsonLines(r.output)) {
    if (!j.contains("summary")) sites[j["source"]] = Site(j);
  }
  EXPECT_EQ(sites["RO.SI1"], "005 0004:0010");
  EXPECT_EQ(sites["DIR.SI1"], "005 0004:0010");
  // Placed where durvek, writing in blocks, meets the limit: at a record.
  EXPECT_EQ(sites["FULL.SI1"], "101 0004:0040");
  EXPECT_EQ(sites["OK.SI1"], "");
  EXPECT_EQ(dir.Read("RO.SIG"), "old read-only");
  EXPECT_EQ(dir.Read("FULL.SIG"), "old result");
  EXPECT_TRUE(fs::is_directory(dir / "DIR.SIG"));
  EXPECT_TRUE(dir.Exists("OK.SIG"));
  ExpectNoTemporaryFiles(dir.path());
}

// A write the system stops, under a file-size limit at every kind of
// place (inside the first block, at a block's edge and just past it, deep
// in the records, in the last block): the batch writes the result in one
// request, yet gives the number and site durvek gives for the same file,
// as durvek's block that holds the limit meets it.
TEST(BatchTree, AWriteThatFailsIsPlacedAsDurvekPlacesIt) {
  const std::string source = ManyRecords(300, true);
  std::size_t length = 0;
  {
    TempDir probe;
    probe.Write("A.SI1", source);
    ASSERT_EQ(RunDurvek(probe, {"8"}).exit_code, 0);
    length = probe.Read("A.SIG").size();
  }
  ASSERT_GT(length, 5000u);
  for (std::size_t limit : {std::size_t{0}, std::size_t{40}, std::size_t{127}, std::size_t{128},
                            std::size_t{129}, std::size_t{1000}, std::size_t{4096}, length - 130,
                            length - 5, length - 1}) {
    SCOPED_TRACE("limit " + std::to_string(limit) + " of " + std::to_string(length));
    RunOptions options;
    options.in_child = [limit] {
      struct rlimit rl{limit, limit};
      setrlimit(RLIMIT_FSIZE, &rl);
    };
    TempDir alone, batch;
    alone.Write("A.SI1", source);
    batch.Write("A.SI1", source);
    RunResult d = RunDurvek(alone, {"8"}, options);
    std::size_t at = d.output.rfind("Runtime error ");
    ASSERT_NE(at, std::string::npos) << d.output;
    std::string durvek_site = d.output.substr(at + 14, 3) + " " + d.output.substr(at + 21, 9);
    RunResult b = RunBatch(batch, {"--json", "8"}, options);
    std::vector<json> lines = JsonLines(b.output);
    ASSERT_EQ(lines.size(), 2u) << b.output;
    EXPECT_EQ(Site(lines[0]), durvek_site);
    EXPECT_FALSE(batch.Exists("A.SIG"));
    ExpectNoTemporaryFiles(batch.path());
  }
}

// Symbolic links: a link to a directory met in the search is not searched
// (one named on the command line is), a result that is a
// link to a file is written through, a dangling one is refused; a path that
// is not there is an error naming it, and the rest goes on.
TEST(BatchTree, LinksAndMissingPaths) {
  TempDir dir;
  const std::string source = "T\r\nHD 16384\r\n  1000   -250      0   40\r\n 0\r\n";
  fs::create_directories(dir / "real");
  dir.Write("real/IN.SI1", source);
  fs::create_directories(dir / "work");
  fs::create_directory_symlink("../real", dir / "work/linked");
  dir.Write("work/A.SI1", source);
  dir.Write("elsewhere.txt", "old");
  fs::create_symlink("../elsewhere.txt", dir / "work/A.SIG");
  dir.Write("work/B.SI1", source);
  fs::create_symlink("../nowhere", dir / "work/B.SIG");
  RunResult r = RunBatch(dir, {"--json", "8", "work", "missing"});
  EXPECT_EQ(r.exit_code, 1);
  std::map<std::string, std::string> sites;
  for (const json& j : JsonLines(r.output)) {
    if (!j.contains("summary")) sites[j["source"]] = Site(j);
  }
  EXPECT_EQ(sites.count("work/linked/IN.SI1"), 0u) << r.output;
  EXPECT_EQ(sites["work/A.SI1"], "");
  EXPECT_EQ(sites["work/B.SI1"], "005 0004:0010");
  EXPECT_EQ(sites["missing"], "002 0001:0080");
  EXPECT_TRUE(fs::is_symlink(dir / "work/A.SIG"));
  TempDir alone;
  alone.Write("A.SI1", source);
  RunDurvek(alone, {"8"});
  EXPECT_EQ(dir.Read("elsewhere.txt"), alone.Read("A.SIG"));
  EXPECT_TRUE(fs::is_symlink(dir / "work/B.SIG"));
  EXPECT_FALSE(dir.Exists("real/IN.SIG"));
  ExpectNoTemporaryFiles(dir.path());
}

// A directory that cannot be read to its end is a failure naming it, never a
// short or empty listing: sub/ really removed as it is read (the kernel then
// answers its request for entries with ENOENT), or a request failed. The rest
// goes on (A.SI1 converts, and so does what was listed before), exit 1.
TEST(BatchTree, DirectoryNotReadToItsEndIsAFailureNamingIt) {
  struct {
    const char* what;
    int request;   // sub/'s request for entries that meets the fault
    int injected;  // the error given, or 0: sub/ removed just before
    int error;     // sub/'s error number
    const char* b_status;  // sub/B.SI1's status, "" for not listed
  } cases[] = {
      {"removed before its first entries were read", 1, 0, 2, ""},
      {"removed after its first entries were read", 2, 0, 2, "failed"},
      {"ENOENT at its first request", 1, ENOENT, 2, ""},
      {"ENOENT after its first entries", 2, ENOENT, 2, "converted"},
      {"an I/O error at its first request", 1, EIO, 161, ""},
  };
  const std::string source = "T\r\nHD 16384\r\n  1000   -250      0   40\r\n 0\r\n";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    dir.Write("A.SI1", source);
    fs::create_directory(dir / "sub");
    dir.Write("sub/B.SI1", source);
    const std::string sub = dir / "sub";
    std::atomic<int> requests{0};
    SyscallSupervisor supervisor({__NR_getdents64}, [&](const SupervisedCall& call) {
      if (call.fd_target != sub || ++requests != c.request) return Answer{};
      if (c.injected != 0) return Answer{Answer::Kind::Error, c.injected};
      fs::remove_all(sub);
      return Answer{};
    });
    RunOptions opt;
    opt.in_child = [&supervisor] {
      alarm(20);  // a run that hangs ends by SIGALRM and shows as a signal
      supervisor.InChild();
    };
    supervisor.Serve();
    RunResult r = RunBatch(dir, {"--json", "--jobs", "1", "8"}, opt);
    supervisor.Finish();
    if (r.exit_code == 123) GTEST_SKIP() << "no seccomp listener on this host";
    EXPECT_EQ(requests, c.request) << "the listing asked on after its failure";
    EXPECT_EQ(r.exit_code, 1) << r.output;
    std::map<std::string, json> by_source;
    for (const json& j : JsonLines(r.output)) {
      if (!j.contains("summary")) by_source[j["source"]] = j;
    }
    ASSERT_EQ(by_source.count("sub"), 1u) << r.output;
    EXPECT_EQ(by_source["sub"]["status"], "failed");
    EXPECT_EQ(Site(by_source["sub"]), (c.error == 2 ? "002" : "161") + std::string(" 0001:0080"));
    EXPECT_EQ(by_source["sub"]["message"].get<std::string>().rfind("cannot search this directory", 0),
              0u);
    EXPECT_EQ(by_source["A.SI1"]["status"], "converted");
    std::string b = by_source.count("sub/B.SI1") ? by_source["sub/B.SI1"]["status"] : json("");
    EXPECT_EQ(b, c.b_status);
    ExpectNoTemporaryFiles(dir.path());
  }
}

// A clock durvek refuses is a usage error, and nothing is looked at.
TEST(BatchCommandLine, RefusedClocksAndOptions) {
  const std::vector<std::string> refused[] = {{"abc"}, {"0"}, {"-1"}, {"1E-40"}, {""},
                                              {},      {"--jobs", "0", "8"}, {"--nope", "8"}};
  for (const auto& args : refused) {
    TempDir dir;
    dir.Write("A.SI1", "T\r\nHD 1\r\n 0\r\n");
    RunResult r = RunBatch(dir, args);
    EXPECT_EQ(r.exit_code, 2) << (args.empty() ? "(none)" : args[0]);
    EXPECT_FALSE(dir.Exists("A.SIG"));
  }
  TempDir dir;
  EXPECT_EQ(RunBatch(dir, {"--version"}).output, "durvek-batch " DURVEK_VERSION "\n");
  RunResult help = RunBatch(dir, {"--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_NE(help.output.find("--check"), std::string::npos);
  // A clock above the limit is the limit.
  dir.Write("A.SI1", "T\r\nHD 16384\r\n  1000   -250      0   40\r\n 0\r\n");
  TempDir limited;
  limited.Write("A.SI1", dir.Read("A.SI1"));
  RunBatch(dir, {"100"});
  RunBatch(limited, {"35.8"});
  EXPECT_EQ(dir.Read("A.SIG"), limited.Read("A.SIG"));
}

// What the batch writes to standard error when that is the terminal given
// (a pseudo-terminal) or a pipe.
std::string ErrorStreamOf(const TempDir& dir, bool terminal) {
  int fds[2];
  if (terminal) {
    if (openpty(&fds[0], &fds[1], nullptr, nullptr, nullptr) != 0) return "(no pty)";
  } else if (pipe(fds) != 0) {
    return "(no pipe)";
  }
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.path().c_str()) != 0) _exit(120);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(fds[1], 2);
    close(fds[0]);
    execl(BatchBinary(), BatchBinary(), "8", nullptr);
    _exit(122);
  }
  close(fds[1]);
  std::string text;
  char buf[4096];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
  close(fds[0]);
  waitpid(pid, nullptr, 0);
  return text;
}

TEST(BatchReport, ProgressOnlyOnATerminal) {
  TempDir dir;
  for (int i = 0; i < 3; ++i) dir.Write("F" + std::to_string(i) + ".SI1", "T\r\nHD 1\r\n 0\r\n");
  std::string tty = ErrorStreamOf(dir, true);
  std::string piped = ErrorStreamOf(dir, false);
  EXPECT_NE(tty.find("3 of 3 sources"), std::string::npos) << tty;
  EXPECT_EQ(piped.find("of 3 sources"), std::string::npos) << piped;
  EXPECT_NE(piped.find("durvek-batch: 3 converted, 0 failed, 0 warned, in "), std::string::npos)
      << piped;
}

// A report standard output does not take (none at all, a pipe whose reader
// has gone, a full disk) is lost, so the run is no success: exit 1, though
// every result is written whole. A run whose report is taken ends with 0.
TEST(BatchReport, ALostReportIsNoSuccess) {
  struct Case {
    const char* name;
    Stdout to;
    bool full;
  };
  const Case cases[] = {{"closed", Stdout::Closed, false},
                        {"reader gone", Stdout::ReaderGone, false},
                        {"full disk", Stdout::Pipe, true}};
  for (const Case& c : cases) {
    for (bool json : {false, true}) {
      TempDir dir;
      dir.Write("A.SI1", "T\r\nHD 1\r\n 0\r\n");
      // A title past 255 characters: a warning to report, and still converted.
      dir.Write("B.SI1", std::string(300, 'T') + "\r\nHD 2\r\n 0\r\n");
      RunOptions options;
      options.stdout_to = c.to;
      if (c.full) {
        options.in_child = [] {
          int fd = open("/dev/full", O_WRONLY);
          if (fd >= 0) dup2(fd, 1);
        };
      }
      std::vector<std::string> args = {"8"};
      if (json) args.insert(args.begin(), "--json");
      EXPECT_EQ(RunBatch(dir, args).exit_code, 0) << "the report taken";
      RunResult r = RunBatch(dir, args, options);
      EXPECT_EQ(r.exit_code, 1) << c.name << (json ? " --json" : "");
      EXPECT_TRUE(fs::exists(dir.path() + "/A.SIG") && fs::exists(dir.path() + "/B.SIG")) << c.name;
    }
  }
}

// A real SIGINT or SIGTERM in the middle of a run: the results finished
// stay whole, nothing is left of the one in progress, exit code 130.
class BatchStop : public ::testing::TestWithParam<int> {};

TEST_P(BatchStop, FinishedResultsStayAndNothingHalfDone) {
  TempDir dir;
  std::string source = ManyRecords(5000, true);
  for (int i = 0; i < 300; ++i) dir.Write("F" + std::to_string(1000 + i) + ".SI1", source);
  TempDir reference;
  reference.Write("F.SI1", source);
  RunDurvek(reference, {"8"});
  std::string expected = reference.Read("F.SIG");

  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (chdir(dir.path().c_str()) != 0) _exit(120);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    execl(BatchBinary(), BatchBinary(), "--jobs", "2", "8", nullptr);
    _exit(122);
  }
  // Once a few results stand, the signal.
  for (int tries = 0; tries < 2000; ++tries) {
    if (fs::exists(dir / "F1003.SIG")) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  kill(pid, GetParam());
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 130);
  int results = 0;
  for (int i = 0; i < 300; ++i) {
    std::string name = "F" + std::to_string(1000 + i) + ".SIG";
    if (!dir.Exists(name)) continue;
    ++results;
    EXPECT_EQ(dir.Read(name), expected) << name;
  }
  EXPECT_GT(results, 0);
  EXPECT_LT(results, 300) << "the run was not stopped";
  ExpectNoTemporaryFiles(dir.path());
}

INSTANTIATE_TEST_SUITE_P(Signals, BatchStop, ::testing::Values(SIGINT, SIGTERM));

}  // namespace
}  // namespace durvek::testing
