// Scenarios for the comparison of the built tool with the model: random
// directories and argument lists, clock texts of many digits, and the files
// that hand-picked cases are made of. A seed gives the same scenarios under
// every standard library.
#ifndef DURVEK_TESTS_SUPPORT_SCENARIOS_H
#define DURVEK_TESTS_SUPPORT_SCENARIOS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "model/model.h"

namespace durvek::testing {

// A small generator of its own, so that a seed means the same directories
// under every standard library.
class Rng {
 public:
  // The seed is mixed first, so that neighbouring seeds give unrelated streams.
  explicit Rng(std::uint64_t seed) : state_(Mix(Mix(seed))) {}
  std::uint64_t Next() { return Mix(state_ += 0x9E3779B97F4A7C15ull); }
  std::size_t Below(std::size_t n) { return static_cast<std::size_t>(Next() % n); }
  std::int64_t Between(std::int64_t lo, std::int64_t hi) {
    return lo + static_cast<std::int64_t>(Next() % static_cast<std::uint64_t>(hi - lo + 1));
  }
  bool Percent(unsigned p) { return Below(100) < p; }
  template <typename T, std::size_t N>
  const T& Pick(const T (&items)[N]) {
    return items[Below(N)];
  }
  char Byte(int lo, int hi) { return static_cast<char>(Between(lo, hi)); }

 private:
  // The splitmix64 finaliser.
  static std::uint64_t Mix(std::uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  std::uint64_t state_;
};

// One run: the arguments, the directory's entries and where standard output
// goes.
struct Scenario {
  std::vector<std::string> args;
  std::vector<model::Entry> entries;  // in the order they are made
  bool stdout_to_file = false;
};

// A random directory and argument list: source files of every form, earlier
// results, entries that are not files, names that are not listed.
Scenario MakeScenario(Rng& rng);

// A clock text of many digits and an exponent that brings it back near the
// usable clocks, so that long accumulations and every scaling path are met.
std::string LongClockText(Rng& rng);

// A regular file for a scenario's directory.
model::Entry File(const std::string& name, const std::string& bytes, bool read_only = false);

// A source of n records of varied values inside the rescaling's domains,
// 'last' (when not empty) as one more data line, and the end marker if asked.
std::string ManyRecords(std::size_t n, bool marker, const std::string& last = "");

}  // namespace durvek::testing

#endif
