// The Windows host layer on its own: error numbers, the command line, files
// and the directory search, on real files in a fresh directory.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/directory.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/windows/command_line.h"
#include "support/harness.h"

namespace durvek {
namespace {

using testing::InDirectory;
using testing::TempDir;

TEST(WindowsErrors, SystemCodesBecomeTheToolsNumbers) {
  struct Case {
    int code;
    int number;
  };
  const Case cases[] = {
      {2, 2},     {3, 3},      {4, 4},     {5, 5},     {32, 32},   {99, 99},
      {19, 150},  {21, 152},   {29, 160},  {30, 161},  {31, 162},  {39, 101},
      {112, 101}, {109, 160},  {232, 160}, {233, 160}, {0, 162},   {100, 162},
      {995, 162}, {1113, 162}, {18, 18},   {20, 151},  {234, 162},
  };
  for (const Case& c : cases) {
    for (IoKind kind : {IoKind::Open, IoKind::Read, IoKind::Write})
      EXPECT_EQ(ErrorNumberFor(c.code, kind), c.number) << "code " << c.code;
  }
}

TEST(WindowsCommandLine, TheProgramNameIsTakenOffAndTheRestKeptAsUtf8) {
  struct Case {
    const wchar_t* line;
    std::string text;
  };
  const Case cases[] = {
      {L"durvek 8", " 8"},
      {L"durvek.exe\t4.77 x", "\t4.77 x"},
      {L"\"C:\\Program Files\\durvek.exe\" 8", " 8"},
      {L"\"a b\"8", "8"},                // the quoted name ends at its quote
      {L"durvek \"8\"", " \"8\""},       // no quoting: the quotes stay
      {L"durvek", ""},
      {L"\"durvek 8", ""},               // a quote never closed takes it all
      {L"", ""},
      {L"durvek \u00e9\u20ac", " \xC3\xA9\xE2\x82\xAC"},
      {L"durvek \U0001F600", " \xF0\x9F\x98\x80"},
      {L"durvek \xD800x", " \xEF\xBF\xBDx"},  // a lone surrogate
  };
  for (const Case& c : cases) {
    static char text[kMaxArgumentText];
    std::size_t n = TakeArgumentText(c.line, text);
    EXPECT_EQ(std::string(text, n), c.text);
    EXPECT_EQ(std::strlen(text), n);
  }
}

void SetAttributes(const TempDir& dir, const std::string& name, DWORD attributes) {
  ASSERT_TRUE(SetFileAttributesW(std::wstring(name.begin(), name.end()).c_str(), attributes))
      << name << " in " << dir.path();
}

DWORD Attributes(const std::string& name) {
  return GetFileAttributesW(std::wstring(name.begin(), name.end()).c_str());
}

TEST(WindowsFiles, SourceFilesOpenOnlyWhenTheyAreDiskFiles) {
  TempDir dir;
  InDirectory in(dir);
  dir.Write("A.SI1", std::string(200, 'a'));
  ASSERT_TRUE(CreateDirectoryW(L"D.SI1", nullptr));
  struct Case {
    const char* name;
    int error;
  };
  const Case cases[] = {
      {"GONE.SI1", 2}, {"NODIR/X.SI1", 3}, {"D.SI1", 5}, {"A.SI1", 0},
  };
  for (const Case& c : cases) {
    FileHandle f = 0;
    EXPECT_EQ(OpenSourceFile(c.name, f), c.error) << c.name;
    EXPECT_EQ(f == kNoFile, c.error != 0) << c.name;
    if (c.error == 0) {
      // Requests of 128 bytes are served exactly, then the end.
      char buf[128];
      std::size_t got = 1;
      std::vector<std::size_t> sizes;
      do {
        ASSERT_EQ(ReadBlock(f, buf, sizeof buf, got), 0);
        sizes.push_back(got);
      } while (got > 0);
      EXPECT_EQ(sizes, (std::vector<std::size_t>{128, 72, 0}));
      CloseFile(f);
    }
  }
}

TEST(WindowsFiles, ResultFilesRefuseWhatCannotBeWrittenAndKeepAttributes) {
  struct Case {
    const char* what;
    const char* before;  // content beforehand, nullptr: no file
    DWORD attributes;    // set beforehand, 0: none
    bool directory;
    int error;
    std::string after;  // content afterwards
  };
  const Case cases[] = {
      {"a new file", nullptr, 0, false, 0, "new"},
      {"a longer file emptied", "a much longer content", 0, false, 0, "new"},
      {"a read-only file", "kept", FILE_ATTRIBUTE_READONLY, false, 5, "kept"},
      {"a hidden file", "old", FILE_ATTRIBUTE_HIDDEN, false, 0, "new"},
      {"a system file", "old", FILE_ATTRIBUTE_SYSTEM, false, 0, "new"},
      {"a directory", nullptr, 0, true, 5, ""},
  };
  for (const Case& c : cases) {
    TempDir dir;
    InDirectory in(dir);
    if (c.before != nullptr) dir.Write("R.SIG", c.before);
    if (c.directory) {
      ASSERT_TRUE(CreateDirectoryW(L"R.SIG", nullptr));
    }
    if (c.attributes != 0) SetAttributes(dir, "R.SIG", c.attributes);
    FileHandle f = 0;
    ASSERT_EQ(CreateResultFile("R.SIG", f), c.error) << c.what;
    if (c.error == 0) {
      EXPECT_EQ(WriteBlock(f, "new", 3), 0) << c.what;
      CloseFile(f);
      EXPECT_EQ(Attributes("R.SIG") & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM),
                c.attributes)
          << c.what;
    } else {
      EXPECT_EQ(f, kNoFile) << c.what;
    }
    if (c.directory) {
      EXPECT_NE(Attributes("R.SIG") & FILE_ATTRIBUTE_DIRECTORY, 0u) << c.what;
    } else {
      EXPECT_EQ(dir.Read("R.SIG"), c.after) << c.what;
    }
  }

  // A result that could not be completed goes, emptied first through its
  // handle: a second name of the same file keeps no partial content.
  TempDir dir;
  InDirectory in(dir);
  FileHandle f = 0;
  ASSERT_EQ(CreateResultFile("P.SIG", f), 0);
  ASSERT_EQ(WriteBlock(f, "partial", 7), 0);
  ASSERT_TRUE(CreateHardLinkW(L"Q.OUT", L"P.SIG", nullptr));
  DiscardResultFile(f, "P.SIG");
  EXPECT_FALSE(dir.Exists("P.SIG"));
  EXPECT_EQ(dir.Read("Q.OUT"), "");
}

TEST(WindowsDirectory, EveryEntryComesOnceAsUtf8AndOpensByThatName) {
  TempDir dir;
  InDirectory in(dir);
  const std::string long_name = std::string(251, 'n') + ".SI1";  // 255 units
  const std::vector<std::string> names = {"A.SI1", "run01.si1", "\xC3\xBC\xE2\x82\xAC.SI1",
                                          "\xF0\x9F\x98\x80.SI1", long_name, "other.txt"};
  for (const std::string& n : names) dir.Write(n, "x");
  ASSERT_TRUE(CreateDirectoryW(L"SUB.SI1", nullptr));

  std::vector<std::string> found;
  DirectoryEntry e{};
  int status = FindFirst(e);
  while (status == kEntryFound) {
    found.emplace_back(e.name, e.length);
    status = FindNext(e);
  }
  EXPECT_EQ(status, kSearchEnded);
  EXPECT_EQ(FindNext(e), kSearchEnded);  // and it stays ended
  EndSearch();

  std::vector<std::string> want = names;
  want.push_back("SUB.SI1");
  for (const std::string& n : want) {
    EXPECT_EQ(std::count(found.begin(), found.end(), n), 1) << n;
  }
  for (const std::string& n : names) {
    FileHandle f = 0;
    EXPECT_EQ(OpenSourceFile(n.c_str(), f), 0) << n;
    CloseFile(f);
  }
}

TEST(WindowsDirectory, AnEmptyDirectoryEndsTheSearchAtOnce) {
  TempDir dir;
  InDirectory in(dir);
  DirectoryEntry e{};
  int status = FindFirst(e);
  // Only the entries of the directory itself, if the system lists them.
  while (status == kEntryFound) {
    std::string n(e.name, e.length);
    EXPECT_TRUE(n == "." || n == "..") << n;
    status = FindNext(e);
  }
  EXPECT_EQ(status, kSearchEnded);
  EndSearch();
}

}  // namespace
}  // namespace durvek
