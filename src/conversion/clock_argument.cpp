#include "conversion/clock_argument.h"

#include "conversion/sites.h"
#include "status/error_numbers.h"

namespace durvek {
namespace {

bool Separates(unsigned char c) { return c <= 32; }

}  // namespace

FirstArgument TakeFirstArgument(const CommandLine& command_line) {
  FirstArgument arg{};
  // The joining blank always separates, so the first run lies within one
  // of the pieces as the host hands them over.
  for (int i = 0; i < command_line.count && !arg.present; ++i) {
    const auto* p = reinterpret_cast<const unsigned char*>(command_line.pieces[i]);
    while (*p != 0 && Separates(*p)) ++p;
    if (*p == 0) continue;
    arg.present = true;
    while (*p != 0 && !Separates(*p)) {
      if (arg.length < kMaxArgumentLength) arg.text[arg.length++] = static_cast<char>(*p);
      ++p;
    }
  }
  return arg;
}

bool ReadClock(const FirstArgument& arg, Real6& clock) {
  // A rejected text gives 0, without a word.
  clock = TextToReal6(arg.text, arg.length).value;
  // Limited to 35.8.
  if (Compare(clock, ClockLimit) != Order::Greater) return false;
  clock = ClockLimit;
  return true;
}

Status PrepareRatio(Real6 clock, ClockRatio& clock_ratio) {
  // The ratio to the reference clock, prepared once for every record of
  // the run. A ratio that is not positive would empty the first result file
  // and then divide by zero, or move every value the wrong way: the run
  // stops before any file is looked at.
  Real6Result ratio = Div(clock, ReferenceClock);
  if (!ratio.ok()) return Fail(static_cast<std::uint16_t>(ratio.fault()), sites::kClockRatio);
  if (Compare(ratio.value(), kReal6Zero) != Order::Greater) {
    return Fail(kErrUnusableClock, sites::kUnusableClock);
  }
  clock_ratio = PrepareClockRatio(ratio.value());
  return kOk;
}

}  // namespace durvek
