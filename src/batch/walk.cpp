#include "batch/walk.h"

#include <algorithm>
#include <set>
#include <tuple>
#include <utility>

#include "batch/messages.h"
#include "conversion/sites.h"
#include "conversion/source_pattern.h"
#include "platform/batch/paths.h"
#include "platform/batch/tree.h"

namespace durvek::batch {
namespace {

std::string Join(const std::string& dir, const std::string& name) {
  if (dir == ".") return name;
  if (!dir.empty() && dir.back() == '/') return dir + name;
  return dir + "/" + name;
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
  void Path(const std::string& path) {
    bool is_directory = false;
    int error = host::IsDirectoryPath(path, is_directory);
    if (error != 0) {
      found_.push_back(Unsearchable(path, error, "cannot find this path"));
    } else if (is_directory) {
      Directory(path);
    } else {
      // Split at '/' alone on every host, the separator of the walk's own
      // paths (platform/batch/tree.h): a path named with '\' on Windows
      // keeps its whole text as its name, in ".".
      Take(host::DirectoryOf(path, "/"), host::LastPart(path, "/"), path);
    }
  }

  std::vector<Outcome> Sorted() {
    std::sort(found_.begin(), found_.end(),
              [](const Outcome& a, const Outcome& b) { return a.source < b.source; });
    return std::move(found_);
  }

 private:
  // Each name of each directory once, however it was reached; a source
  // named on its own is taken whatever its name.
  void Take(const std::string& dir, const std::string& name, const std::string& path) {
    host::FileIdentity id{};
    if (host::IdentifyFile(dir, id) == 0 && !taken_.insert({id.volume, id.file, name}).second) {
      return;
    }
    Outcome o;
    o.source = path;
    found_.push_back(std::move(o));
  }

  // Each subdirectory is searched in its place, so that the sources stand in
  // the order of their paths; a tree is as deep as its paths, and a
  // directory reached again (a bind mount, a loop) is searched only once.
  // NOLINTNEXTLINE(misc-no-recursion): the recursion follows the tree.
  void Directory(const std::string& dir) {
    host::FileIdentity id{};
    if (host::IdentifyFile(dir, id) == 0 && !searched_.insert({id.volume, id.file}).second) return;
    std::vector<host::Entry> entries;
    int unrepresentable = 0;
    int error = host::ListDirectory(dir, entries, unrepresentable);
    if (unrepresentable > 0) {
      found_.push_back(Unsearchable(dir, error,
                                    std::to_string(unrepresentable) +
                                        " name(s) in this directory have no UTF-8 "
                                        "form and are left out"));
    } else if (error != 0) {
      found_.push_back(Unsearchable(dir, error, "cannot search this directory"));
      if (entries.empty()) return;
    }
    // The converter run in this directory lists every entry whose name
    // matches, of any kind, in the order of the listing, and takes the
    // first MaxSourceFiles of them.
    std::size_t matching = 0;
    for (const host::Entry& e : entries) matching += MatchesSourcePattern(e.name) ? 1 : 0;
    std::size_t position = 0;
    for (const host::Entry& e : entries) {
      std::string path = Join(dir, e.name);
      bool matches = MatchesSourcePattern(e.name);
      if (matches) ++position;
      if (e.kind_error != 0) {
        // Neither a directory to search nor a source can be told apart:
        // the entry is named, never left out without a word.
        found_.push_back(Unsearchable(path, e.kind_error,
                                      "cannot tell what this entry is (the directory's listing "
                                      "gives no type for it, and examining it failed), so it is "
                                      "neither searched nor converted"));
        continue;
      }
      if (e.is_directory) {
        Directory(path);
        continue;
      }
      if (!matches) continue;
      Take(dir, e.name, path);
      if (position > static_cast<std::size_t>(MaxSourceFiles) && found_.back().source == path) {
        found_.back().warnings.push_back(LeftByConverter(matching));
      }
    }
  }

  std::vector<Outcome> found_;
  std::set<std::pair<std::uint64_t, std::uint64_t>> searched_;
  std::set<std::tuple<std::uint64_t, std::uint64_t, std::string>> taken_;
};

}  // namespace

std::vector<Outcome> FindSources(const std::vector<std::string>& paths) {
  Search search;
  for (const std::string& p : paths) search.Path(p);
  return search.Sorted();
}

}  // namespace durvek::batch
