// What durvek-batch tells of each source: every field, line and column the
// format reads without a word named at its place, every source whose
// records run out of text placed where its text ends, and the command
// each failure gives, run as written, mending the file.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "format/int_field.h"
#include "format/silent_reads.h"
#include "format/source_reader.h"
#include "format/text_input.h"
#include "support/harness.h"

namespace durvek::testing {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

// ---------------------------------------------------------------------------
// The field grammar's look, held to the parser itself.

TEST(SilentReads, FieldLookAgreesWithTheParser) {
  // Every text of up to six characters from an alphabet of what fields
  // hold, right and wrong: a text the look takes as a number (or blanks)
  // is one the parser takes, and one it finds fault with reads as 0.
  const std::string alphabet = " 0159-+$Af.\tx";
  std::mt19937 rng(25);
  for (int round = 0; round < 200000; ++round) {
    std::string text(rng() % 7, ' ');
    for (char& c : text) c = alphabet[rng() % alphabet.size()];
    FieldLook look = LookAtField(text);
    std::int32_t value = ParseIntFieldSteps(text);
    if (look.fault != FieldFault::None) {
      EXPECT_EQ(value, 0) << "'" << text << "'";
      EXPECT_LT(look.at, text.size()) << "'" << text << "'";
    } else if (value == 0) {
      // A zero the look takes: blanks alone, or a number that is zero.
      bool zero_number = text.find_first_of("0") != std::string::npos;
      bool blank = text.find_first_not_of(' ') == std::string::npos;
      EXPECT_TRUE(zero_number || blank) << "'" << text << "'";
    }
  }
  struct Case {
    const char* text;
    FieldFault fault;
    std::size_t at;
  };
  const Case cases[] = {
      {"", FieldFault::None, 0},           {"      ", FieldFault::None, 0},
      {"    -0", FieldFault::None, 0},     {"  $7ff", FieldFault::None, 0},
      {"000123", FieldFault::None, 0},     {"  12.5", FieldFault::Point, 4},
      {"  12,5", FieldFault::Point, 4},    {"312   ", FieldFault::BlankAfter, 3},
      {"  312 ", FieldFault::BlankAfter, 5}, {"\t  12", FieldFault::Tab, 0},
      {"  1\t2", FieldFault::Tab, 3},      {"-   50", FieldFault::SignApart, 1},
      {"     -", FieldFault::SignAlone, 5}, {"     $", FieldFault::SignAlone, 5},
      {"  $-10", FieldFault::OtherCharacter, 3}, {"    x1", FieldFault::OtherCharacter, 4},
      {"  $12G", FieldFault::OtherCharacter, 5},
  };
  for (const Case& c : cases) {
    FieldLook look = LookAtField(c.text);
    EXPECT_EQ(look.fault, c.fault) << "'" << c.text << "'";
    if (c.fault != FieldFault::None) {
      EXPECT_EQ(look.at, c.at) << "'" << c.text << "'";
    }
  }
}

bool SameFinding(const SilentFinding& a, const SilentFinding& b) {
  return a.count == b.count && a.line == b.line && a.column == b.column &&
         a.last_line == b.last_line && a.field == b.field && a.fault == b.fault &&
         a.view() == b.view();
}

// The usual line's quick test (its separators only) leaves the notes the
// plain steps leave, which look at every line whole: random data lines,
// most of them of the usual form, some with a sign, digit, bar or blank in
// a separator, a field that is no number, or no line at all.
TEST(SilentReads, TheShortcutLeavesTheNotesOfThePlainSteps) {
  std::mt19937 rng(2025);
  const std::string separators = "    -+7|$x";
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    int lines = 1 + static_cast<int>(rng() % 12);
    for (int l = 0; l < lines; ++l) {
      char line[32];
      std::snprintf(line, sizeof line, "%6d %6d %6d %4d", static_cast<int>(rng() % 20000) - 10000,
                    static_cast<int>(rng() % 99999) - 9999, static_cast<int>(rng() % 9999),
                    static_cast<int>(rng() % 9999));
      std::string s = line;
      switch (rng() % 6) {
        case 0:
          s[6 + 7 * (rng() % 3)] = separators[rng() % separators.size()];
          break;
        case 1:
          s[rng() % s.size()] = "\t. x"[rng() % 4];
          break;
        case 2:
          s = rng() % 2 ? "" : "   ";
          break;
        case 3:
          s += static_cast<char>('0' + rng() % 10);
          break;
        default:
          break;
      }
      if (s.size() > 1 && s[1] == '0') s[1] = ' ';  // no end marker among them
      text += s + "\r\n";
    }
    text += " 0\r\n";
    SilentReads fast_notes, plain_notes;
    MemoryTextInput fast = TextInputFromMemory(text.data(), text.size());
    MemoryTextInput plain = TextInputFromMemory(text.data(), text.size());
    std::string padded = text + std::string(MemoryTextInput::kPadding, '\0');
    fast = TextInputFromMemory(padded.data(), text.size());
    plain = TextInputFromMemory(padded.data(), text.size());
    TextLine fast_line{}, plain_line{};
    for (int records = 0;; ++records) {
      DataLine a = ReadDataLineWith<true>(fast, fast_line, fast_notes, records);
      DataLine b = ReadDataLineWith<false>(plain, plain_line, plain_notes, records);
      ASSERT_EQ(a.end_marker, b.end_marker);
      if (a.end_marker) break;
    }
    EXPECT_TRUE(SameFinding(fast_notes.no_number, plain_notes.no_number)) << text;
    EXPECT_TRUE(SameFinding(fast_notes.empty_line, plain_notes.empty_line)) << text;
    EXPECT_TRUE(SameFinding(fast_notes.outside, plain_notes.outside)) << text;
  }
}

// ---------------------------------------------------------------------------
// An archive of one source of each kind, and controls that are sound.

constexpr const char* kHead = "RUN\r\nHD 12000\r\n";
constexpr const char* kGood = "  1200    -50   3000   12\r\n";

std::string Records(int n) {
  std::string r;
  for (int i = 1; i <= n; ++i) {
    char line[32];
    std::snprintf(line, sizeof line, "%6d %6d %6d %4d\r\n", i, -i, i % 999, i % 99);
    r += line;
  }
  return r;
}

std::string Source(const std::string& records) { return kHead + records + " 0\r\n"; }

// A kind of problem: the source, then where the report places it and what
// its words hold. error 0: a warning, the source still converted.
struct Kind {
  const char* path;
  std::string bytes;
  int error;      // durvek's error number for the file alone, 0 when it converts
  const char* where;  // LINE or LINE:COLUMN
  const char* words;
};

std::vector<Kind> Kinds() {
  std::string g = kGood;
  return {
      {"fields/TAB.SI1", Source(g + "  1200 \t   50   3000   12\r\n"), 0, "4:8", "a tab is not a blank"},
      {"fields/POINT.SI1", Source(g + g + "  1200   12.5   3000   12\r\n"), 0, "5:12",
       "without a point or comma"},
      {"fields/SHIFTED.SI1", Source("  1200    -50  3000    12\r\n"), 0, "3:20",
       "shifted one column left"},
      {"fields/LEFT.SI1", Source(g + "312       -50   3000   12\r\n"), 0, "4:4",
       "written left-aligned"},
      {"fields/SIGN.SI1", Source("  1200    -50-  3000   12\r\n"), 0, "3:14",
       "between colB and colC"},
      {"fields/DIGIT.SI1", Source("  12001   -50   3000   12\r\n"), 0, "3:7",
       "between colA and colB"},
      {"fields/CONT.SI1", Source(g + "  1200    -50   3000 12345\r\n"), 0, "4:26", "right after colD"},
      {"header/HDR.SI1", "RUN\r\nHD 9000  cal\r\n" + g + " 0\r\n", 0, "2:8", "header field"},
      {"lines/EMPTYLINE.SI1", Source(g + g + "\r\n" + g), 0, "5", "an empty data line"},
      {"lines/LF.SI1", Source(g + "  1200    -50   3000   12\n" + g), 0,
       "4", "1 line(s) before the end marker are not read"},
      {"ends/NOEND.SI1", kHead + g + g, 201, "4", "no end marker after line 4"},
      {"ends/CUT.SI1", kHead + g + "  1200    -5", 201, "4", "the file ends inside line 4 (cut off?)"},
      {"ends/EMPTY.SI1", "", 201, "1", "the file is empty"},
      {"ends/CTRLZ.SI1", Source(g + "  1200 \x1a   -50   3000   12\r\n" + g + g), 201, "4:8",
       "3 line(s) after it are not read, the end marker at line 7 among them"},
      {"ends/CTRLZEND.SI1", kHead + g + g + "\x1a\x1a\x1a\x1a", 201, "5:1",
       "0 line(s) after it are not read, and none is an end marker"},
      {"ends/LFONLY.SI1", "RUN\nHD 12000\n  1200    -50   3000   12\n 0\n", 201, "1", "LF alone"},
      {"ends/MANY.SI1", Source(Records(5001)), 201, "5003", "a 5001st record"},
  };
}

// Sound sources that must give no word at all.
std::vector<std::pair<std::string, std::string>> Controls() {
  return {
      {"controls/lower.si1", Source(kGood)},
      {"controls/PADDED.SI1", Source(kGood) + std::string(100, '\x1a')},
      {"controls/CRONLY.SI1", "RUN\rHD 12000\r  1200    -50   3000   12\r 0\r"},
      {"controls/FULL.SI1", Source(Records(5000))},
      {"controls/BARS.SI1", Source("     1|     2|     3|   4 extra\r\n    42\r\n5\r\n")},
      {"controls/HEX.SI1", Source("  $7FF    -$1  +0015   -0\r\n")},
      {"controls/DIR.SI1/INNER.SI1", Source(kGood)},
      {"controls/\xE9t\xE9.SI1", Source(kGood)},
  };
}

void WriteFile(const std::string& path, const std::string& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

std::vector<json> JsonLines(const std::string& out) {
  std::vector<json> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) lines.push_back(json::parse(line));
  return lines;
}

// The text report's lines for path, each without the path and its colon.
std::vector<std::string> ReportLinesOf(const std::string& report, const std::string& path) {
  std::vector<std::string> lines;
  std::istringstream in(report);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(path + ":", 0) == 0) lines.push_back(line.substr(path.size() + 1));
  }
  return lines;
}

TEST(BatchTruth, AnArchiveHasEveryProblemNamedAtItsPlaceAndNoControl) {
  TempDir dir;
  const std::string tree = dir / "archive";
  for (const Kind& k : Kinds()) WriteFile(tree + "/" + k.path, k.bytes);
  for (const auto& [path, bytes] : Controls()) WriteFile(tree + "/" + path, bytes);

  // One --check --json run, and the text report of another.
  RunResult j = RunBatch(dir, {"--check", "--json", "8", "archive"});
  RunResult t = RunBatch(dir, {"--check", "8", "archive"});
  EXPECT_EQ(j.exit_code, 1);
  std::map<std::string, json> by_source;
  for (const json& line : JsonLines(j.output)) {
    if (line.contains("source")) by_source[line["source"].get<std::string>()] = line;
  }
  for (const Kind& k : Kinds()) {
    SCOPED_TRACE(k.path);
    std::string shown = "archive/" + std::string(k.path);
    ASSERT_TRUE(by_source.count(shown)) << j.output;
    const json& o = by_source[shown];
    std::vector<std::string> lines = ReportLinesOf(t.output, shown);
    ASSERT_FALSE(lines.empty()) << t.output;
    std::string first = lines.front();
    // The place in JSON: the failure's own line and column, or the
    // warning's, the column null where the place is a whole line.
    std::string where = k.where;
    std::size_t colon = where.find(':');
    auto expect_place = [&](const json& p) {
      EXPECT_EQ(p["line"], std::stoi(where.substr(0, colon))) << p.dump();
      if (colon == std::string::npos) {
        EXPECT_TRUE(p["column"].is_null()) << p.dump();
      } else {
        EXPECT_EQ(p["column"], std::stoi(where.substr(colon + 1))) << p.dump();
      }
    };
    if (k.error == 0) {
      EXPECT_EQ(o["status"], "checked");
      ASSERT_EQ(o["warnings"].size(), 1u) << o.dump();
      expect_place(o["warnings"][0]);
      EXPECT_EQ(first.rfind(where + ": warning: ", 0), 0u) << first;
    } else {
      EXPECT_EQ(o["status"], "failed");
      EXPECT_EQ(o["error"], k.error);
      EXPECT_TRUE(o["warnings"].empty()) << o.dump();
      expect_place(o);
      EXPECT_EQ(first.rfind(where + ": error ", 0), 0u) << first;
    }
    EXPECT_NE(first.find(k.words), std::string::npos) << first;
    // A source with one problem has one word of it, no more.
    EXPECT_EQ(lines.size(), 1u) << t.output;
  }
  for (const auto& [path, bytes] : Controls()) {
    std::string shown = "archive/" + path;
    if (path.find('\xE9') != std::string::npos) shown = "archive/controls/\\xE9t\\xE9.SI1";
    SCOPED_TRACE(shown);
    ASSERT_TRUE(by_source.count(shown)) << j.output;
    EXPECT_EQ(by_source[shown]["status"], "checked");
    EXPECT_TRUE(by_source[shown]["warnings"].empty()) << by_source[shown].dump();
    EXPECT_TRUE(ReportLinesOf(t.output, shown).empty()) << t.output;
  }
}

// Each kind's file alone under durvek: the batch's converted bytes are
// durvek's, and a failure is durvek's own number; the warnings change
// nothing of either.
TEST(BatchTruth, DurvekAloneGivesTheSameBytesAndErrorForEachKind) {
  for (const Kind& k : Kinds()) {
    SCOPED_TRACE(k.path);
    TempDir alone, batch;
    alone.Write("A.SI1", k.bytes);
    batch.Write("A.SI1", k.bytes);
    RunResult d = RunDurvek(alone, {"8"});
    RunResult b = RunBatch(batch, {"--json", "8"});
    if (k.error == 0) {
      EXPECT_EQ(d.exit_code, 0) << d.output;
      EXPECT_EQ(batch.Read("A.SIG"), alone.Read("A.SIG"));
    } else {
      EXPECT_NE(d.output.find("Runtime error " + std::to_string(k.error) + " at 0002:00A0."),
                std::string::npos)
          << d.output;
      EXPECT_FALSE(batch.Exists("A.SIG"));
      EXPECT_NE(b.output.find("\"site\":\"0002:00A0\""), std::string::npos) << b.output;
    }
  }
}

// ---------------------------------------------------------------------------
// The advice, followed as written.

// The command a message ends with, after its last ": ".
std::string CommandOf(const std::string& message) {
  std::size_t at = message.rfind(": ");
  return at == std::string::npos ? "" : message.substr(at + 2);
}

TEST(BatchTruth, EachCommandTheReportGivesMendsTheFile) {
  const char* kinds[] = {"ends/NOEND.SI1", "ends/CUT.SI1",   "ends/EMPTY.SI1", "ends/CTRLZ.SI1",
                         "ends/CTRLZEND.SI1", "ends/LFONLY.SI1", "lines/LF.SI1"};
  std::map<std::string, std::string> bytes;
  for (const Kind& k : Kinds()) bytes[k.path] = k.bytes;
  for (const char* path : kinds) {
    SCOPED_TRACE(path);
    TempDir dir;
    std::string name = fs::path(path).filename().string();
    dir.Write(name, bytes[path]);
    RunResult first = RunBatch(dir, {"--json", "8"});
    std::vector<json> lines = JsonLines(first.output);
    ASSERT_GE(lines.size(), 2u) << first.output;
    const json& o = lines.front();
    std::string message;
    if (o["status"] == "failed") {
      message = o["message"].get<std::string>();
    } else {
      const json& w = o["warnings"].front();
      message = w.is_object() ? w["message"].get<std::string>() : w.get<std::string>();
    }
    std::string command = CommandOf(message);
    ASSERT_FALSE(command.empty()) << message;
    std::string run = "cd '" + dir.path() + "' && " + command;
    ASSERT_EQ(std::system(run.c_str()), 0) << command;
    // Mended: the batch, and durvek alone, take the file without a failure
    // or a word; a file removed as no source leaves nothing to take.
    RunResult again = RunBatch(dir, {"8"});
    EXPECT_EQ(again.exit_code, 0) << command << "\n" << again.output;
    EXPECT_EQ(again.output.find("warning"), std::string::npos) << again.output;
    if (dir.Exists(name)) {
      EXPECT_TRUE(dir.Exists(name.substr(0, name.size() - 1) + "G"));
      TempDir alone;
      alone.Write(name, dir.Read(name));
      EXPECT_EQ(RunDurvek(alone, {"8"}).exit_code, 0);
    }
  }
}

}  // namespace
}  // namespace durvek::testing
