// The texts of end-to-end tests: source lines as the tool's files hold them,
// the console lines it prints, the names of its results, and readable
// renderings of arguments and bytes for failure messages.
#ifndef DURVEK_TESTS_SUPPORT_E2E_H
#define DURVEK_TESTS_SUPPORT_E2E_H

#include <string>
#include <vector>

#include "support/harness.h"

namespace durvek::testing {

// The console lines that carry no file's title.
inline const std::string kUsage = "SYNTAX: DURVEK clock(MHz)\r\n";
inline const std::string kWarning = "WARNING : Clock speed too high, limiting to 35.8 ...\r\n";
inline const std::string kNoFiles = "ERROR : No Files To Process!\r\n";

// "Runtime error 005 at 0002:0010.\r\n": the failure report of error at site.
std::string Report(int error, const std::string& site);

// "Processing <title>\r\n".
std::string Processing(const std::string& title);

// A data line in its fixed columns, without its line end.
std::string Rec(int a, int b, int c, int d);

// The same line ended by CR LF.
std::string RecordLine(int a, int b, int c, int d);

// Lines joined, each ended by CR LF.
std::string CrLf(const std::vector<std::string>& lines);

// The result name of a source name: its last character made 'G'.
std::string ResultName(const std::string& source);

// Bytes with every one outside printable ASCII (and the backslash) as \xNN.
std::string Escaped(const std::string& bytes);

// The first line where two texts of CR LF lines differ, as "[got], not
// [want]", for a failure message.
std::string FirstDifferentLine(const std::string& got, const std::string& want);

// "[8][x]", each argument escaped; "(none)" for no argument.
std::string ArgsText(const std::vector<std::string>& args);

// Every name in dir but "." and "..", in the order the tool's host yields
// them (EntriesInHostOrder).
std::vector<std::string> StreamOrder(const TempDir& dir);

}  // namespace durvek::testing

#endif
