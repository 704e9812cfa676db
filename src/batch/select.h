// Which of the sources found a run takes: the paths left out by --exclude
// patterns, and the share of one of N runs (--shard K/N) by a hash of each
// source's relative path that is the same on every host and every run.
#ifndef DURVEK_BATCH_SELECT_H
#define DURVEK_BATCH_SELECT_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace durvek::batch {

// FNV-1a, 64 bits, over bytes: small, public, fixed for good (a shard's
// share must never move between versions or hosts), and fast enough to
// run over every result as it is formatted. Not a defence against anyone
// who means to forge a collision, which nothing here needs.
std::uint64_t Fnv1a64(std::string_view bytes, std::uint64_t hash = 0xcbf29ce484222325ULL);

// One --exclude pattern, a glob on the path of an entry relative to the
// path argument that found it ('/' between its parts on every host): '*'
// any run of characters but '/', '**' any run at all ("**/" also none),
// '?' one character but '/', "[...]" one of a set ("[!...]" or "[^...]"
// one not in it, "a-z" a range), '\' taking the next character as it is
// (on Windows '\' is a separator, as '/' is). A pattern without '/' is
// matched against the last part of the path, at any depth; one with '/'
// (a leading '/' only anchoring it) against the whole path. A trailing '/'
// matches directories alone. On Windows names are compared without case.
class Exclusion {
 public:
  explicit Exclusion(const std::string& pattern);
  bool Matches(const std::string& relative, bool is_directory) const;

 private:
  std::string pattern_;
  bool whole_path_ = false;
  bool directories_only_ = false;
};

bool IsExcluded(const std::vector<Exclusion>& exclusions, const std::string& relative,
                bool is_directory);

// Whether text matches the glob pattern as above (false for either longer
// than 4 KiB).
bool GlobMatches(std::string_view pattern, std::string_view text);

// --shard K/N: 1 <= K <= N.
struct Shard {
  std::uint32_t index = 1;
  std::uint32_t count = 1;
  bool Takes(const std::string& relative) const { return Fnv1a64(relative) % count == index - 1; }
};

// "K/N" as decimal numbers, 1 <= K <= N <= 1000000: false for any other text.
bool ParseShard(const std::string& text, Shard& shard);

}  // namespace durvek::batch

#endif
