#include "platform/batch/shell.h"

namespace durvek::host {
namespace {

// The path as a PowerShell string taken literally (a quote doubled), made
// whole by Convert-Path: .NET resolves a relative path against the
// process's directory, which PowerShell's current location does not move.
std::string Resolved(const std::string& file) {
  std::string q = "(Convert-Path -LiteralPath '";
  for (char c : file) q += c == '\'' ? std::string("''") : std::string(1, c);
  return q + "')";
}

// The text is read and written as Latin-1, which maps every byte to one
// character and back, so no byte of the file changes but those meant to.
constexpr const char* kBytes = "[Text.Encoding]::GetEncoding(28591)";

std::string MarkerText(bool line_open) { return line_open ? "\"`r`n 0`r`n\"" : "\" 0`r`n\""; }

}  // namespace

std::string CrLfCommand(const std::string& file) {
  return "$f = " + Resolved(file) + "; [IO.File]::WriteAllText($f, ([IO.File]::ReadAllText($f, " +
         kBytes + ") -replace \"`r*`n\", \"`r`n\"), " + kBytes + ")";
}

std::string AppendEndMarkerCommand(const std::string& file, bool line_open) {
  return "[IO.File]::AppendAllText(" + Resolved(file) + ", " + MarkerText(line_open) + ")";
}

std::string CutAndEndCommand(const std::string& file, std::size_t length, bool line_open) {
  return "$f = " + Resolved(file) + "; $s = [IO.File]::Open($f, 'Open'); $s.SetLength(" +
         std::to_string(length) + "); $s.Close(); [IO.File]::AppendAllText($f, " +
         MarkerText(line_open) + ")";
}

std::string RemoveCtrlZCommand(const std::string& file) {
  return "$f = " + Resolved(file) +
         "; [IO.File]::WriteAllBytes($f, [byte[]]([IO.File]::ReadAllBytes($f) | Where-Object { $_ "
         "-ne 26 }))";
}

std::string RemoveFileCommand(const std::string& file) {
  std::string q = "Remove-Item -LiteralPath '";
  for (char c : file) q += c == '\'' ? std::string("''") : std::string(1, c);
  return q + "'";
}

}  // namespace durvek::host
