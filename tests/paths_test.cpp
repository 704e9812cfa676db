// A path split into the directory it is in and its last part: where the
// walk looks a named source up, and where a result's temporary file goes.
#include "platform/batch/paths.h"

#include <gtest/gtest.h>

#include <string_view>

namespace durvek::host {
namespace {

struct SplitCase {
  const char* path;
  std::string_view separators;
  const char* directory;
  const char* last_part;
};

constexpr std::string_view kSlash = "/";
constexpr std::string_view kBoth = "/\\";

// Each case with '/' alone (the POSIX host's paths and the walk's on every
// host) or with '\' as well (the Windows host's).
constexpr SplitCase kSplits[] = {
    // No separator: the working directory, the whole path its name.
    {"X.SI1", kSlash, ".", "X.SI1"},
    {"", kSlash, ".", ""},
    // Only the first character: the root itself, not an empty directory.
    {"/X.SI1", kSlash, "/", "X.SI1"},
    {"/", kSlash, "/", ""},
    // Otherwise what comes before the last one, as written.
    {"a/X.SI1", kSlash, "a", "X.SI1"},
    {"/a/b/X.SI1", kSlash, "/a/b", "X.SI1"},
    {"a//X.SI1", kSlash, "a/", "X.SI1"},
    {"a/", kSlash, "a", ""},
    // '\' is a character of a name where only '/' separates.
    {"a\\X.SI1", kSlash, ".", "a\\X.SI1"},
    {"a/b\\X.SI1", kSlash, "a", "b\\X.SI1"},
    // With both, whichever comes last, and the first character kept as it
    // is written.
    {"a\\X.SI1", kBoth, "a", "X.SI1"},
    {"a/b\\X.SI1", kBoth, "a/b", "X.SI1"},
    {"a\\b/X.SI1", kBoth, "a\\b", "X.SI1"},
    {"\\X.SI1", kBoth, "\\", "X.SI1"},
    {"/X.SI1", kBoth, "/", "X.SI1"},
    {"X.SI1", kBoth, ".", "X.SI1"},
    // A drive's letter is no separator: "C:" is what a temporary file's
    // name is put after, with a '/'.
    {"C:\\X.SI1", kBoth, "C:", "X.SI1"},
    {"C:X.SI1", kBoth, ".", "C:X.SI1"},
};

TEST(PathSplit, DirectoryAndLastPartAtTheLastSeparator) {
  for (const SplitCase& c : kSplits) {
    SCOPED_TRACE(::testing::Message()
                 << "\"" << c.path << "\" split at \"" << c.separators << "\"");
    EXPECT_EQ(DirectoryOf(c.path, c.separators), c.directory);
    EXPECT_EQ(LastPart(c.path, c.separators), c.last_part);
  }
}

// This host's own separators, which a result's temporary name is split at.
#if defined(_WIN32)
TEST(PathSplit, ThisHostSeparatesPartsWithEitherSlash) {
  EXPECT_EQ(kPathSeparators, "/\\");
  EXPECT_EQ(DirectoryOf("a\\b/X.SI1"), "a\\b");
  EXPECT_EQ(DirectoryOf("a/b\\X.SI1"), "a/b");
  EXPECT_EQ(LastPart("a/b\\X.SI1"), "X.SI1");
}
#else
TEST(PathSplit, ThisHostSeparatesPartsWithSlashAlone) {
  EXPECT_EQ(kPathSeparators, "/");
  EXPECT_EQ(DirectoryOf("a\\b/X.SI1"), "a\\b");
  EXPECT_EQ(LastPart("a/b\\X.SI1"), "b\\X.SI1");
}
#endif

}  // namespace
}  // namespace durvek::host
