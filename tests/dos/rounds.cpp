// durvek_dos_rounds DIR SEED ROUNDS: the differential test's random
// directories and argument lists (support/scenarios.h), limited to what a
// run under DOS can be given, written out for scripts/ci-dos.sh: round r of
// seed s (round 0 of seed s + r, as in the differential test) as the
// directory DIR/Rnnnn with its entries and the file DIR/Rnnnn.ARG with the
// command tail. What DOS cannot be given is left out of a round: names that
// are not in the upper-case 8.3 form (DOS would see other names), and the
// results that exist read-only or as directories (DOSBox answers their
// create with 2 where the POSIX build answers 5, a difference of the hosts
// that scripts/ci-dos.sh shows in cases of their own). A round whose
// arguments DOS's command line cannot carry as they stand (a tab, a
// character the shell takes for itself) is skipped. Prints the rounds
// written.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "support/scenarios.h"

namespace {

namespace m = durvek::model;
using durvek::testing::Rng;
using durvek::testing::Scenario;

bool IsNameCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// An upper-case 8.3 name: one to eight characters, then optionally a dot
// and one to three.
bool IsDosName(const std::string& name) {
  std::size_t dot = name.find('.');
  std::string base = name.substr(0, dot);
  std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
  if (base.empty() || base.size() > 8 || ext.size() > 3) return false;
  if (dot != std::string::npos && ext.empty()) return false;
  for (char c : base + ext) {
    if (!IsNameCharacter(c)) return false;
  }
  return true;
}

bool IsDosArgument(const std::string& arg) {
  for (char c : arg) {
    if (c < 33 || c > 126 || c == '<' || c == '>' || c == '|' || c == '%' || c == '"') {
      return arg.find_first_not_of(' ') == std::string::npos && !arg.empty();
    }
  }
  return true;
}

bool IsResultName(const std::string& name) {
  return name.size() > 4 && name.compare(name.size() - 4, 4, ".SIG") == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: durvek_dos_rounds DIR SEED ROUNDS\n");
    return 2;
  }
  const std::string dir = argv[1];
  const std::uint64_t seed = std::strtoull(argv[2], nullptr, 0);
  const std::uint64_t rounds = std::strtoull(argv[3], nullptr, 0);
  int written = 0;
  for (std::uint64_t round = 0; round < rounds; ++round) {
    Rng rng(seed + round);
    Scenario sc = durvek::testing::MakeScenario(rng);
    std::string tail;
    bool usable = true;
    for (const std::string& arg : sc.args) {
      usable = usable && IsDosArgument(arg);
      tail += (tail.empty() ? "" : " ") + arg;
    }
    if (!usable) continue;
    char name[16];
    std::snprintf(name, sizeof name, "R%04llu", static_cast<unsigned long long>(round));
    const std::string at = dir + "/" + name;
    if (mkdir(at.c_str(), 0777) != 0) return 1;
    for (const m::Entry& e : sc.entries) {
      if (!IsDosName(e.name)) continue;
      if (IsResultName(e.name) && (e.read_only || e.kind == m::Entry::Kind::Directory)) continue;
      const std::string path = at + "/" + e.name;
      if (e.kind == m::Entry::Kind::Directory) {
        if (mkdir(path.c_str(), 0777) != 0) return 1;
        continue;
      }
      std::ofstream(path, std::ios::binary) << e.bytes;
    }
    std::ofstream(at + ".ARG", std::ios::binary) << tail;
    ++written;
  }
  std::printf("%d\n", written);
  return 0;
}
