// The sources of a run, held small: a run of 100,000 sources must not
// hold 100,000 outcomes. Each source is its directory (a Place, shared by
// every source found there) and its name, kept in one buffer of names; the
// outcome with its paths is made only when a worker takes the source, and
// is let go once it is reported. What the search or the clash check knows
// beyond that (a failure, a warning, a leftover of an earlier run) is rare,
// and kept for the source as a whole outcome of its own.
#ifndef DURVEK_BATCH_SOURCES_H
#define DURVEK_BATCH_SOURCES_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "batch/convert.h"
#include "platform/batch/tree.h"

namespace durvek::batch {

// A directory that sources were found in: their paths are prefix + name,
// their relative paths relative + name, each with its path argument's root.
struct Place {
  std::string prefix;
  std::string root;
  std::string relative;
  std::string dir;  // as the host is asked of it
  bool known = false;
  host::FileIdentity identity{};  // when known
};

// What the search saw at a source's result name in its directory's
// listing: nothing, a regular file (no link), or something to examine.
enum class ResultSeen : std::uint8_t { Examine, Absent, PlainFile };

class SourceList {
 public:
  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;

  // A new place; its index.
  std::uint32_t AddPlace(Place place);
  // A source named name in place; its index.
  std::size_t Add(std::uint32_t place, std::string_view name, ResultSeen seen);
  // A source whose outcome the search made whole (one it failed).
  std::size_t AddWhole(Outcome outcome);

  // The outcome kept for source i, made (empty) on first use: for the
  // warnings, leftovers and failures found before the run.
  Outcome& Detail(std::size_t i);
  bool HasDetail(std::size_t i) const { return found_[i].detail != kNone; }

  std::size_t size() const { return found_.size(); }
  std::size_t places() const { return places_.size(); }
  const Place& PlaceAt(std::uint32_t place) const { return places_[place]; }
  const Place& PlaceOf(std::size_t i) const { return places_[found_[i].place]; }
  std::uint32_t PlaceIndex(std::size_t i) const { return found_[i].place; }
  std::string_view Name(std::size_t i) const;
  ResultSeen Seen(std::size_t i) const { return found_[i].seen; }
  bool Whole(std::size_t i) const { return found_[i].whole; }

  // Its path as the report shows it, its relative path, and the path of its
  // result (under --output DIR there).
  std::string Source(std::size_t i) const;
  std::string Relative(std::size_t i) const;
  std::string Result(std::size_t i) const;
  // Whether the source is still to be converted (not failed by the search
  // or the clash check).
  bool Pending(std::size_t i) const;

  // Under --output: every result in the tree below output, and nothing
  // written or removed beside the sources.
  void SetOutput(std::string output) { output_ = std::move(output); }
  const std::string& output() const { return output_; }

  // The sources in the order of their paths (as the report shows them).
  void Sort();
  // Only the sources keep() says yes to, in their order.
  template <typename Keep>
  void KeepOnly(Keep keep) {
    std::size_t to = 0;
    for (std::size_t i = 0; i < found_.size(); ++i) {
      if (keep(i)) found_[to++] = found_[i];
    }
    found_.resize(to);
  }

  // Source i's whole outcome, for a worker; its detail is handed over, so
  // each source's outcome is taken once.
  Outcome Take(std::size_t i);

 private:
  struct Found {
    std::uint32_t name_at;
    std::uint32_t name_size;
    std::uint32_t place;
    std::uint32_t detail = kNone;  // in details_
    ResultSeen seen;
    bool whole = false;  // details_ holds its whole outcome
  };

  // The two parts of its path, which Sort compares joined.
  std::string_view Head(const Found& f) const;
  std::string_view Tail(const Found& f) const;

  std::vector<Place> places_;
  std::vector<Found> found_;
  std::string names_;
  std::vector<Outcome> details_;
  std::string output_;
};

}  // namespace durvek::batch

#endif
