#include "batch/clashes.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "batch/escape.h"
#include "format/sites.h"
#include "platform/batch/paths.h"
#include "platform/batch/replace.h"
#include "platform/batch/tree.h"
#include "status/error_numbers.h"

namespace durvek::batch {
namespace {

// Where a name stands: its directory's identity and its name as the host
// compares names. A directory whose identity cannot be had stands by the
// text of its path instead, which can only miss a clash, never make one.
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
    auto [it, fresh] = directories_.try_emplace(dir);
    if (fresh) it->second.known = host::IdentifyFile(dir, it->second.identity) == 0;
    const Directory& d = it->second;
    if (!d.known) return {false, 0, 0, dir, name};
    return {true, d.identity.volume, d.identity.file, {}, name};
  }

 private:
  struct Directory {
    bool known = false;
    host::FileIdentity identity{};
  };
  std::map<std::string, Directory> directories_;
};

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

void RefuseClashingResults(std::vector<Outcome>& outcomes) {
  Spots spots;
  std::map<Spot, std::size_t> sources;            // the source standing at each spot
  std::map<Spot, std::set<std::size_t>> results;  // the sources whose result takes it
  std::vector<std::vector<Spot>> taken(outcomes.size());
  for (std::size_t i = 0; i < outcomes.size(); ++i) {
    if (outcomes[i].verdict != Verdict::Pending) continue;
    sources.emplace(spots.Of(outcomes[i].source), i);
    taken[i] = ResultSpots(spots, ResultPathFor(outcomes[i].source));
    for (const Spot& s : taken[i]) results[s].insert(i);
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
    o.result = ResultPathFor(o.source);
    o.verdict = Verdict::Failed;
    o.failure = Fail(kErrNotRegular, sites::kCreateResult);
    o.message = ClashWords(outcomes, i, self, over, shared);
  }
}

}  // namespace durvek::batch
