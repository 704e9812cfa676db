#include "batch/clashes.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "batch/escape.h"
#include "format/sites.h"
#include "platform/batch/paths.h"
#include "platform/batch/replace.h"
#include "platform/batch/tree.h"
#include "status/error_numbers.h"

namespace durvek::batch {
namespace {

// Where a name stands: the identity of the nearest of its directories that
// exists (its own, or under --output one that the run is to make it in)
// and the path below that, each part as the host compares names. A path
// none of whose directories can be identified stands by its text instead,
// which can only miss a clash, never make one.
struct Spot {
  bool known;
  std::uint64_t volume;
  std::uint64_t file;
  std::string directory;  // when not known
  std::string name;
  friend bool operator==(const Spot&, const Spot&) = default;
  friend bool operator<(const Spot& a, const Spot& b) {
    return std::tie(a.known, a.volume, a.file, a.directory, a.name) <
           std::tie(b.known, b.volume, b.file, b.directory, b.name);
  }
};

// The spots of paths, each directory identified once.
class Spots {
 public:
  Spot Of(const std::string& path) {
    std::string dir = host::DirectoryOf(path);
    std::string name = host::ComparedName(host::LastPart(path));
    for (;;) {
      const Directory& d = Identified(dir);
      if (d.known) return {true, d.identity.volume, d.identity.file, {}, name};
      std::string up = host::DirectoryOf(dir);
      if (up == dir) break;
      name.insert(0, host::ComparedName(host::LastPart(dir)) + "/");
      dir = up;
    }
    return {false, 0, 0, host::DirectoryOf(path), host::ComparedName(host::LastPart(path))};
  }

  // The path of a known spot's directory.
  const std::string& PathOf(const Spot& spot) const { return paths_.at({spot.volume, spot.file}); }

 private:
  struct Directory {
    bool known = false;
    host::FileIdentity identity{};
  };

  const Directory& Identified(const std::string& dir) {
    auto [it, fresh] = directories_.try_emplace(dir);
    if (fresh) {
      it->second.known = host::IdentifyFile(dir, it->second.identity) == 0;
      if (it->second.known)
        paths_.try_emplace({it->second.identity.volume, it->second.identity.file}, dir);
    }
    return it->second;
  }

  std::map<std::string, Directory> directories_;
  std::map<std::pair<std::uint64_t, std::uint64_t>, std::string> paths_;
};

char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// A known spot with its name in ASCII upper case: spots that differ only in
// the case of their names share it.
Spot Folded(Spot spot) {
  for (char& c : spot.name) c = AsciiUpper(c);
  return spot;
}

// The spots a source's result takes: its own, and where a symbolic link
// there leads (the rename replaces the file it leads to).
std::vector<Spot> ResultSpots(Spots& spots, const std::string& result) {
  std::vector<Spot> taken{spots.Of(result)};
  host::ResultTarget target;
  if (host::ExamineResult(result, target) == 0 && target.target != result) {
    Spot landing = spots.Of(target.target);
    if (landing != taken.front()) taken.push_back(landing);
  }
  return taken;
}

// "A", "A and B", "A, B and C", "A, B, C and 4 more", in the order given.
std::string NamesOf(const std::vector<Outcome>& outcomes, const std::set<std::size_t>& which) {
  constexpr std::size_t kNamed = 3;
  std::vector<std::string> names;
  for (std::size_t i : which) {
    if (names.size() == kNamed) break;
    names.push_back(ShownPath(outcomes[i].source));
  }
  std::size_t more = which.size() - names.size();
  std::string text;
  for (std::size_t k = 0; k < names.size(); ++k) {
    if (k > 0) text += (k + 1 == names.size() && more == 0) ? " and " : ", ";
    text += names[k];
  }
  if (more > 0) text += " and " + std::to_string(more) + " more";
  return text;
}

std::string ClashWords(const std::vector<Outcome>& outcomes, std::size_t i, bool self,
                       const std::set<std::size_t>& over, const std::set<std::size_t>& shared) {
  std::string victims;
  if (self) victims = "this source itself";
  if (!over.empty()) {
    if (self) victims += " and ";
    victims += (over.size() == 1 ? "the source " : "the sources ") + NamesOf(outcomes, over) +
               " of this run";
  }
  std::string words = "its result " + ShownPath(outcomes[i].result);
  if (!victims.empty()) words += " would be written over " + victims;
  if (!shared.empty()) {
    words += (victims.empty() ? " is also the result of " : ", and is also the result of ") +
             NamesOf(outcomes, shared);
  }
  words += "; nothing is written for it: ";
  if (over.empty() && shared.empty()) {
    return words +
           "rename it so that its result is another file, or leave it out of the paths given";
  }
  return words + "rename one of them, or name the sources so that their results differ";
}

}  // namespace

void RefuseClashingResults(std::vector<Outcome>& outcomes, bool may_write) {
  Spots spots;
  std::map<Spot, std::size_t> sources;            // the source standing at each spot
  std::map<Spot, std::set<std::size_t>> results;  // the sources whose result takes it
  std::vector<std::vector<Spot>> taken(outcomes.size());
  for (std::size_t i = 0; i < outcomes.size(); ++i) {
    if (outcomes[i].verdict != Verdict::Pending) continue;
    sources.emplace(spots.Of(outcomes[i].source), i);
    if (outcomes[i].result.empty()) outcomes[i].result = ResultPathFor(outcomes[i].source);
    taken[i] = ResultSpots(spots, outcomes[i].result);
    for (const Spot& s : taken[i]) results[s].insert(i);
  }
  // Results whose names differ only in case, in a directory whose file
  // system takes them for one name (names compared as bytes here, on a
  // file system that ignores case): each is also the result of the others.
  std::map<Spot, std::set<Spot>> by_folded;
  for (const auto& [spot, which] : results) {
    if (spot.known) by_folded[Folded(spot)].insert(spot);
  }
  std::map<Spot, bool> folds;  // by directory
  for (const auto& [folded, group] : by_folded) {
    if (group.size() < 2) continue;
    Spot where{true, folded.volume, folded.file, {}, {}};
    auto [it, fresh] = folds.try_emplace(where, false);
    if (fresh) it->second = host::NamesFoldCase(spots.PathOf(folded), may_write);
    if (!it->second) continue;
    std::set<std::size_t> all;
    for (const Spot& s : group) all.insert(results.at(s).begin(), results.at(s).end());
    for (const Spot& s : group) results.at(s) = all;
  }
  for (std::size_t i = 0; i < outcomes.size(); ++i) {
    bool self = false;
    std::set<std::size_t> over, shared;
    for (const Spot& s : taken[i]) {
      if (auto it = sources.find(s); it != sources.end()) {
        if (it->second == i) {
          self = true;
        } else {
          over.insert(it->second);
        }
      }
      for (std::size_t j : results.at(s)) {
        if (j != i) shared.insert(j);
      }
    }
    for (std::size_t j : over) shared.erase(j);
    if (!self && over.empty() && shared.empty()) continue;
    Outcome& o = outcomes[i];
    o.verdict = Verdict::Failed;
    o.failure = Fail(kErrNotRegular, sites::kCreateResult);
    o.message = ClashWords(outcomes, i, self, over, shared);
  }
}

}  // namespace durvek::batch
