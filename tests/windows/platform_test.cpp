// The Windows host layer on its own: error numbers, the command line, files
// and the directory search, and durvek-batch's tree listing beside it, on
// real files in a fresh directory.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/directory.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/batch/replace.h"
#include "platform/batch/tree.h"
#include "platform/windows/command_line.h"
#include "durvek/discovery.h"
#include "conversion/sites.h"
#include "support/harness.h"
#include "windows/interposer.h"

// The import slots of the system functions the tests interpose.
extern "C" {
extern void* __imp_WriteFile;
extern void* __imp_FindNextFileW;
extern void* __imp_FindFirstFileExW;
}

namespace durvek {
namespace {

using testing::InDirectory;
using testing::Interposed;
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

// Standard output set to h for the scope, and looked at again by the
// console as at start-up; the test program's own is put back after.
class StandardOutputSetTo {
 public:
  explicit StandardOutputSetTo(HANDLE h) : saved_(GetStdHandle(STD_OUTPUT_HANDLE)) {
    SetStdHandle(STD_OUTPUT_HANDLE, h);
    OpenConsole();
  }
  ~StandardOutputSetTo() {
    SetStdHandle(STD_OUTPUT_HANDLE, saved_);
    OpenConsole();
  }
  StandardOutputSetTo(const StandardOutputSetTo&) = delete;
  StandardOutputSetTo& operator=(const StandardOutputSetTo&) = delete;

 private:
  HANDLE saved_;
};

HANDLE OpenForTest(const wchar_t* name, DWORD access, DWORD sharing) {
  return CreateFileW(name, access, sharing, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// A result that is standard output's own file, whether under its name or
// another name of the same file, fails with 5 and keeps its content; one
// that another handle holds open for writing is the system's sharing
// violation (32), and any other file is written.
TEST(WindowsFiles, StandardOutputsOwnFileIsNeverAResult) {
  struct Case {
    const char* what;
    const wchar_t* stdout_name;  // nullptr: standard output is a pipe
    DWORD stdout_access;
    const wchar_t* other_name;   // held open for writing besides, or nullptr
    const char* result;
    int error;
  };
  const DWORD kShared = FILE_SHARE_READ | FILE_SHARE_WRITE;
  const Case cases[] = {
      {"standard output onto the result", L"R.SIG", GENERIC_WRITE, nullptr, "R.SIG", 5},
      {"onto another name of the result", L"LOG.TXT", GENERIC_WRITE, nullptr, "R.SIG", 5},
      {"onto it, open for reading only", L"R.SIG", GENERIC_READ, nullptr, "R.SIG", 5},
      {"the result held open by another handle", L"OTHER.TXT", GENERIC_WRITE, L"R.SIG", "R.SIG",
       32},
      {"standard output onto another file", L"OTHER.TXT", GENERIC_WRITE, nullptr, "S.SIG", 0},
      {"standard output a pipe", nullptr, 0, nullptr, "R.SIG", 0},
  };
  for (const Case& c : cases) {
    TempDir dir;
    InDirectory in(dir);
    dir.Write("R.SIG", "kept");
    dir.Write("S.SIG", "old");
    dir.Write("OTHER.TXT", "");
    ASSERT_TRUE(CreateHardLinkW(L"LOG.TXT", L"R.SIG", nullptr)) << c.what;
    HANDLE out = INVALID_HANDLE_VALUE, pipe_read = INVALID_HANDLE_VALUE;
    if (c.stdout_name != nullptr) {
      out = OpenForTest(c.stdout_name, c.stdout_access, kShared);
    } else {
      ASSERT_TRUE(CreatePipe(&pipe_read, &out, nullptr, 0)) << c.what;
    }
    ASSERT_NE(out, INVALID_HANDLE_VALUE) << c.what;
    HANDLE other = c.other_name != nullptr ? OpenForTest(c.other_name, GENERIC_WRITE, kShared)
                                           : INVALID_HANDLE_VALUE;
    int error = -1;
    {
      StandardOutputSetTo set(out);
      FileHandle f = kNoFile;
      error = CreateResultFile(c.result, f);
      if (error == 0) {
        EXPECT_EQ(WriteBlock(f, "new", 3), 0) << c.what;
        CloseFile(f);
      }
    }
    EXPECT_EQ(error, c.error) << c.what;
    EXPECT_EQ(dir.Read("R.SIG"), c.error == 0 && c.result == std::string("R.SIG") ? "new" : "kept")
        << c.what;
    if (other != INVALID_HANDLE_VALUE) CloseHandle(other);
    CloseHandle(out);
    if (pipe_read != INVALID_HANDLE_VALUE) CloseHandle(pipe_read);
  }
}

// durvek-batch.exe's look at an old result before it writes a new file
// beside it: the error durvek.exe's own create gives for the same result
// (a file another handle holds open for writing 32, a directory or a
// read-only file 5), and the reason for the words of the report; a file
// open elsewhere that durvek.exe could still write passes with its reason,
// refused by the caller after its look for a lock; standard output's own
// file passes here and is refused by its identity after.
TEST(WindowsBatchResults, ExamineResultRefusesAsDurvekWithTheReason) {
  struct Case {
    const char* what;
    int error;
    host::Refusal refusal;
  };
  const DWORD kShared = FILE_SHARE_READ | FILE_SHARE_WRITE;
  const Case cases[] = {
      {"held open by another handle", 32, host::Refusal::HeldOpen},
      {"open elsewhere, sharing all", 0, host::Refusal::OpenElsewhere},
      {"a directory", 5, host::Refusal::Directory},
      {"read-only", 5, host::Refusal::ReadOnly},
      {"standard output's own file", 0, host::Refusal::None},
      {"a plain old result", 0, host::Refusal::None},
  };
  for (const Case& c : cases) {
    TempDir dir;
    InDirectory in(dir);
    std::string what = c.what;
    HANDLE held = INVALID_HANDLE_VALUE;
    if (what == "a directory") {
      ASSERT_TRUE(CreateDirectoryW(L"R.SIG", nullptr));
    } else {
      dir.Write("R.SIG", "kept");
    }
    if (what == "read-only") {
      ASSERT_TRUE(SetFileAttributesW(L"R.SIG", FILE_ATTRIBUTE_READONLY));
    }
    if (what == "held open by another handle" || what == "standard output's own file") {
      held = OpenForTest(L"R.SIG", GENERIC_WRITE, kShared);
      ASSERT_NE(held, INVALID_HANDLE_VALUE);
    }
    // durvek.exe may write it in place; no new file may be renamed over it.
    if (what == "open elsewhere, sharing all") {
      held = OpenForTest(L"R.SIG", GENERIC_READ, kShared | FILE_SHARE_DELETE);
      ASSERT_NE(held, INVALID_HANDLE_VALUE);
    }
    host::ResultTarget target;
    int examined = -1;
    {
      StandardOutputSetTo set(what == "standard output's own file" ? held
                                                                  : GetStdHandle(STD_OUTPUT_HANDLE));
      examined = host::ExamineResult("R.SIG", target);
    }
    EXPECT_EQ(examined, c.error) << c.what;
    EXPECT_EQ(target.refusal, c.refusal) << c.what;
    if (what != "standard output's own file" && what != "a plain old result" &&
        what != "open elsewhere, sharing all") {
      FileHandle f = kNoFile;
      EXPECT_EQ(CreateResultFile("R.SIG", f), c.error) << c.what << ": durvek.exe's own create";
      CloseFile(f);
    }
    if (what != "a directory") {
      EXPECT_EQ(dir.Read("R.SIG"), "kept") << c.what;
    }
    if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
    if (what == "read-only") SetFileAttributesW(L"R.SIG", FILE_ATTRIBUTE_NORMAL);
  }
}

// WriteFile as an interposer may answer: the bytes written, and one more
// counted than it was given.
using WriteFileFunction = BOOL WINAPI(HANDLE, LPCVOID, DWORD, LPDWORD, LPOVERLAPPED);
WriteFileFunction* g_write_file = nullptr;
BOOL WINAPI WriteFileCountingOneMore(HANDLE h, LPCVOID buf, DWORD n, LPDWORD done,
                                     LPOVERLAPPED overlapped) {
  BOOL ok = g_write_file(h, buf, n, done, overlapped);
  if (ok && done != nullptr) *done = n + 1;
  return ok;
}

// A write that reports more than it was asked is a failure (162), for a
// block of a result and for the console, never a success nor an abort; the
// console counts the text as taken and writes none of it again.
TEST(WindowsFiles, AWriteReportedAsLongerThanAskedFails) {
  TempDir dir;
  InDirectory in(dir);
  HANDLE out = OpenForTest(L"OUT.TXT", GENERIC_WRITE, FILE_SHARE_READ);
  ASSERT_NE(out, INVALID_HANDLE_VALUE);
  FileHandle f = kNoFile;
  ASSERT_EQ(CreateResultFile("R.SIG", f), 0);
  {
    StandardOutputSetTo set(out);
    Interposed<WriteFileFunction> interposed(&__imp_WriteFile, WriteFileCountingOneMore);
    g_write_file = interposed.original();
    EXPECT_EQ(WriteBlock(f, "0123456789", 10), 162);
    const std::string line(200, 'c');  // its first 128 bytes go out as a block
    EXPECT_EQ(WriteConsoleLine(line), 162);
    EXPECT_EQ(WriteConsoleLine("after"), 0);  // a failed stream takes no more
    CloseConsole();
  }
  CloseFile(f);
  CloseHandle(out);
  EXPECT_EQ(dir.Read("R.SIG"), "0123456789");
  EXPECT_EQ(dir.Read("OUT.TXT"), std::string(128, 'c'));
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

// FindNextFileW as an interposer may answer: the system's own answer for
// the first entries, then a failure with the given code.
using FindNextFunction = BOOL WINAPI(HANDLE, LPWIN32_FIND_DATAW);
FindNextFunction* g_find_next = nullptr;
int g_find_next_answered = 0;
DWORD g_find_next_code = 0;
BOOL WINAPI FindNextFailingAfterTwo(HANDLE h, LPWIN32_FIND_DATAW data) {
  if (++g_find_next_answered <= 2) return g_find_next(h, data);
  SetLastError(g_find_next_code);
  return FALSE;
}

// Once entries have come, only ERROR_NO_MORE_FILES ends the search: a
// directory that cannot be read to its end (its entries gone, access lost, a
// device error) fails it with the system's number, which the search of the
// run reports at its own check.
TEST(WindowsDirectory, ADirectoryThatCannotBeReadToItsEndFailsTheSearch) {
  struct Case {
    DWORD code;
    int status;  // of the failing request
  };
  const Case cases[] = {
      {ERROR_NO_MORE_FILES, kSearchEnded},
      {ERROR_FILE_NOT_FOUND, 2},
      {ERROR_ACCESS_DENIED, 5},
      {ERROR_NOT_READY, 152},
      {ERROR_INVALID_HANDLE, 6},
  };
  for (const Case& c : cases) {
    TempDir dir;
    InDirectory in(dir);
    for (const char* n : {"A.SI1", "B.SI1", "C.SI1", "D.SI1"}) dir.Write(n, "x");
    Interposed<FindNextFunction> interposed(&__imp_FindNextFileW, FindNextFailingAfterTwo);
    g_find_next = interposed.original();
    g_find_next_code = c.code;

    g_find_next_answered = 0;
    DirectoryEntry e{};
    int status = FindFirst(e);
    int entries = 0;
    while (status == kEntryFound) {
      ++entries;
      status = FindNext(e);
    }
    EndSearch();
    EXPECT_EQ(entries, 3) << "code " << c.code;
    EXPECT_EQ(status, c.status) << "code " << c.code;

    // The run's search: its failure at its check, with the system's number.
    g_find_next_answered = 0;
    static FileList list;
    int count = -1;
    Status st = CollectSourceFiles(list, count);
    if (c.status == kSearchEnded) {
      EXPECT_TRUE(st.ok()) << "code " << c.code;
    } else {
      EXPECT_EQ(st.error, c.status) << "code " << c.code;
      EXPECT_EQ(st.site, sites::kDirectorySearch) << "code " << c.code;
    }
  }
}

// durvek-batch's tree listing ends and fails where the search does.
using FindFirstFunction = HANDLE WINAPI(LPCWSTR, FINDEX_INFO_LEVELS, LPVOID, FINDEX_SEARCH_OPS,
                                        LPVOID, DWORD);
DWORD g_find_first_code = 0;
HANDLE WINAPI FindFirstFailing(LPCWSTR, FINDEX_INFO_LEVELS, LPVOID, FINDEX_SEARCH_OPS, LPVOID,
                               DWORD) {
  SetLastError(g_find_first_code);
  return INVALID_HANDLE_VALUE;
}

struct ListingCase {
  DWORD code;
  int error;  // of the listing: 0 for its end
};

// At the first request, no file at all is an empty directory (either code
// the system gives for it); anything else fails the listing.
TEST(WindowsTree, FirstRequestFindingNothingIsAnEmptyDirectory) {
  const ListingCase cases[] = {
      {ERROR_FILE_NOT_FOUND, 0},
      {ERROR_NO_MORE_FILES, 0},
      {ERROR_ACCESS_DENIED, 5},
      {ERROR_NOT_READY, 152},
  };
  for (const ListingCase& c : cases) {
    TempDir dir;
    InDirectory in(dir);
    dir.Write("A.SI1", "x");
    Interposed<FindFirstFunction> interposed(&__imp_FindFirstFileExW, FindFirstFailing);
    g_find_first_code = c.code;
    std::vector<host::Entry> entries;
    int unrepresentable = -1;
    EXPECT_EQ(host::ListDirectory(".", entries, unrepresentable), c.error) << "code " << c.code;
    EXPECT_TRUE(entries.empty()) << "code " << c.code;
  }
}

// Once entries have come, only ERROR_NO_MORE_FILES is the end: a directory
// that cannot be read to it fails the listing with what came before.
TEST(WindowsTree, ListingNotReadToItsEndFailsWithTheEntriesSoFar) {
  const ListingCase cases[] = {
      {ERROR_NO_MORE_FILES, 0},
      {ERROR_FILE_NOT_FOUND, 2},
      {ERROR_ACCESS_DENIED, 5},
      {ERROR_NOT_READY, 152},
  };
  std::vector<std::string> listed_to_the_cut;  // what came before the cut
  for (const ListingCase& c : cases) {
    TempDir dir;
    InDirectory in(dir);
    for (const char* n : {"A.SI1", "B.SI1", "C.SI1", "D.SI1"}) dir.Write(n, "x");
    Interposed<FindNextFunction> interposed(&__imp_FindNextFileW, FindNextFailingAfterTwo);
    g_find_next = interposed.original();
    g_find_next_code = c.code;
    g_find_next_answered = 0;
    std::vector<host::Entry> entries;
    int unrepresentable = -1;
    EXPECT_EQ(host::ListDirectory(".", entries, unrepresentable), c.error) << "code " << c.code;
    std::vector<std::string> names;
    for (const host::Entry& e : entries) names.push_back(e.name);
    if (c.code == ERROR_NO_MORE_FILES) {
      listed_to_the_cut = names;
      EXPECT_FALSE(names.empty());
      EXPECT_LT(names.size(), 4u) << "the listing was not cut";
    }
    EXPECT_EQ(names, listed_to_the_cut) << "code " << c.code;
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
