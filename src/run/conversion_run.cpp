#include "run/conversion_run.h"

#include "files/records.h"
#include "files/rescale.h"
#include "files/result_writer.h"
#include "files/source_reader.h"
#include "platform/console.h"
#include "platform/process.h"
#include "run/sites.h"
#include "run/discovery.h"

namespace durvek {
namespace {

constexpr std::string_view kUsageLine = "SYNTAX: DURVEK clock(MHz)";
constexpr std::string_view kWarningLine = "WARNING : Clock speed too high, limiting to 35.8 ...";
constexpr std::string_view kNoFilesLine = "ERROR : No Files To Process!";

// A clock whose ratio to the reference is not positive.
constexpr std::uint16_t kErrUnusableClock = 106;

// All state of the run is program-wide and of fixed size.
FileList g_file_list;
SourceData g_source;

bool Separates(unsigned char c) { return c <= 32; }

// Steps 2 to 9 of a run; returns the failure that stopped it, if any.
Status Run(int argc, const char* const* argv) {
  // 2. No argument: the usage line.
  static FirstArgument arg;
  arg = TakeFirstArgument(TakeCommandLine(argc, argv));
  if (!arg.present) return Check(WriteConsoleLine(kUsageLine), sites::kUsageLine);

  // 3-5. The clock and its ratio.
  Real6 clock_ratio;
  Status st = SettleClock(arg, clock_ratio);
  if (!st.ok()) return st;

  // 6-7. The source files.
  int file_count = 0;
  st = CollectSourceFiles(g_file_list, file_count);
  if (!st.ok()) return st;
  if (file_count == 0) return Check(WriteConsoleLine(kNoFilesLine), sites::kNoFilesLine);

  // 8. Each file, read then written, one after the other.
  for (int position = 1; position <= file_count; ++position) {
    std::string_view base = BaseName(g_file_list, position);
    st = ReadSourceFile(base, RescaleHeader, clock_ratio, g_source);
    if (!st.ok()) return st;
    st = WriteResultFile(base, g_source, clock_ratio);
    if (!st.ok()) return st;
  }
  return kOk;
}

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

Status SettleClock(const FirstArgument& arg, Real6& clock_ratio) {
  // 3. A rejected text gives 0, without a word.
  Real6 clock = TextToReal6(arg.text, arg.length).value;

  // 4. Limited to 35.8 with a warning.
  if (Compare(clock, ClockLimit) == Order::Greater) {
    Status st = Check(WriteConsoleLine(kWarningLine), sites::kWarningLine);
    if (!st.ok()) return st;
    clock = ClockLimit;
  }

  // 5. The ratio to the reference clock. A ratio that is not positive would
  // empty the first result file and then divide by zero, or move every value
  // the wrong way: the run stops before any file is looked at.
  Real6Result ratio = Div(clock, ReferenceClock);
  if (!ratio.ok()) return Fail(static_cast<std::uint16_t>(ratio.fault()), sites::kClockRatio);
  if (Compare(ratio.value(), kReal6Zero) != Order::Greater)
    return Fail(kErrUnusableClock, sites::kUnusableClock);
  clock_ratio = ratio.value();
  return kOk;
}

int ConversionRun(int argc, const char* const* argv) {
  // Start-up.
  InstallHandlers();
  OpenConsole();

  Status st = Run(argc, argv);

  // Shut-down: the console text written out, then the report, then the
  // handlers found at start-up put back (after the report, so that a closed
  // pipe cannot kill the process while the report is written).
  CloseConsole();
  if (!st.ok()) WriteFailureReport(st.error, st.site.segment, st.site.offset);
  RestoreHandlers();
  return st.error;
}

}  // namespace durvek
