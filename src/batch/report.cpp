#include "batch/report.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <utility>

#include "batch/escape.h"
#include "conversion/failure_report.h"

namespace durvek::batch {
namespace {

// PATH:LINE:COLUMN: as far as the place is known.
std::string Where(const std::string& path, const SourcePlace& place) {
  std::string where = ShownPath(path) + ":";
  if (place.line > 0) {
    where += std::to_string(place.line) + ":";
    if (place.column > 0) where += std::to_string(place.column) + ":";
  }
  return where;
}

// The converter's own report line, without its CR LF.
std::string ConverterReport(const Status& failure) {
  FailureReport report = FormatFailureReport(failure);
  std::string_view line = report.view();
  // Returned as a string of its own, since a view into the local report would dangle.
  return std::string(line.substr(0, line.size() - 2));
}

std::string SiteText(const Status& failure) {
  std::string report = ConverterReport(failure);  // "Runtime error NNN at SSSS:OOOO."
  // Counted from the end: the last 10 characters are "SSSS:OOOO." and taking 9 drops the full
  // stop. With fewer than 10 characters the start would wrap round and substr would throw.
  return report.substr(report.size() - 10, 9);
}

const char* StatusWord(Verdict v) {
  switch (v) {
    case Verdict::Converted:
      return "converted";
    case Verdict::Checked:
      return "checked";
    case Verdict::Skipped:
      return "skipped";
    default:
      return "failed";
  }
}

nlohmann::json NullOr(int v) { return v > 0 ? nlohmann::json(v) : nlohmann::json(nullptr); }

}  // namespace

std::string TextLines(const Outcome& o) {
  std::string text;
  if (o.verdict == Verdict::Failed) {
    text += Where(o.source, o.place) + " error " + std::to_string(o.failure.error) + ": " +
            o.message + "\n";
    text += "    " + ConverterReport(o.failure) + "\n";
  }
  if (o.verdict == Verdict::Checked && !o.stale.empty())
    text += ShownPath(o.source) + ": would be converted: " + o.stale + "\n";
  for (const Warning& w : o.warnings)
    text += Where(o.source, w.place) + " warning: " + w.text + "\n";
  return text;
}

std::string JsonLine(const Outcome& o) {
  nlohmann::json j;
  bool failed = o.verdict == Verdict::Failed;
  j["source"] = ShownPath(o.source);
  j["result"] = o.result.empty() ? nlohmann::json(nullptr) : nlohmann::json(ShownPath(o.result));
  j["status"] = StatusWord(o.verdict);
  j["records"] = o.records;
  j["error"] = failed ? nlohmann::json(o.failure.error) : nlohmann::json(nullptr);
  j["site"] = failed ? nlohmann::json(SiteText(o.failure)) : nlohmann::json(nullptr);
  j["line"] = failed ? NullOr(o.place.line) : nlohmann::json(nullptr);
  j["column"] = failed ? NullOr(o.place.column) : nlohmann::json(nullptr);
  j["message"] = failed ? nlohmann::json(o.message) : nlohmann::json(nullptr);
  // Each warning with its place, as the failure has its own.
  j["warnings"] = nlohmann::json::array();
  for (const Warning& w : o.warnings) {
    nlohmann::json warning = {
        {"line", NullOr(w.place.line)}, {"column", NullOr(w.place.column)}, {"message", w.text}};
    j["warnings"].push_back(std::move(warning));
  }
  j["version"] = kJsonVersion;
  // Every path and every piece of a source's text in a message is in the
  // shown form (ShownPath), UTF-8 throughout; a byte that still is not
  // would be shown as a replacement character rather than stop the report.
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

std::string JsonSummary(const Tally& t, bool check) {
  nlohmann::json j;
  j["summary"] = {
      {check ? "checked" : "converted", t.converted}, {"failed", t.failed}, {"warned", t.warned}};
  if (t.update) j["summary"]["skipped"] = t.skipped;
  j["version"] = kJsonVersion;
  return j.dump() + "\n";
}

std::string SummaryLine(const Tally& t, bool check, double seconds) {
  char time[32];
  (void)std::snprintf(time, sizeof time, "%.2f", seconds);
  std::string up_to_date = t.update ? std::to_string(t.skipped) + " up to date, " : "";
  return "durvek-batch: " + std::to_string(t.converted) + (check ? " checked, " : " converted, ") +
         up_to_date + std::to_string(t.failed) + " failed, " + std::to_string(t.warned) +
         " warned, in " + time + " s\n";
}

}  // namespace durvek::batch
