#include "batch/output.h"

#include <vector>

#include "batch/convert.h"
#include "batch/escape.h"
#include "batch/messages.h"
#include "format/sites.h"
#include "platform/batch/paths.h"
#include "platform/batch/replace.h"
#include "platform/batch/tree.h"
#include "status/error_numbers.h"

namespace durvek::batch {

std::string OutputResultPath(const std::string& output, const std::string& relative) {
  // With the host's own separator, as the walk's paths are shown.
  return host::NativePath(host::JoinPath(output, ResultPathFor(relative)));
}

namespace {

Status CannotMake(const std::string& dir, int error, std::string& words) {
  words = "cannot make the directory " + ShownPath(dir) + " for its result: " + ErrorWords(error);
  return Fail(static_cast<std::uint16_t>(error), sites::kCreateResult);
}

}  // namespace

Status CheckDirectoriesFor(const std::string& result, std::string& words) {
  std::string dir = host::DirectoryOf(result);
  for (;;) {
    bool is_directory = false;
    int error = host::IsDirectoryPath(dir, is_directory);
    if (error == 0) return is_directory ? kOk : CannotMake(dir, kErrNotRegular, words);
    std::string up = host::DirectoryOf(dir);
    if ((error != kErrFileNotFound && error != kErrPathNotFound) || up == dir) return kOk;
    dir = up;
  }
}

Status MakeDirectoriesFor(const std::string& result, std::string& words) {
  // The missing levels, deepest first, found by making each: a level whose
  // own directory is missing fails with 3, and that one is made first. Once
  // a level is made, a 3 below it is a failure like any other.
  std::vector<std::string> missing{host::DirectoryOf(result)};
  bool made = false;
  while (!missing.empty()) {
    const std::string dir = missing.back();
    int error = host::MakeDirectory(dir);
    if (error == 0) {
      missing.pop_back();
      made = true;
      continue;
    }
    std::string up = host::DirectoryOf(dir);
    if (error != kErrPathNotFound || up == dir || made) {
      words =
          "cannot make the directory " + ShownPath(dir) + " for its result: " + ErrorWords(error);
      return Fail(static_cast<std::uint16_t>(error), sites::kCreateResult);
    }
    missing.push_back(up);
  }
  return kOk;
}

}  // namespace durvek::batch
