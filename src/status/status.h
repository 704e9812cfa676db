// The outcome of a checked step: 0, or the error number that stops the run
// together with the place of the check that failed.
#ifndef DURVEK_STATUS_STATUS_H
#define DURVEK_STATUS_STATUS_H

#include <cstdint>

namespace durvek {

// A check site, shown in the failure report as SSSS:OOOO.
struct Site {
  std::uint16_t segment;
  std::uint16_t offset;
  friend constexpr bool operator==(const Site&, const Site&) = default;
};

// Eight bytes, not six: returned and tested in one register, not stored in pieces.
struct alignas(8) [[nodiscard]] Status {
  std::uint16_t error = 0;
  Site site{0, 0};

  constexpr bool ok() const { return error == 0; }
};

inline constexpr Status kOk{};

constexpr Status Fail(std::uint16_t error, Site site) { return Status{error, site}; }

// The error number when 'error' is one (not 0), else success.
constexpr Status Check(int error, Site site) {
  return error == 0 ? kOk : Status{static_cast<std::uint16_t>(error), site};
}

}  // namespace durvek

#endif
