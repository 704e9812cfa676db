/*
 * Holds the run's sources as small records that point by index into shared stores of directories,
 * name bytes and kept outcomes, and joins paths only when they are asked for. Sort reorders the
 * records alone, so indices into the stores stay good while a source's own index may not. Result
 * and Take read output_, so it has to be set before either is called.
 */
#include "batch/sources.h"

#include <algorithm>
#include <utility>

#include "batch/output.h"

namespace durvek::batch {

std::uint32_t SourceList::AddPlace(Place place) {
  places_.push_back(std::move(place));
  return static_cast<std::uint32_t>(places_.size() - 1);
}

std::size_t SourceList::Add(std::uint32_t place, std::string_view name, ResultSeen seen) {
  // name_at is the buffer's length before the append below: after "a.txt" alone, the next name
  // starts at 5. An offset stays right when names_ reallocates; a kept view would not.
  Found f{static_cast<std::uint32_t>(names_.size()),
          static_cast<std::uint32_t>(name.size()),
          place,
          kNone,
          seen,
          false};
  names_.append(name);
  found_.push_back(f);
  return found_.size() - 1;
}

std::size_t SourceList::AddWhole(Outcome outcome) {
  details_.push_back(std::move(outcome));
  Found f{0, 0, kNone, static_cast<std::uint32_t>(details_.size() - 1), ResultSeen::Examine, true};
  found_.push_back(f);
  return found_.size() - 1;
}

// The reference holds only until details_ next grows, through AddWhole or the first use for
// another source.
Outcome& SourceList::Detail(std::size_t i) {
  Found& f = found_[i];
  if (f.detail == kNone) {
    details_.emplace_back();
    f.detail = static_cast<std::uint32_t>(details_.size() - 1);
  }
  return details_[f.detail];
}

std::string_view SourceList::Name(std::size_t i) const {
  const Found& f = found_[i];
  return std::string_view(names_).substr(f.name_at, f.name_size);
}

std::string_view SourceList::Head(const Found& f) const {
  return f.whole ? std::string_view(details_[f.detail].source)
                 : std::string_view(places_[f.place].prefix);
}

std::string_view SourceList::Tail(const Found& f) const {
  return f.whole ? std::string_view() : std::string_view(names_).substr(f.name_at, f.name_size);
}

std::string SourceList::Source(std::size_t i) const {
  const Found& f = found_[i];
  std::string path(Head(f));
  path += Tail(f);
  return path;
}

std::string SourceList::Relative(std::size_t i) const {
  const Found& f = found_[i];
  if (f.whole) return details_[f.detail].relative;
  return places_[f.place].relative + std::string(Tail(f));
}

std::string SourceList::Result(std::size_t i) const {
  if (found_[i].whole) return {};
  return output_.empty() ? ResultPathFor(Source(i)) : OutputResultPath(output_, Relative(i));
}

bool SourceList::Pending(std::size_t i) const {
  const Found& f = found_[i];
  return f.detail == kNone || details_[f.detail].verdict == Verdict::Pending;
}

namespace {

// Whether a1 + a2 comes before b1 + b2, byte by byte as strings compare (a
// path that is the start of another first), without joining them.
bool JoinedLess(std::string_view a1, std::string_view a2, std::string_view b1,
                std::string_view b2) {
  for (;;) {
    // A used-up first part gives way to the second, so a part still empty after this means the
    // whole path is used up. For "a/" + "b" against "a" + "/c" the rounds compare "a" with "a",
    // "/" with "/", then "b" with "c", and the first path is less.
    if (a1.empty()) std::swap(a1, a2);
    if (b1.empty()) std::swap(b1, b2);
    if (a1.empty() || b1.empty()) return a1.empty() && !b1.empty();
    std::size_t n = std::min(a1.size(), b1.size());
    if (int c = a1.compare(0, n, b1, 0, n); c != 0) return c < 0;
    a1.remove_prefix(n);
    b1.remove_prefix(n);
  }
}

}  // namespace

void SourceList::Sort() {
  std::stable_sort(found_.begin(), found_.end(), [this](const Found& a, const Found& b) {
    // Two of one place share its prefix: their names alone decide.
    if (!a.whole && !b.whole && a.place == b.place) return Tail(a) < Tail(b);
    return JoinedLess(Head(a), Tail(a), Head(b), Tail(b));
  });
}

Outcome SourceList::Take(std::size_t i) {
  Found& f = found_[i];
  Outcome o;
  // Moved before the paths are set, since the assignment replaces all of o. For a source that is
  // not whole they are built from places_ and names_, so the emptied detail is not needed.
  if (f.detail != kNone) o = std::move(details_[f.detail]);
  if (f.whole) return o;
  const Place& p = places_[f.place];
  o.source = Source(i);
  o.root = p.root;
  o.relative = Relative(i);
  o.result = Result(i);
  // Beside the sources nothing is written, nor removed, under --output.
  if (!output_.empty()) o.leftovers.clear();
  return o;
}

}  // namespace durvek::batch
