#include "durvek/conversion_run.h"

#include "conversion/failure_report.h"
#include "conversion/sites.h"
#include "durvek/discovery.h"
#include "durvek/options.h"
#include "format/records.h"
#include "format/rescale.h"
#include "format/result_writer.h"
#include "format/source_reader.h"
#include "numeric/real6.h"
#include "platform/command_line.h"
#include "platform/console.h"
#include "platform/process.h"

namespace durvek {
namespace {

constexpr std::string_view kUsageLine = "SYNTAX: DURVEK clock(MHz)";
constexpr std::string_view kNoFilesLine = "ERROR : No Files To Process!";

// The run's state: every piece of it fixed in size, all of it here, for the
// whole run. The values of one file are overwritten by those of the next;
// the buffers of the file in hand live with the reader and the writer.
struct RunState {
  FirstArgument argument;
  ClockRatio clock_ratio;
  FileList file_list;
  SourceData source;  // the texts and records of the file in hand
};
RunState g_run;

// A run, from the command line to its last file:
//   1. Start-up (ConversionRun).
//   2. No argument: the usage line, and nothing is searched for; "--help"
//      or "--version" alone: its answer, and nothing is searched for either.
//   3. The first argument to the clock, 0 when the text is rejected.
//   4. A clock above 35.8 is limited to it, with the warning line.
//   5. The ratio to 4.77, prepared for the records; a ratio that is not
//      positive cannot be used, and the run stops before the search.
//   6. The search for source files fills the file list; a directory that
//      cannot be searched stops the run.
//   7. No file found: the no-files line.
//   8. Each listed file in turn, read (its header rescaled on the way) and
//      then written (each record rescaled just before its line).
//   9. The end: exit code 0.
// Returns the failure that stopped it, if any.
Status Run(int argc, const char* const* argv) {
  // 2.
  g_run.argument = TakeFirstArgument(TakeCommandLine(argc, argv));
  if (!g_run.argument.present) return Check(WriteConsoleLine(kUsageLine), sites::kUsageLine);
  if (IsOption(g_run.argument)) return AnswerOption(g_run.argument, kUsageLine);

  // 3-5.
  Status st = SettleClock(g_run.argument, g_run.clock_ratio);
  if (!st.ok()) return st;

  // 6-7.
  int file_count = 0;
  st = CollectSourceFiles(g_run.file_list, file_count);
  if (!st.ok()) return st;
  if (file_count == 0) return Check(WriteConsoleLine(kNoFilesLine), sites::kNoFilesLine);

  // 8.
  for (int position = 1; position <= file_count; ++position) {
    std::string_view base = BaseName(g_run.file_list, position);
    st = ReadSourceFile(base, RescaleHeader, g_run.clock_ratio, g_run.source);
    if (!st.ok()) return st;
    st = WriteResultFile(base, g_run.source, g_run.clock_ratio);
    if (!st.ok()) return st;
  }
  // 9.
  return kOk;
}

}  // namespace

Status SettleClock(const FirstArgument& arg, ClockRatio& clock_ratio) {
  // 3-4. The warning line when the clock is limited.
  Real6 clock;
  if (ReadClock(arg, clock)) {
    Status st = Check(WriteConsoleLine(kClockLimitedLine), sites::kWarningLine);
    if (!st.ok()) return st;
  }
  // 5.
  return PrepareRatio(clock, clock_ratio);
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
  if (!st.ok()) WriteFailureReport(FormatFailureReport(st).view());
  RestoreHandlers();
  return st.error;
}

}  // namespace durvek
