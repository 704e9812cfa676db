// The tool against the reference model in tests/model: its six-byte reals on
// random operands and its reader on generated files, unit by unit; then
// random directories and clocks run through the built durvek and through the
// model, compared byte for byte (console, exit code, every file left behind).
//
// DURVEK_DIFF_SEED and DURVEK_DIFF_ROUNDS run other or more rounds by hand;
// round r of seed s is round 0 of seed s + r, so one failing round is
// reproduced alone with DURVEK_DIFF_SEED=<s + r> DURVEK_DIFF_ROUNDS=1.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "format/records.h"
#include "format/source_reader.h"
#include "model/model.h"
#include "support/e2e.h"
#include "support/harness.h"
#include "support/real6_support.h"
#include "support/scenarios.h"

namespace durvek::testing {
namespace {

namespace m = durvek::model;

// ============================================== the tool's units against the model

// The tool's operations against the model's on random operands, bit for
// bit, failures included: exponent bytes over the whole range and close to
// each other (alignment, cancellation, ties, the edges of underflow and
// overflow), fractions random or at their extremes, both signs, zeros.
TEST(Differential, Real6OperationsAgreeWithTheModelOnRandomOperands) {
  std::uint64_t state = 20261222;
  auto next = [&state] {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return state >> 17;
  };
  auto random_real = [&next](int near_exp) {
    std::uint64_t pick = next() % 16;
    if (pick == 0) return Real6{};
    int exp = near_exp > 0 ? std::clamp(near_exp + static_cast<int>(next() % 91) - 45, 1, 255)
                           : static_cast<int>(1 + next() % 255);
    std::uint64_t fraction = next() & kFractionMask;
    if (pick == 1) fraction = 0;
    if (pick == 2) fraction = kFractionMask;
    return Pack(exp, (next() & 1) != 0, kHiddenBit | fraction);
  };
  auto model_of = [](Real6 r) {
    std::array<std::uint8_t, 6> b;
    std::copy(r.b, r.b + 6, b.begin());
    return m::FromBytes(b);
  };
  auto same = [](Real6Result tool, m::RealOr model) {
    if (!tool.ok()) return static_cast<int>(tool.fault()) == model.error;
    return model.error == 0 && Bytes(tool.value()) == m::BytesText(model.value);
  };
  for (int i = 0; i < 300000; ++i) {
    Real6 a = random_real(0);
    Real6 b = random_real(i % 2 == 0 ? a.b[0] : 0);
    if (i % 3 == 0) b = Pack(a.b[0], (next() & 1) != 0, kHiddenBit | (next() & kFractionMask));
    m::Real ma = model_of(a);
    m::Real mb = model_of(b);
    std::string what = Bytes(a) + " and " + Bytes(b);
    ASSERT_TRUE(same(Add(a, b), m::Add(ma, mb))) << "addition of " << what;
    ASSERT_TRUE(same(Sub(a, b), m::Sub(ma, mb))) << "subtraction of " << what;
    ASSERT_TRUE(same(Mul(a, b), m::Mul(ma, mb))) << "multiplication of " << what;
    ASSERT_TRUE(same(Div(a, b), m::Div(ma, mb))) << "division of " << what;
    TruncResult t = Trunc(a);
    m::IntOr mt = m::Trunc(ma);
    ASSERT_EQ(t.ok() ? 0 : static_cast<int>(t.fault()), mt.error) << "truncation of " << what;
    if (t.ok()) {
      ASSERT_EQ(t.value(), mt.value) << "truncation of " << what;
    }
    auto n = static_cast<std::int32_t>(static_cast<std::uint32_t>(next()) >> (next() % 32));
    if (i % 2 == 1) n = -n - static_cast<std::int32_t>(i % 4 == 1);
    ASSERT_EQ(Bytes(FromInt(n)), m::BytesText(m::FromInt(n))) << "integer " << n;
  }
}

// ------------------------------------------------- the reader, line by line

// The read requests this process has made so far, as the system counts them.
long ReadRequests() {
  std::FILE* f = std::fopen("/proc/self/io", "r");
  if (f == nullptr) return -1;
  char key[32];
  long value = -1;
  long found = -1;
  while (std::fscanf(f, "%31s %ld", key, &value) == 2) {
    if (std::string(key) == "syscr:") found = value;
  }
  std::fclose(f);
  return found;
}

// The 128-byte requests that taking the first `lines` lines of s by the line
// rules needs: every byte looked at must have been read, and looking past
// the last byte takes one more request, which finds the end.
long RequestsFor(const std::string& s, std::size_t lines) {
  std::size_t pos = 0;
  std::size_t looked = 0;  // one past the last byte looked at; s.size() + 1: the end
  auto look = [&](std::size_t i) { looked = std::max(looked, std::min(i, s.size()) + 1); };
  for (std::size_t n = 0; n < lines; ++n) {
    look(pos);
    if (pos == s.size() || s[pos] == '\x1a') continue;  // nothing more is taken
    while (pos < s.size() && s[pos] != '\r' && s[pos] != '\x1a') look(++pos);
    if (pos < s.size() && s[pos] == '\r') {
      look(++pos);
      if (pos < s.size() && s[pos] == '\n') ++pos;
    }
  }
  if (looked > s.size()) return static_cast<long>((s.size() + 127) / 128 + 1);
  return static_cast<long>((looked - 1) / 128 + 1);
}

Status KeepHeader(const ClockRatio&, std::int16_t&) { return kOk; }

// Generated source files read by the tool's reader and by the model: the
// same title, header, records and first failure, and the same read requests
// (those of the line rules, no block read early or twice). The title's
// length puts the data lines at each offset of the 128-byte blocks in turn.
// Most data lines have the usual form; the others have a byte changed
// (a CR, LF, Ctrl-Z, NUL, sign, "$", digit, blank or letter, also over the
// CR LF), or are short, long or empty; values now and then beyond 16 bits;
// the end marker split anywhere, missing, or followed by more lines.
TEST(Differential, SourceReadingAgreesWithTheModelAtEveryOffsetOfTheBlocks) {
  // Reading the count takes requests of its own: those of one reading are
  // taken off each difference.
  long first = ReadRequests();
  ASSERT_GE(first, 0) << "no read count in /proc/self/io";
  const long own = ReadRequests() - first;
  std::mt19937 rng(20261222);
  auto between = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  const std::string odd_bytes = std::string("\r\n\x1a\0+-$0 x\xff\t", 12);
  TempDir dir;
  static SourceData data;
  int wrong = 0;
  for (int lead = 0; lead < 128; ++lead) {
    for (int rep = 0; rep < 6; ++rep) {
      std::string bytes = std::string(static_cast<std::size_t>(lead), 'T') + "\r\nHD 16484\r\n";
      int lines = between(0, 40);
      for (int i = 0; i < lines; ++i) {
        int kind = between(0, 19);
        char line[64];
        int big = between(0, 29) == 0 ? 99999 : 32768;
        std::snprintf(line, sizeof line, "%6d %6d %6d %4d", between(-big, big - 1),
                      between(-big, big - 1), between(-big, big - 1), between(-999, 9999));
        std::string text = std::string(line) + "\r\n";
        if (kind >= 14 && kind < 17) {
          for (int k = between(1, 2); k > 0; --k) {
            text[static_cast<std::size_t>(between(0, 26))] =
                odd_bytes[static_cast<std::size_t>(between(0, 11))];
          }
        } else if (kind == 17) {
          text = text.substr(0, static_cast<std::size_t>(between(0, 24))) + "\r\n";
        } else if (kind == 18) {
          text = std::string(line) + std::string(static_cast<std::size_t>(between(1, 280)), '7') +
                 "\r\n";
        }
        bytes += text;
      }
      int end = between(0, 19);
      if (end < 16) bytes += " 0\r\n";
      if (end == 16) bytes += " 0";
      if (end == 17) bytes += " 0\r\n     1      2      3    4\r\n";
      if (end == 18) bytes += "x0\x1a";

      dir.Write("S.SI1", bytes);
      m::SourceRead want = m::ReadSource(bytes, m::FromBytesText("81 00 00 00 00 00"));
      long before = ReadRequests();
      Status st;
      {
        testing::InDirectory in(dir);
        st = ReadSourceFile("S.SI", KeepHeader, PrepareClockRatio(kReal6One), data);
      }
      long requests = ReadRequests() - before - own;

      std::string got_text = std::to_string(st.error) + " " + std::to_string(st.site.segment) +
                             ":" + std::to_string(st.site.offset) + " title [" +
                             std::string(data.TitleLine.view()) + "] header " +
                             std::to_string(data.HeaderValue);
      std::string want_text =
          (want.failure ? std::to_string(want.failure->error) + " " +
                              std::to_string(want.failure->segment) + ":" +
                              std::to_string(want.failure->offset)
                        : std::string("0 0:0")) +
          " title [" + want.title + "] header " + std::to_string(want.header_value);
      bool same = got_text == want_text &&
                  static_cast<std::size_t>(data.RecordCount) == want.records.size();
      for (std::size_t k = 1; same && k <= want.records.size(); ++k) {
        const m::Record& r = want.records[k - 1];
        same = data.Records.colA[k] == r.a && data.Records.colB[k] == r.b &&
               data.Records.colC[k] == r.c && data.Records.colD[k] == r.d;
      }
      long want_requests = RequestsFor(bytes, 2 + want.records.size() + 1);
      if ((!same || requests != want_requests) && ++wrong <= 3) {
        ADD_FAILURE() << "lead " << lead << ", file " << rep << ": " << got_text << ", "
                      << data.RecordCount << " records, " << requests << " requests; not "
                      << want_text << ", " << want.records.size() << " records, "
                      << want_requests << " requests\nfile " << testing::Hex(bytes);
      }
    }
  }
  EXPECT_EQ(wrong, 0);
}

// ============================================== random directories, tool against model

// Where two byte strings first differ, with the bytes around it.
std::string HexDiff(const std::string& expected, const std::string& actual) {
  std::size_t at = 0;
  while (at < expected.size() && at < actual.size() && expected[at] == actual[at]) ++at;
  std::size_t from = at > 16 ? at - 16 : 0;
  std::ostringstream s;
  s << "      expected " << expected.size() << " bytes, actual " << actual.size()
    << " bytes, first difference at offset " << at << "\n"
    << "      expected @" << from << ": "
    << Hex(expected.substr(std::min(from, expected.size()), 64)) << "\n"
    << "      actual   @" << from << ": " << Hex(actual.substr(std::min(from, actual.size()), 64))
    << "\n";
  return s.str();
}

std::vector<m::Entry> Snapshot(const TempDir& dir) {
  std::map<std::string, m::Entry> found;
  for (const std::string& name : StreamOrder(dir)) {
    if (name == ".stdout") continue;
    struct stat st;
    if (lstat((dir / name).c_str(), &st) != 0) continue;
    m::Entry e{name, m::Entry::Kind::File, "", (st.st_mode & 0222) == 0};
    if (S_ISDIR(st.st_mode)) {
      e.kind = m::Entry::Kind::Directory;
      e.read_only = false;
    } else {
      e.bytes = dir.Read(name);
    }
    found[name] = e;
  }
  std::vector<m::Entry> out;
  for (auto& [name, e] : found) out.push_back(e);
  return out;
}

// Runs one scenario through the tool and the model; the empty string when
// they agree, else a description of the difference.
std::string Compare(const Scenario& sc, std::map<std::string, int>& endings) {
  TempDir dir;
  for (const m::Entry& e : sc.entries) {
    if (e.kind == m::Entry::Kind::Directory) {
      if (mkdir((dir / e.name).c_str(), 0755) != 0) std::abort();
    } else {
      dir.Write(e.name, e.bytes);
      if (e.read_only && chmod((dir / e.name).c_str(), 0444) != 0) std::abort();
    }
  }
  std::map<std::string, m::Entry> by_name;
  for (const m::Entry& e : sc.entries) by_name[e.name] = e;
  std::vector<m::Entry> in_order;
  for (const std::string& name : StreamOrder(dir)) in_order.push_back(by_name.at(name));

  m::Outcome expected = m::Run(in_order, sc.args);
  {
    // How the run ends: the exit code and the report's location, if any.
    std::string ending = std::to_string(expected.exit_code);
    std::size_t at = expected.output.rfind(" at ");
    if (expected.exit_code != 0 && at != std::string::npos)
      ending += expected.output.substr(at, 14);
    ++endings[ending];
  }
  RunOptions options;
  if (sc.stdout_to_file) options.stdout_to = Stdout::File;
  RunResult actual = RunDurvek(dir, sc.args, options);
  std::vector<m::Entry> after = Snapshot(dir);

  std::ostringstream diff;
  if (actual.signal != 0) diff << "  ended by signal " << actual.signal << "\n";
  if (actual.exit_code != expected.exit_code) {
    diff << "  exit code: expected " << expected.exit_code << ", actual " << actual.exit_code
         << "\n";
  }
  if (actual.output != expected.output) {
    diff << "  standard output differs:\n"
         << "      expected: " << Escaped(expected.output) << "\n"
         << "      actual:   " << Escaped(actual.output) << "\n"
         << HexDiff(expected.output, actual.output);
  }
  std::map<std::string, const m::Entry*> want, got;
  for (const m::Entry& e : expected.entries) want[e.name] = &e;
  for (const m::Entry& e : after) got[e.name] = &e;
  for (const auto& [name, e] : want) {
    auto it = got.find(name);
    if (it == got.end()) {
      diff << "  " << name << ": expected, but missing\n";
    } else if (it->second->kind != e->kind) {
      diff << "  " << name << ": wrong kind of entry\n";
    } else if (it->second->bytes != e->bytes) {
      diff << "  " << name << ": content differs\n" << HexDiff(e->bytes, it->second->bytes);
    }
  }
  for (const auto& [name, e] : got) {
    if (!want.count(name)) diff << "  " << name << ": present, but not expected\n";
  }
  if (diff.str().empty()) return "";

  std::ostringstream report;
  report << "  arguments: " << ArgsText(sc.args)
         << (sc.stdout_to_file ? ", standard output to a file" : ", standard output to a pipe")
         << "\n  directory in stream order:\n";
  for (const m::Entry& e : in_order) {
    report << "    " << Escaped(e.name);
    if (e.kind == m::Entry::Kind::Directory) {
      report << " (directory)\n";
      continue;
    }
    report << " (" << e.bytes.size() << " bytes" << (e.read_only ? ", read-only" : "") << ")"
           << (m::IsSourceName(e.name) ? " listed" : "") << "\n      "
           << Escaped(e.bytes.substr(0, 1200)) << (e.bytes.size() > 1200 ? "..." : "") << "\n";
  }
  report << diff.str();
  return report.str();
}

// How the rounds ended, as one line of the test's output: how many were
// compared, how many differed, and what each ended with.
void PrintEndings(std::uint64_t rounds, int mismatches, const std::map<std::string, int>& endings) {
  std::string summary;
  for (const auto& [ending, count] : endings)
    summary += " [exit " + ending + "] x" + std::to_string(count);
  std::printf("rounds %llu, mismatches %d; endings:%s\n", static_cast<unsigned long long>(rounds),
              mismatches, summary.c_str());
}

std::uint64_t EnvNumber(const char* name, std::uint64_t fallback) {
  const char* v = std::getenv(name);
  if (v == nullptr || *v == '\0') return fallback;
  return std::strtoull(v, nullptr, 0);
}

TEST(Differential, RandomDirectoriesAgreeWithTheModel) {
  const std::uint64_t seed = EnvNumber("DURVEK_DIFF_SEED", 20240611);
  const std::uint64_t rounds = EnvNumber("DURVEK_DIFF_ROUNDS", 300);
  int mismatches = 0;
  std::map<std::string, int> endings;
  std::uint64_t round = 0;
  for (; round < rounds && mismatches < 5; ++round) {
    Rng rng(seed + round);
    Scenario sc = MakeScenario(rng);
    std::string diff = Compare(sc, endings);
    if (!diff.empty()) {
      ++mismatches;
      ADD_FAILURE() << "mismatch: seed " << seed << " round " << round << " clock "
                    << ArgsText(sc.args) << " (alone: DURVEK_DIFF_SEED=" << seed + round
                    << " DURVEK_DIFF_ROUNDS=1)\n"
                    << diff;
    }
  }
  PrintEndings(round, mismatches, endings);
}

// One directory whose results show the ratio's low bits, under many clocks.
TEST(Differential, RandomClockTextsAgreeWithTheModel) {
  const std::uint64_t seed = EnvNumber("DURVEK_DIFF_SEED", 20240611) ^ 0xC10C;
  const std::uint64_t rounds = EnvNumber("DURVEK_DIFF_ROUNDS", 300);
  const std::string beyond =
      CrLf({"Beyond", "HD 16385", Rec(32767, 32767, 32767, 1), Rec(-32768, 20000, 20000, 2), " 0"});
  int mismatches = 0;
  std::map<std::string, int> endings;
  std::uint64_t round = 0;
  for (; round < rounds && mismatches < 5; ++round) {
    Rng rng(seed + round);
    Scenario sc{{LongClockText(rng)}, {}, false};
    // The records move as far as the clock lets them stay in range: the
    // larger the moved value, the more of the ratio's low bits show. For a
    // clock below 4.77 the moved values shrink with the ratio (roughly).
    m::Real ratio = m::ClockRatio(sc.args[0]);
    double r = static_cast<double>(ratio.sig) * std::ldexp(1.0, ratio.exp - 168);
    double room = ratio.IsZero() || ratio.neg ? 1.0 : std::min(1.0, r * 0.999);
    std::vector<std::string> lines = {"Clocks", "HD 16900"};
    for (int k : {0, 1, 7, 100, 1000}) {
      auto moved = [&](int span, int pivot) {
        return static_cast<int>(std::max(0.0, std::floor(span * room) - k)) + pivot;
      };
      lines.push_back(Rec(moved(65535, -32768), moved(32767, -24576), moved(32767, -16384), k));
    }
    lines.push_back(Rec(-1, -24577, -16385, 2));
    lines.push_back(" 0");
    sc.entries.push_back(File("A.SI1", CrLf(lines)));
    // Below 4.77 this file stops the run; not always there, so that the
    // first one is seen as often.
    if (rng.Percent(30)) sc.entries.push_back(File("B.SI1", beyond));
    std::string diff = Compare(sc, endings);
    if (!diff.empty()) {
      ++mismatches;
      ADD_FAILURE() << "mismatch: clock " << ArgsText(sc.args) << " (round " << round << ")\n"
                    << diff;
    }
  }
  PrintEndings(round, mismatches, endings);
}

// Directories picked by hand for what random ones reach seldom: the limits of
// the file list and of the record table, long lines, long arguments, and
// every listed clock over the rescaling tables.
TEST(Differential, HandPickedDirectoriesAgreeWithTheModel) {
  const std::string tables =
      CrLf({"Tables", "HD 16484", Rec(0, 0, 0, 1), Rec(1, -1, 100, 2), Rec(32767, 8191, 16383, 3),
            Rec(-32768, -24576, -16384, 4), Rec(-32768, -32768, -32768, 5),
            Rec(-28768, -32576, -32384, 6), Rec(-29188, -31736, -30704, 7),
            Rec(-31968, -25000, -20000, 8), Rec(32767, 32767, 32767, 9), " 0"});
  std::vector<Scenario> cases;
  const char* clocks[] = {"4.77",  "8",     "9.54",  "12",    "25",    "33",    "35.8",  "36",
                          "4",     "4.7",   "2.385", "1",     "0.1",   "1e-3",  "1e-5",  "1e-7",
                          "1e-10", "1e-20", "1e-30", "1e-35", "1e-36", "1e-37", "1e-38", "3e-39",
                          "5e-38", "2e-37", "1e-33", "1e-6",  "3e-5"};
  for (const char* clock : clocks) {
    cases.push_back({{clock}, {File("T.SI1", tables)}, false});
    cases.push_back({{clock},
                     {File("H.SI1", CrLf({"h", "HD 13383", " 0"})),
                      File("I.SI1", CrLf({"i", "HD-9999", " 0"}))},
                     false});
    // colB and colC meet each limit first when the columns before them stay put.
    cases.push_back(
        {{clock}, {File("B.SI1", CrLf({"b", "HD 16384", Rec(-32768, 8191, 0, 0), " 0"}))}, false});
    cases.push_back({{clock},
                     {File("C.SI1", CrLf({"c", "HD 16384", Rec(-32768, -24576, 16383, 0), " 0"}))},
                     false});
  }
  // Clock texts at the edges of the text conversion.
  const std::string odd_clocks[] = {
      std::string(38, '9'),        // rejected: the scaling by 10^0 overflows
      "5" + std::string(37, '0'),  // accepted: above the limit
      std::string(39, '9'),        // the digits leave the number range: rejected
      "170141183460469231731687303715884105727",
      "1" + std::string(40, '0') + "e-40",
      "0." + std::string(73, '0') + "1",
      "0." + std::string(35, '0') + "477",
      "4.77e$0",
      "477E-$2",
      "8\xa0",
      "\xff",
      "4" + std::string(1, '\x7f'),
  };
  for (const std::string& clock : odd_clocks) {
    cases.push_back({{clock}, {File("T.SI1", tables)}, false});
  }
  // The 5001st record: each value is tested before the index it goes to.
  cases.push_back({{"8"}, {File("M.SI1", ManyRecords(5000, true, "     0  99999"))}, false});
  cases.push_back({{"8"}, {File("M.SI1", ManyRecords(5000, true, " 99999"))}, false});
  cases.push_back({{"8"}, {File("M.SI1", ManyRecords(4999, true, "     0  99999"))}, false});
  // The file list holds 246 names; the rest are left alone.
  {
    Scenario many{{"8"}, {}, false};
    for (int i = 0; i < 247; ++i)
      many.entries.push_back(
          File(std::string("F").append(std::to_string(i)).append(".SI1"),
               CrLf({"t", "HD 16484", Rec(i, i, i, i), " 0"})));
    cases.push_back(many);
  }
  // The record table holds 5000 records; a 5001st stops the run.
  cases.push_back({{"8"}, {File("M.SI1", ManyRecords(5000, true))}, false});
  cases.push_back({{"8"}, {File("M.SI1", ManyRecords(5001, true))}, true});
  cases.push_back({{"8"}, {File("M.SI1", ManyRecords(4990, false))}, false});
  // A record failure far into a file: the blocks already written go too.
  cases.push_back({{"4"},
                   {File("M.SI1", ManyRecords(3000, true, Rec(-32768, -32768, -32768, 0))),
                    File("M.SIG", "old")},
                   false});
  // Titles and header lines around the 255-character cut, each line end.
  for (const char* end : {"\r\n", "\r", "\n", "\r\r\n"}) {
    for (std::size_t n : {254u, 255u, 256u, 300u}) {
      std::string title(n, 'T');
      std::string bytes =
          title + end + "HD" + std::string(n, ' ') + end + Rec(1, 2, 3, 4) + end + " 0" + end;
      cases.push_back({{"12"}, {File("L.SI1", bytes)}, n == 300});
    }
  }
  // Arguments: long ones, cut at 255 characters; joined and split again.
  cases.push_back({{std::string(251, '0') + "4.77"}, {File("T.SI1", tables)}, false});
  cases.push_back({{std::string(252, '0') + "4.77"}, {File("T.SI1", tables)}, false});
  cases.push_back({{"8\t", "x"}, {File("T.SI1", tables)}, false});
  cases.push_back({{"", "", "9.54"}, {File("T.SI1", tables)}, false});
  cases.push_back({{"\x01"
                    "12\x1f"},
                   {File("T.SI1", tables)},
                   false});

  // How the model ends the cases that matter most here.
  struct Ending {
    std::size_t index;
    int exit_code;
    std::string last_line;
  };
  const std::size_t many = 4 * std::size(clocks) + std::size(odd_clocks) + 3;
  const std::size_t last_records = 4 * std::size(clocks) + std::size(odd_clocks);
  const Ending endings_wanted[] = {
      {last_records, 201, "Runtime error 201 at 0002:00A0.\r\n"},
      {last_records + 1, 201, "Runtime error 201 at 0002:0070.\r\n"},
      {last_records + 2, 201, "Runtime error 201 at 0002:0080.\r\n"},
      {many, 0, "Processing t\r\n"},
      {many + 1, 0, "Processing many\r\n"},
      {many + 2, 201, "Runtime error 201 at 0002:00A0.\r\n"},
      {many + 3, 201, "Runtime error 201 at 0002:00A0.\r\n"},
      {many + 4, 201, "Runtime error 201 at 0003:00B0.\r\n"},
  };
  for (const Ending& e : endings_wanted) {
    m::Outcome o = m::Run(cases[e.index].entries, cases[e.index].args);
    EXPECT_EQ(o.exit_code, e.exit_code) << "hand-picked case " << e.index;
    EXPECT_TRUE(o.output.ends_with(e.last_line)) << "hand-picked case " << e.index;
    if (e.index == many) {
      std::size_t results = 0;
      for (const m::Entry& entry : o.entries) results += entry.name.back() == 'G';
      EXPECT_EQ(results, 246u);
    }
    if (e.index == many + 4) {
      EXPECT_EQ(o.entries.size(), 1u);  // M.SIG is gone
    }
  }

  std::map<std::string, int> endings;
  int mismatches = 0;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    std::string diff = Compare(cases[i], endings);
    mismatches += diff.empty() ? 0 : 1;
    EXPECT_TRUE(diff.empty()) << "hand-picked case " << i << " clock " << ArgsText(cases[i].args)
                              << "\n"
                              << diff;
  }
  PrintEndings(cases.size(), mismatches, endings);
}

}  // namespace
}  // namespace durvek::testing
