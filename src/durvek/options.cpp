/*
 * Answers a first argument that is exactly an option, with console lines alone. The caller asks
 * IsOption first, since AnswerOption takes whatever is not --help as --version. A failed write
 * comes back as a Status with the site of its text.
 */
#include "durvek/options.h"

#include "conversion/sites.h"
#include "platform/console.h"
#include "platform/documents.h"

#ifndef DURVEK_VERSION
#error "DURVEK_VERSION must name the project's version"
#endif

namespace durvek {
namespace {

constexpr std::string_view kHelpOption = "--help";
constexpr std::string_view kVersionOption = "--version";

// What --help writes after the usage line, one console line each.
constexpr std::string_view kHelpLines[] = {
    "Converts every *.SI1 file of the current directory (at most 246) into a",
    "*.SIG file for a processor clock of CLOCK MHz, against 4.77 MHz.",
    "A clock above 35.8 is limited to 35.8; only the first argument is used.",
    kDocumentsLine,
    "Exit codes: 0 converted, or nothing to convert; 106 unusable clock;",
    "2 to 162 a file operation failed; 200 to 207 a value out of range;",
    "255 interrupted. A failure ends with \"Runtime error NNN at SSSS:OOOO.\"",
};

// The literals are joined at compile time, so DURVEK_VERSION must be a quoted string.
constexpr std::string_view kVersionLine = "durvek " DURVEK_VERSION;

Status WriteHelp(std::string_view usage_line) {
  Status st = Check(WriteConsoleLine(usage_line), sites::kHelpText);
  for (std::string_view line : kHelpLines) {
    // Tests the write before this one, so the first failure ends the help; the last line's status
    // is returned after the loop.
    if (!st.ok()) return st;
    st = Check(WriteConsoleLine(line), sites::kHelpText);
  }
  return st;
}

}  // namespace

bool IsOption(const FirstArgument& arg) {
  return arg.view() == kHelpOption || arg.view() == kVersionOption;
}

Status AnswerOption(const FirstArgument& arg, std::string_view usage_line) {
  if (arg.view() == kHelpOption) return WriteHelp(usage_line);
  return Check(WriteConsoleLine(kVersionLine), sites::kVersionLine);
}

}  // namespace durvek
