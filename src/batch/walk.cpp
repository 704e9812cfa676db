#include "batch/walk.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <string_view>
#include <tuple>
#include <utility>

#include "batch/messages.h"
#include "batch/sources.h"
#include "conversion/sites.h"
#include "conversion/source_pattern.h"
#include "platform/batch/paths.h"
#include "platform/batch/tree.h"
#include "status/error_numbers.h"

namespace durvek::batch {
namespace {

// Whether digits is a decimal number of at most 10 digits as the batch
// writes one: no leading zero but in 0 itself.
bool IsCount(std::string_view digits) {
  if (digits.empty() || digits.size() > 10 || (digits.size() > 1 && digits[0] == '0')) return false;
  return std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; });
}

// Whether name is exactly that of a temporary file the batch writes beside
// a result (platform/batch/replace.h): ".NAME.PID-N.tmp", NAME not empty,
// PID above 0; then result is NAME and pid PID.
bool IsTemporaryName(std::string_view name, std::string_view& result, std::int64_t& pid) {
  constexpr std::string_view kTail = ".tmp";
  if (name.size() <= kTail.size() || name.front() != '.' || !name.ends_with(kTail)) return false;
  std::string_view middle = name.substr(1, name.size() - 1 - kTail.size());  // NAME.PID-N
  std::size_t dash = middle.rfind('-');
  if (dash == std::string_view::npos) return false;
  std::size_t dot = middle.rfind('.', dash);
  if (dot == std::string_view::npos || dot == 0) return false;
  std::string_view process = middle.substr(dot + 1, dash - dot - 1);
  if (!IsCount(process) || process == "0" || !IsCount(middle.substr(dash + 1))) return false;
  result = middle.substr(0, dot);
  pid = 0;
  for (char c : process) pid = pid * 10 + (c - '0');
  return true;
}

bool IsSeparator(char c) { return host::kPathSeparators.find(c) != std::string_view::npos; }

// The parts of a relative path as the walk joins them, '.' parts left out;
// false for a path that is not relative or climbs out of its directory.
bool PlainRelative(const std::string& path, std::string& relative) {
  relative.clear();
  if (path.empty() || host::kPathSeparators.find(path.front()) != std::string_view::npos ||
      path.find(':') != std::string::npos) {
    return false;
  }
  std::size_t at = 0;
  while (at <= path.size()) {
    std::size_t end = path.find_first_of(host::kPathSeparators, at);
    if (end == std::string::npos) end = path.size();
    std::string part = path.substr(at, end - at);
    if (part == "..") return false;
    if (!part.empty() && part != ".") relative += (relative.empty() ? "" : "/") + part;
    at = end + 1;
  }
  return !relative.empty();
}

std::string Below(const std::string& relative, const std::string& name) {
  return relative.empty() ? name : relative + "/" + name;
}

Outcome Unsearchable(const std::string& path, int error, const std::string& what) {
  Outcome o;
  o.source = path;
  // A verdict other than Pending makes the worker pass this outcome on without trying to convert
  // it.
  o.verdict = Verdict::Failed;
  o.failure = Fail(static_cast<std::uint16_t>(error), sites::kDirectorySearch);
  o.message = what + ": " + ErrorWords(error);
  return o;
}

// The text before a name joined to dir: "" for ".", else dir and one
// separator, as JoinPath joins them.
std::string PrefixOf(const std::string& dir) {
  std::string joined = host::JoinPath(dir, "x");
  joined.pop_back();
  return joined;
}

class Search {
 public:
  Search(const std::vector<Exclusion>& exclusions, bool names_given)
      : exclusions_(exclusions), names_given_(names_given) {}

  void Path(const std::string& path, int error, bool is_directory) {
    // Asked of the path without the separators that end it (a root's
    // kept): one that ends in a separator names a directory, and a file so
    // named is a path not found, as the POSIX host says of one.
    std::string named = TrimmedPath(path);
    if (error == 0 && !is_directory && named.size() < path.size()) error = kErrPathNotFound;
    if (error != 0) {
      Outcome o = Unsearchable(path, error, "cannot find this path");
      o.root = path;
      o.relative = path;
      if (error == kErrFileNotFound && host::IsDanglingLink(path)) {
        o.message = DanglingLinkWords("cannot follow this path");
      }
      list_.AddWhole(std::move(o));
    } else if (is_directory) {
      root_ = path;
      Directory(path, "");
    } else {
      std::string relative;
      if (PlainRelative(path, relative)) {
        root_ = ".";
      } else {
        root_ = host::DirectoryOf(path);
        relative = host::LastPart(path);
      }
      std::string name = host::LastPart(path);
      std::string relative_dir = relative.substr(0, relative.size() - name.size());
      std::uint32_t place = NamedPlace(path.substr(0, path.size() - name.size()), relative_dir,
                                       host::DirectoryOf(path));
      Take(place, name, ResultSeen::Examine);
    }
  }

  SourceList Sorted() {
    list_.Sort();
    return std::move(list_);
  }

  // The path the host is asked whether it is a directory.
  static std::string TrimmedPath(const std::string& path) {
    std::string named = path;
    while (named.size() > 1 && IsSeparator(named.back()) && named[named.size() - 2] != ':') {
      named.pop_back();
    }
    return named;
  }

 private:
  // The place of a source named on its own, one for each directory, root
  // and relative directory however many are named there.
  std::uint32_t NamedPlace(const std::string& prefix, const std::string& relative,
                           const std::string& dir) {
    auto [it, fresh] = named_places_.try_emplace({prefix, root_, relative}, 0);
    if (fresh) it->second = NewPlace(prefix, relative, dir);
    return it->second;
  }

  std::uint32_t NewPlace(const std::string& prefix, const std::string& relative,
                         const std::string& dir) {
    Place p{prefix, root_, relative, dir, false, {}};
    p.known = host::IdentifyFile(dir, p.identity) == 0;
    return list_.AddPlace(std::move(p));
  }

  // Each name of each directory once, however it was reached and however
  // it was written (on Windows in any case); a source named on its own is
  // taken whatever its name. Only where sources are named on their own can
  // a name be reached twice (each directory is searched once), so only then
  // are the names taken kept. Its index, or SourceList::kNone when it was
  // taken before.
  std::size_t Take(std::uint32_t place, const std::string& name, ResultSeen seen) {
    const Place& p = list_.PlaceAt(place);
    if (names_given_ && p.known &&
        !taken_.insert({p.identity.volume, p.identity.file, host::ComparedName(name)}).second) {
      return SourceList::kNone;
    }
    return list_.Add(place, name, seen);
  }

  // Each subdirectory is searched in its place; a tree is as deep as its
  // paths, and a directory reached again (a bind mount, a loop) is
  // searched only once.
  // NOLINTNEXTLINE(misc-no-recursion): the recursion follows the tree.
  void Directory(const std::string& dir, const std::string& relative) {
    Place here{PrefixOf(dir), root_, relative.empty() ? "" : relative + "/", dir, false, {}};
    here.known = host::IdentifyFile(dir, here.identity) == 0;
    if (here.known && !searched_.insert({here.identity.volume, here.identity.file}).second) return;
    std::vector<host::Entry> entries;
    int unrepresentable = 0;
    int error = host::ListDirectory(dir, entries, unrepresentable);
    if (unrepresentable > 0) {
      Failed(
          Unsearchable(dir, error,
                       std::to_string(unrepresentable) + " name(s) in this directory have no UTF-8 "
                                                         "form and are left out"),
          relative);
    } else if (error != 0) {
      Failed(Unsearchable(dir, error, "cannot search this directory"), relative);
      if (entries.empty()) return;
    }
    // The converter run in this directory lists every entry whose name
    // matches, of any kind, in the order of the listing, and takes the
    // first MaxSourceFiles of them.
    std::size_t matching = 0;
    for (const host::Entry& e : entries) matching += MatchesSourcePattern(e.name) ? 1 : 0;
    // The temporary files earlier runs left here, by the result each was to
    // replace: each is named on the source of that result, in the order of
    // their paths, as the report is.
    std::map<std::string_view, std::vector<Leftover>> leftovers;
    for (const host::Entry& e : entries) {
      std::string_view result;
      std::int64_t pid = 0;
      if (IsTemporaryName(e.name, result, pid))
        leftovers[result].push_back({host::JoinPath(dir, e.name), pid});
    }
    for (auto& [result, found] : leftovers) {
      std::ranges::sort(found,
                        [](const Leftover& a, const Leftover& b) { return a.path < b.path; });
    }
    // What stands at each name here, as the host compares names, so that
    // the clash check examines only the results that are there and may be
    // links: those of a tree converted before are plain files.
    std::vector<std::pair<std::string, bool>> standing;
    if (matching > 0) {
      standing.reserve(entries.size());
      for (const host::Entry& e : entries)
        standing.emplace_back(host::ComparedName(e.name), e.plain_file);
      std::ranges::sort(standing);
    }
    std::uint32_t place = SourceList::kNone;
    std::size_t position = 0;
    // Of the sources durvek would leave, the one first in the order of the
    // paths, which carries the directory's one warning of them.
    std::size_t first_left = SourceList::kNone;
    for (const host::Entry& e : entries) {
      bool matches = MatchesSourcePattern(e.name);
      if (matches) ++position;
      std::string below = Below(relative, e.name);
      if (!exclusions_.empty() && IsExcluded(exclusions_, below, e.is_directory)) continue;
      if (e.kind_error != 0) {
        // Neither a directory to search nor a source can be told apart:
        // the entry is named, never left out without a word.
        Failed(Unsearchable(host::JoinPath(dir, e.name), e.kind_error,
                            "cannot tell what this entry is (the directory's listing "
                            "gives no type for it, and examining it failed), so it is "
                            "neither searched nor converted"),
               below);
        continue;
      }
      if (e.is_directory) {
        Directory(host::JoinPath(dir, e.name), below);
        continue;
      }
      if (!matches) continue;
      if (place == SourceList::kNone) place = list_.AddPlace(here);
      std::size_t i = Take(place, e.name, Seen(standing, e.name));
      if (i == SourceList::kNone) continue;  // taken before
      if (position > static_cast<std::size_t>(MaxSourceFiles) &&
          (first_left == SourceList::kNone || e.name < list_.Name(first_left))) {
        first_left = i;
      }
      if (!leftovers.empty()) {
        auto left = leftovers.find(ResultPathFor(e.name));
        if (left != leftovers.end()) list_.Detail(i).leftovers = left->second;
      }
    }
    if (first_left != SourceList::kNone)
      list_.Detail(first_left).warnings.push_back(LeftByConverter(matching));
  }

  // What stands at the result name of the source named name.
  static ResultSeen Seen(const std::vector<std::pair<std::string, bool>>& standing,
                         const std::string& name) {
    std::string result = host::ComparedName(ResultPathFor(name));
    auto it = std::ranges::lower_bound(standing, std::pair<std::string, bool>{result, false});
    if (it == standing.end() || it->first != result) return ResultSeen::Absent;
    bool plain = it->second && (it + 1 == standing.end() || (it + 1)->first != result);
    return plain ? ResultSeen::PlainFile : ResultSeen::Examine;
  }

  void Failed(Outcome o, const std::string& relative) {
    o.root = root_;
    o.relative = relative;
    list_.AddWhole(std::move(o));
  }

  const std::vector<Exclusion>& exclusions_;
  bool names_given_;  // some path given names a source on its own
  std::string root_;  // the path argument in hand's root
  SourceList list_;
  std::set<std::pair<std::uint64_t, std::uint64_t>> searched_;
  std::set<std::tuple<std::uint64_t, std::uint64_t, std::string>> taken_;
  std::map<std::tuple<std::string, std::string, std::string>, std::uint32_t> named_places_;
};

}  // namespace

SourceList FindSources(const std::vector<std::string>& paths,
                       const std::vector<Exclusion>& exclusions) {
  // Each path with the host's own separator (on Windows '\', however it was
  // typed), as the walk joins the names it finds and the report shows them;
  // what each names is asked first, since whether any names a source on its
  // own decides what the search keeps.
  std::vector<std::string> native;
  std::vector<int> errors;
  std::vector<char> directories;
  bool names_given = false;
  native.reserve(paths.size());
  for (const std::string& p : paths) {
    native.push_back(host::NativePath(p));
    bool is_directory = false;
    errors.push_back(host::IsDirectoryPath(Search::TrimmedPath(native.back()), is_directory));
    directories.push_back(is_directory ? 1 : 0);
    names_given = names_given || (errors.back() == 0 && !is_directory);
  }
  Search search(exclusions, names_given);
  for (std::size_t k = 0; k < native.size(); ++k)
    search.Path(native[k], errors[k], directories[k] != 0);
  return search.Sorted();
}

}  // namespace durvek::batch
