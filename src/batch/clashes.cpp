#include "batch/clashes.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "batch/escape.h"
#include "batch/select.h"
#include "format/sites.h"
#include "platform/batch/paths.h"
#include "platform/batch/replace.h"
#include "platform/batch/tree.h"
#include "status/error_numbers.h"

namespace durvek::batch {
namespace {

// Where a name stands: the nearest of its directories that exists (its
// own, or under --output one that the run is to make it in), by its
// identity, and the path below that, each part as the host compares names.
// A path none of whose directories can be identified stands by its
// directory's text instead, which can only miss a clash, never make one.
struct Spot {
  std::uint32_t directory;  // in Directories
  std::string name;
  bool own = true;  // directory is the path's own, which exists
};

// The directories spots stand in, each known by its identity (with the
// first path it was met by) or, where it has none, by its text.
class Directories {
 public:
  std::uint32_t Known(const host::FileIdentity& id, const std::string& path) {
    auto [it, fresh] = known_.try_emplace({id.volume, id.file}, 0);
    if (fresh) it->second = Add(path, true);
    return it->second;
  }
  std::uint32_t Unknown(const std::string& text) {
    auto [it, fresh] = unknown_.try_emplace(text, 0);
    if (fresh) it->second = Add(text, false);
    return it->second;
  }
  const std::string& PathOf(std::uint32_t d) const { return paths_[d]; }
  bool IsKnown(std::uint32_t d) const { return is_known_[d] != 0; }

 private:
  std::uint32_t Add(const std::string& path, bool known) {
    paths_.push_back(path);
    is_known_.push_back(known ? 1 : 0);
    return static_cast<std::uint32_t>(paths_.size() - 1);
  }
  std::map<std::pair<std::uint64_t, std::uint64_t>, std::uint32_t> known_;
  std::map<std::string, std::uint32_t> unknown_;
  std::vector<std::string> paths_;
  std::vector<char> is_known_;
};

// The spots of paths, each directory identified once.
class Spots {
 public:
  explicit Spots(Directories& directories) : directories_(directories) {}

  Spot Of(const std::string& path) {
    std::string dir = host::DirectoryOf(path);
    std::string name = host::ComparedName(host::LastPart(path));
    bool own = true;
    for (;;) {
      const Directory& d = Identified(dir);
      if (d.known) return {directories_.Known(d.identity, dir), name, own};
      std::string up = host::DirectoryOf(dir);
      if (up == dir) break;
      name.insert(0, host::ComparedName(host::LastPart(dir)) + "/");
      dir = up;
      own = false;
    }
    return {directories_.Unknown(host::DirectoryOf(path)), host::ComparedName(host::LastPart(path)),
            false};
  }

 private:
  struct Directory {
    bool known = false;
    host::FileIdentity identity{};
  };

  const Directory& Identified(const std::string& dir) {
    auto [it, fresh] = directories_by_path_.try_emplace(dir);
    if (fresh) it->second.known = host::IdentifyFile(dir, it->second.identity) == 0;
    return it->second;
  }

  Directories& directories_;
  std::map<std::string, Directory> directories_by_path_;
};

char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// A hash of a name in ASCII upper case: names that differ only in case, and
// so equal names, share it.
std::uint64_t FoldedHash(std::string_view name) {
  std::string folded(name);
  for (char& c : folded) c = AsciiUpper(c);
  return Fnv1a64(folded);
}

// What a source takes: the spot of the source itself, that of its result,
// and where a symbolic link at the result leads (the rename replaces the
// file it leads to).
enum class Kind : std::uint32_t { Source = 0, Result = 1, Landing = 2 };

// One spot taken, small, so that a run of many sources holds few bytes a
// source while the check lasts: the spot's directory and the hash of its
// folded name; the name itself is made again only where two marks meet.
struct Mark {
  std::uint32_t directory;
  std::uint32_t who;  // the source's index << 2 | its Kind
  std::uint64_t folded;
  std::size_t index() const { return who >> 2; }
  Kind kind() const { return static_cast<Kind>(who & 3); }
};

// "A", "A and B", "A, B and C", "A, B, C and 4 more", in the order given.
std::string NamesOf(const SourceList& list, const std::set<std::size_t>& which) {
  constexpr std::size_t kNamed = 3;
  std::vector<std::string> names;
  for (std::size_t i : which) {
    if (names.size() == kNamed) break;
    names.push_back(ShownPath(list.Source(i)));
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

// What a source's result meets: itself, other sources, other results.
struct Clash {
  bool self = false;
  std::set<std::size_t> over;
  std::set<std::size_t> shared;
};

std::string ClashWords(const SourceList& list, std::size_t i, const Clash& c) {
  std::string victims;
  if (c.self) victims = "this source itself";
  if (!c.over.empty()) {
    if (c.self) victims += " and ";
    victims += (c.over.size() == 1 ? "the source " : "the sources ") + NamesOf(list, c.over) +
               " of this run";
  }
  std::string words = "its result " + ShownPath(list.Result(i));
  if (!victims.empty()) words += " would be written over " + victims;
  if (!c.shared.empty()) {
    words += (victims.empty() ? " is also the result of " : ", and is also the result of ") +
             NamesOf(list, c.shared);
  }
  words += "; nothing is written for it: ";
  if (c.over.empty() && c.shared.empty()) {
    return words +
           "rename it so that its result is another file, or leave it out of the paths given";
  }
  return words + "rename one of them, or name the sources so that their results differ";
}

// The marks of every source still to be converted, and the names of the
// spots that are looked up again (landings) where two marks meet.
class Marking {
 public:
  Marking(const SourceList& list, Directories& directories)
      : list_(list),
        directories_(directories),
        spots_(directories),
        place_directory_(list.places(), kUnset) {}

  std::vector<Mark> marks;

  // A source's own spot is marked only where something may stand at it: a
  // result, whose name ends in G (in either case), or the file a link at a
  // result leads to, which can be any. So a run without such links marks
  // most sources once, by their results.
  void MarkAll() {
    marks.reserve(list_.size() + list_.size() / 8);
    bool landings = false;
    for (std::size_t i = 0; i < list_.size(); ++i) {
      if (!list_.Pending(i)) continue;
      if (MayBeAResult(list_.Name(i))) Put(SourceSpot(i), i, Kind::Source);
      Spot result = ResultSpot(i);
      Put(result, i, Kind::Result);
      // Only a result that stands, and may be a link, is examined: the
      // search saw the others absent or plain files.
      bool examine = !list_.output().empty() ? result.own : list_.Seen(i) == ResultSeen::Examine;
      if (!examine) continue;
      host::ResultTarget target;
      std::string path = list_.Result(i);
      if (host::ExamineResult(path, target) == 0 && target.target != path) {
        Spot landing = spots_.Of(target.target);
        if (landing.directory != result.directory || landing.name != result.name) {
          Put(landing, i, Kind::Landing);
          landings_.emplace(i, std::move(landing));
          landings = true;
        }
      }
    }
    if (!landings) return;
    for (std::size_t i = 0; i < list_.size(); ++i) {
      if (list_.Pending(i) && !MayBeAResult(list_.Name(i))) Put(SourceSpot(i), i, Kind::Source);
    }
  }

  // The spot a mark stands for, made again.
  Spot SpotOf(const Mark& m) {
    switch (m.kind()) {
      case Kind::Source:
        return SourceSpot(m.index());
      case Kind::Result:
        return ResultSpot(m.index());
      default:
        return landings_.at(m.index());
    }
  }

 private:
  static constexpr std::uint32_t kUnset = 0xFFFFFFFFu;

  static bool MayBeAResult(std::string_view name) {
    return !name.empty() && (name.back() == 'G' || name.back() == 'g');
  }

  void Put(const Spot& spot, std::size_t i, Kind kind) {
    marks.push_back({spot.directory,
                     static_cast<std::uint32_t>(i << 2) | static_cast<std::uint32_t>(kind),
                     FoldedHash(spot.name)});
  }

  // A source found in a directory of known identity stands there by its
  // name, without a look at its path; any other by its path.
  bool InKnownPlace(std::size_t i, std::uint32_t& directory) {
    std::uint32_t p = list_.PlaceIndex(i);
    const Place& place = list_.PlaceAt(p);
    if (!place.known) return false;
    if (place_directory_[p] == kUnset)
      place_directory_[p] = directories_.Known(place.identity, place.dir);
    directory = place_directory_[p];
    return true;
  }

  Spot SourceSpot(std::size_t i) {
    std::uint32_t d = 0;
    if (InKnownPlace(i, d)) return {d, host::ComparedName(std::string(list_.Name(i))), true};
    return spots_.Of(list_.Source(i));
  }

  Spot ResultSpot(std::size_t i) {
    std::uint32_t d = 0;
    if (list_.output().empty() && InKnownPlace(i, d))
      return {d, host::ComparedName(ResultPathFor(std::string(list_.Name(i)))), true};
    return spots_.Of(list_.Result(i));
  }

  const SourceList& list_;
  Directories& directories_;
  Spots spots_;
  std::vector<std::uint32_t> place_directory_;
  std::map<std::size_t, Spot> landings_;
};

// Where marks of one directory share a folded name: each source's result
// against the sources at its spot and the other results there, which
// names that differ only in case join where the directory's file system
// takes them for one name.
void Meet(Marking& marking, const Directories& directories, const std::vector<Mark>& group,
          bool may_write, std::map<std::size_t, Clash>& clashes) {
  std::map<std::string, std::size_t> sources;            // the source at each name
  std::map<std::string, std::set<std::size_t>> results;  // the sources whose result takes it
  std::vector<std::pair<std::size_t, std::string>> taken;
  for (const Mark& m : group) {
    Spot spot = marking.SpotOf(m);
    if (m.kind() == Kind::Source) {
      sources.emplace(spot.name, m.index());
    } else {
      results[spot.name].insert(m.index());
      taken.emplace_back(m.index(), spot.name);
    }
  }
  // Results whose names differ only in case, in a directory whose file
  // system takes them for one name (names compared as bytes here, on a
  // file system that ignores case): each is also the result of the others.
  std::uint32_t d = group.front().directory;
  if (results.size() > 1 && directories.IsKnown(d) &&
      host::NamesFoldCase(directories.PathOf(d), may_write)) {
    std::map<std::string, std::set<std::size_t>> by_folded;
    for (const auto& [name, which] : results) {
      std::string folded = name;
      for (char& c : folded) c = AsciiUpper(c);
      by_folded[folded].insert(which.begin(), which.end());
    }
    for (auto& [name, which] : results) {
      std::string folded = name;
      for (char& c : folded) c = AsciiUpper(c);
      which = by_folded[folded];
    }
  }
  for (const auto& [i, name] : taken) {
    if (auto it = sources.find(name); it != sources.end()) {
      if (it->second == i) {
        clashes[i].self = true;
      } else {
        clashes[i].over.insert(it->second);
      }
    }
    for (std::size_t j : results.at(name)) {
      if (j != i) clashes[i].shared.insert(j);
    }
  }
}

}  // namespace

void RefuseClashingResults(SourceList& list, bool may_write) {
  Directories directories;
  std::map<std::size_t, Clash> clashes;
  {
    Marking marking(list, directories);
    marking.MarkAll();
    std::vector<Mark>& marks = marking.marks;
    auto key = [](const Mark& m) { return std::tuple(m.directory, m.folded); };
    std::ranges::sort(marks, [&](const Mark& a, const Mark& b) {
      return std::tuple(a.directory, a.folded, a.who) < std::tuple(b.directory, b.folded, b.who);
    });
    for (std::size_t at = 0; at < marks.size();) {
      std::size_t end = at + 1;
      while (end < marks.size() && key(marks[end]) == key(marks[at])) ++end;
      if (end - at > 1) {
        std::vector<Mark> group(marks.begin() + static_cast<std::ptrdiff_t>(at),
                                marks.begin() + static_cast<std::ptrdiff_t>(end));
        Meet(marking, directories, group, may_write, clashes);
      }
      at = end;
    }
  }
  for (auto& [i, c] : clashes) {
    for (std::size_t j : c.over) c.shared.erase(j);
    if (!c.self && c.over.empty() && c.shared.empty()) continue;
    Outcome& o = list.Detail(i);
    o.verdict = Verdict::Failed;
    o.failure = Fail(kErrNotRegular, sites::kCreateResult);
    o.message = ClashWords(list, i, c);
  }
}

}  // namespace durvek::batch
