// durvek-batch's report of its files: the JSON report's members and
// values, each kind of line exactly.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/harness.h"

#ifndef _WIN32
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include <sstream>
#endif

namespace durvek::testing {
namespace {

#ifndef _WIN32

using nlohmann::json;

const std::string kSource = "T\r\nHD 16384\r\n  1000   -250      0   40\r\n 0\r\n";

std::vector<json> JsonLines(const std::string& out) {
  std::vector<json> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) lines.push_back(json::parse(line));
  return lines;
}

// The JSON report, every member of each kind of line by name and value: a
// source converted, one checked, one failed at a place in its source, one
// failed without a place, one converted with a warning, and the summary.
TEST(BatchJson, EveryMemberOfEveryKindOfLineByNameAndValue) {
  TempDir dir;
  dir.Write("C.SI1", kSource);
  dir.Write("F.SI1",
            "T\r\nHD 1\r\n     1      2      3    4\r\n     1  40000      3    4\r\n 0\r\n");
  dir.Write("RO.SI1", kSource);
  dir.Write("RO.SIG", "old");
  chmod((dir / "RO.SIG").c_str(), 0444);
  dir.Write("W.SI1", "T\r\nHD 1\n2\r\n 0\r\n");
  auto line = [](const char* source, const char* status, int records) {
    std::string result = source;
    result.back() = 'G';
    return json{{"source", source},         {"result", result},  {"status", status},
                {"records", records},       {"error", nullptr},  {"site", nullptr},
                {"line", nullptr},          {"column", nullptr}, {"message", nullptr},
                {"warnings", json::array()}};
  };
  for (bool check : {false, true}) {
    SCOPED_TRACE(check ? "--check" : "converted");
    const char* done = check ? "checked" : "converted";
    json converted = line("C.SI1", done, 1);
    json failed = line("F.SI1", "failed", 1);
    failed["error"] = 201;
    failed["site"] = "0002:0080";
    failed["line"] = 4;
    failed["column"] = 8;
    failed["message"] =
        "the colB value 40000 (columns 8-13: ' 40000') is outside -32768...32767; a field holds "
        "a whole number within that range, written right-aligned";
    json refused = line("RO.SI1", "failed", 1);
    refused["error"] = 5;
    refused["site"] = "0004:0010";
    refused["message"] =
        "the result RO.SIG cannot be replaced: it is read-only, or not a regular file, and is "
        "left as it was";
    json warned = line("W.SI1", done, 0);
    warned["warnings"] = json::array(
        {"1 line end(s) of LF alone, which do not end a line in this format; give the file CR LF "
         "line ends (sed -i 's/\\r*$/\\r/' FILE)"});
    json summary = {{"summary", {{"converted", 2}, {"failed", 2}, {"warned", 1}}}};
    const json want[] = {converted, failed, refused, warned, summary};

    std::vector<std::string> args{"--json", "8"};
    if (check) args.insert(args.begin(), "--check");
    RunResult r = RunBatch(dir, args);
    EXPECT_EQ(r.exit_code, 1);
    std::vector<json> lines = JsonLines(r.output);
    ASSERT_EQ(lines.size(), std::size(want)) << r.output;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(lines[i], want[i]) << "got  " << lines[i].dump() << "\nwant " << want[i].dump();
    }
  }
}

#endif  // !_WIN32

}  // namespace
}  // namespace durvek::testing
