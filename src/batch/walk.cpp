#include "batch/walk.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <string_view>
#include <tuple>
#include <utility>

#include "batch/messages.h"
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
  o.verdict = Verdict::Failed;
  o.failure = Fail(static_cast<std::uint16_t>(error), sites::kDirectorySearch);
  o.message = what + ": " + ErrorWords(error);
  return o;
}

class Search {
 public:
  explicit Search(const std::vector<Exclusion>& exclusions) : exclusions_(exclusions) {}

  void Path(const std::string& path) {
    // Asked of the path without the separators that end it (a root's
    // kept): one that ends in a separator names a directory, and a file so
    // named is a path not found, as the POSIX host says of one.
    std::string named = path;
    while (named.size() > 1 && IsSeparator(named.back()) && named[named.size() - 2] != ':') {
      named.pop_back();
    }
    bool is_directory = false;
    int error = host::IsDirectoryPath(named, is_directory);
    if (error == 0 && !is_directory && named.size() < path.size()) error = kErrPathNotFound;
    if (error != 0) {
      root_ = path;
      found_.push_back(Unsearchable(path, error, "cannot find this path"));
      found_.back().root = path;
      found_.back().relative = path;
      if (error == kErrFileNotFound && host::IsDanglingLink(path)) {
        found_.back().message = DanglingLinkWords("cannot follow this path");
      }
    } else if (is_directory) {
      root_ = path;
      Directory(path, "");
    } else {
      if (PlainRelative(path, relative_)) {
        root_ = ".";
      } else {
        root_ = host::DirectoryOf(path);
        relative_ = host::LastPart(path);
      }
      Take(host::DirectoryOf(path), host::LastPart(path), path);
    }
  }

  std::vector<Outcome> Sorted() {
    std::sort(found_.begin(), found_.end(),
              [](const Outcome& a, const Outcome& b) { return a.source < b.source; });
    return std::move(found_);
  }

 private:
  // Each name of each directory once, however it was reached and however
  // it was written (on Windows in any case); a source named on its own is
  // taken whatever its name.
  void Take(const std::string& dir, const std::string& name, const std::string& path) {
    host::FileIdentity id{};
    if (host::IdentifyFile(dir, id) == 0 &&
        !taken_.insert({id.volume, id.file, host::ComparedName(name)}).second) {
      return;
    }
    Outcome o;
    o.source = path;
    o.root = root_;
    o.relative = relative_;
    found_.push_back(std::move(o));
  }

  // Each subdirectory is searched in its place, so that the sources stand in
  // the order of their paths; a tree is as deep as its paths, and a
  // directory reached again (a bind mount, a loop) is searched only once.
  // NOLINTNEXTLINE(misc-no-recursion): the recursion follows the tree.
  void Directory(const std::string& dir, const std::string& relative) {
    host::FileIdentity id{};
    if (host::IdentifyFile(dir, id) == 0 && !searched_.insert({id.volume, id.file}).second) return;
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
    std::size_t position = 0;
    // Of the sources durvek would leave, the one first in the order of the
    // paths, which carries the directory's one warning of them.
    constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    std::size_t first_left = kNone;
    for (const host::Entry& e : entries) {
      std::string path = host::JoinPath(dir, e.name);
      bool matches = MatchesSourcePattern(e.name);
      if (matches) ++position;
      std::string below = Below(relative, e.name);
      if (!exclusions_.empty() && IsExcluded(exclusions_, below, e.is_directory)) continue;
      if (e.kind_error != 0) {
        // Neither a directory to search nor a source can be told apart:
        // the entry is named, never left out without a word.
        Failed(Unsearchable(path, e.kind_error,
                            "cannot tell what this entry is (the directory's listing "
                            "gives no type for it, and examining it failed), so it is "
                            "neither searched nor converted"),
               below);
        continue;
      }
      if (e.is_directory) {
        Directory(path, below);
        continue;
      }
      if (!matches) continue;
      relative_ = below;
      Take(dir, e.name, path);
      if (found_.empty() || found_.back().source != path) continue;  // taken before
      if (position > static_cast<std::size_t>(MaxSourceFiles) &&
          (first_left == kNone || path < found_[first_left].source)) {
        first_left = found_.size() - 1;
      }
      if (!leftovers.empty()) {
        auto left = leftovers.find(ResultPathFor(e.name));
        if (left != leftovers.end()) found_.back().leftovers = left->second;
      }
    }
    if (first_left != kNone) found_[first_left].warnings.push_back(LeftByConverter(matching));
  }

  void Failed(Outcome o, const std::string& relative) {
    o.root = root_;
    o.relative = relative;
    found_.push_back(std::move(o));
  }

  const std::vector<Exclusion>& exclusions_;
  std::string root_;      // the path argument in hand's root
  std::string relative_;  // the relative path of the source in hand
  std::vector<Outcome> found_;
  std::set<std::pair<std::uint64_t, std::uint64_t>> searched_;
  std::set<std::tuple<std::uint64_t, std::uint64_t, std::string>> taken_;
};

}  // namespace

std::vector<Outcome> FindSources(const std::vector<std::string>& paths,
                                 const std::vector<Exclusion>& exclusions) {
  Search search(exclusions);
  // Each path with the host's own separator (on Windows '\', however it was
  // typed), as the walk joins the names it finds and the report shows them.
  for (const std::string& p : paths) search.Path(host::NativePath(p));
  return search.Sorted();
}

}  // namespace durvek::batch
