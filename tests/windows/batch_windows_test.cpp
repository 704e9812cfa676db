// durvek-batch.exe where Windows differs: paths in the form that passes 260
// characters, and a tree deeper than that converted; a source or result
// that another program holds open failing as durvek.exe fails on it; paths
// as Windows users type them ('\' and '/', a trailing separator, any case)
// and shown with '\'; temporary files hidden, and none left when the
// console is closed, the user logs off or the system shuts down.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/batch/replace.h"
#include "platform/batch/windows/temporaries.h"
#include "platform/files.h"
#include "platform/windows/wide_path.h"
#include "support/harness.h"

namespace durvek::testing {
namespace {

namespace fs = std::filesystem;

const std::string kSource = "T\r\nHD 16384\r\n  1000   -250      0   40\r\n 0\r\n";

std::wstring Wide(const std::string& s) {
  std::wstring w;
  if (!host::ToWide(s, w)) ADD_FAILURE() << "not UTF-8: " << s;
  return w;
}

// A file's bytes by a path of any length; "" and a failure when it cannot
// be read.
std::string ReadAt(const std::wstring& path) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    ADD_FAILURE() << "cannot read a file, error " << GetLastError();
    return "";
  }
  std::string bytes;
  char buf[4096];
  DWORD n = 0;
  while (ReadFile(h, buf, sizeof buf, &n, nullptr) && n > 0) bytes.append(buf, n);
  CloseHandle(h);
  return bytes;
}

void WriteAt(const std::wstring& path, const std::string& bytes) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE) << "error " << GetLastError();
  DWORD n = 0;
  ASSERT_TRUE(WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr));
  CloseHandle(h);
}

// The names in a directory that match pattern, hidden ones included.
std::vector<std::string> Matching(const std::string& dir, const std::string& pattern) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW data;
  std::wstring wide;
  EXPECT_TRUE(host::ToSystemPath(dir + "\\" + pattern, wide));
  HANDLE h =
      FindFirstFileExW(wide.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0);
  if (h == INVALID_HANDLE_VALUE) return names;
  do {
    std::string name;
    if (host::ToUtf8(data.cFileName, name)) names.push_back(name);
  } while (FindNextFileW(h, &data));
  FindClose(h);
  return names;
}

// Removes a tree by the prefixed form of its path, which the harness's own
// removal cannot reach past 260 characters.
// NOLINTNEXTLINE(misc-no-recursion): the recursion follows the tree.
void RemoveTree(const std::wstring& system) {
  WIN32_FIND_DATAW data;
  HANDLE h = FindFirstFileExW((system + L"\\*").c_str(), FindExInfoBasic, &data,
                              FindExSearchNameMatch, nullptr, 0);
  if (h != INVALID_HANDLE_VALUE) {
    do {
      std::wstring name = data.cFileName;
      if (name == L"." || name == L"..") continue;
      std::wstring path = system + L"\\" + name;
      if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        RemoveTree(path);
      } else {
        DeleteFileW(path.c_str());
      }
    } while (FindNextFileW(h, &data));
    FindClose(h);
  }
  RemoveDirectoryW(system.c_str());
}

// The prefixed form of every kind of absolute path, and paths made absolute
// as the system reads them before they get it.
TEST(WindowsPaths, EveryPathGoesInTheFormThatPasses260Characters) {
  struct Case {
    const wchar_t* full;
    const wchar_t* system;
  };
  const Case cases[] = {
      {L"C:\\data\\R.SI1", L"\\\\?\\C:\\data\\R.SI1"},
      {L"C:\\", L"\\\\?\\C:\\"},
      {L"\\\\server\\share\\R.SI1", L"\\\\?\\UNC\\server\\share\\R.SI1"},
      {L"\\\\?\\C:\\data\\R.SI1", L"\\\\?\\C:\\data\\R.SI1"},
      {L"\\\\?\\UNC\\server\\share", L"\\\\?\\UNC\\server\\share"},
      {L"\\??\\C:\\data", L"\\??\\C:\\data"},
      {L"\\\\.\\NUL", L"\\\\.\\NUL"},
  };
  for (const Case& c : cases) EXPECT_EQ(host::LongPathForm(c.full), c.system);

  TempDir dir;
  InDirectory in(dir);
  wchar_t cwd[MAX_PATH * 4];
  ASSERT_GT(GetCurrentDirectoryW(MAX_PATH * 4, cwd), 0u);
  std::wstring here = cwd;
  if (here.back() != L'\\') here += L'\\';
  std::wstring got;
  ASSERT_TRUE(host::ToSystemPath("B/x/../run04.si1", got));
  EXPECT_EQ(got, L"\\\\?\\" + here + L"B\\run04.si1");
  ASSERT_TRUE(host::ToSystemPath(".\\B\\", got));
  EXPECT_EQ(got, L"\\\\?\\" + here + L"B\\");
  ASSERT_TRUE(host::ToSystemPath("NUL", got));
  EXPECT_EQ(got, L"\\\\.\\NUL");
  EXPECT_FALSE(host::ToSystemPath("", got));
  EXPECT_FALSE(host::ToSystemPath("b\xFF.SI1", got));
}

// A tree whose paths pass 300 characters, named by a relative path and by
// an absolute one: every source converted with durvek.exe's bytes.
TEST(WindowsBatch, ATreeDeeperThan300CharactersIsConverted) {
  TempDir dir;
  TempDir alone;
  alone.Write("R.SI1", kSource);
  ASSERT_EQ(RunDurvek(alone, {"8"}).exit_code, 0);
  const std::string want = alone.Read("R.SIG");

  std::string relative = "deep";
  std::wstring system;
  ASSERT_TRUE(host::ToSystemPath(dir.path() + "\\deep", system));
  ASSERT_TRUE(CreateDirectoryW(system.c_str(), nullptr));
  for (char part = 'a'; part < 'f'; ++part) {
    std::string name(60, part);
    relative += "\\" + name;
    system += L"\\" + Wide(name);
    ASSERT_TRUE(CreateDirectoryW(system.c_str(), nullptr)) << "error " << GetLastError();
  }
  ASSERT_GT(relative.size(), 300u);
  WriteAt(system + L"\\R.SI1", kSource);

  for (const std::string& named : {std::string("deep"), dir.path() + "\\deep"}) {
    DeleteFileW((system + L"\\R.SIG").c_str());
    RunResult r = RunBatch(dir, {"--json", "8", named});
    EXPECT_EQ(r.exit_code, 0) << r.output;
    std::string shown = named + "\\" + relative.substr(5) + "\\R.SI1";
    std::string json;
    for (char c : shown) json += c == '\\' ? std::string("\\\\") : std::string(1, c);
    EXPECT_NE(r.output.find("\"source\":\"" + json + "\""), std::string::npos) << r.output;
    EXPECT_EQ(ReadAt(system + L"\\R.SIG"), want) << named;
    EXPECT_TRUE(Matching(dir.path() + "\\" + relative, "*.tmp").empty());
  }
  std::wstring top;
  ASSERT_TRUE(host::ToSystemPath(dir.path() + "\\deep", top));
  RemoveTree(top);
}

// A source or an old result that another program holds open: durvek.exe's
// number and site for it, in the batch's report, with --check too; the
// file is left as it was. Where the program lets the result be written but
// not replaced, durvek.exe writes it in place and the batch says why it
// cannot. Once it is let go, the batch converts.
TEST(WindowsBatch, AFileHeldOpenFailsAsDurvekFailsOnIt) {
  struct Case {
    const char* what;
    const char* held;
    DWORD access;
    DWORD sharing;
    int durvek_exit;
    const char* durvek_report;  // "" for none
    const char* batch_line;
    const char* batch_report;
  };
  const Case cases[] = {
      {"a result open in a program that lets no other write it", "R.SIG", GENERIC_READ,
       FILE_SHARE_READ, 32, "Runtime error 032 at 0004:0010.",
       "R.SI1: error 32: the result R.SIG cannot be written: another program holds it open, and "
       "is left as it was: close it in that program, and convert again",
       "    Runtime error 032 at 0004:0010."},
      {"a result open in a program that lets it be written but not replaced", "R.SIG", GENERIC_READ,
       FILE_SHARE_READ | FILE_SHARE_WRITE, 0, "",
       "R.SI1: error 32: the result R.SIG cannot be replaced: another program has it open, which "
       "lets it be written in place but keeps a new file from being renamed over it",
       "    Runtime error 032 at 0004:0010."},
      {"a source open in a program that shares it with none", "R.SI1", GENERIC_READ, 0, 32,
       "Runtime error 032 at 0002:0010.",
       "R.SI1: error 32: cannot open the source: sharing violation: another program holds the "
       "file open: close it there, then run again",
       "    Runtime error 032 at 0002:0010."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    dir.Write("R.SI1", kSource);
    dir.Write("R.SIG", "old");
    HANDLE hold = CreateFileW(Wide(dir / c.held).c_str(), c.access, c.sharing, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(hold, INVALID_HANDLE_VALUE);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"8", "R.SI1"},
          std::vector<std::string>{"--check", "8", "R.SI1"}}) {
      RunResult batch = RunBatch(dir, args);
      EXPECT_EQ(batch.exit_code, 1) << args[0];
      EXPECT_NE(batch.output.find(c.batch_line), std::string::npos) << batch.output;
      EXPECT_NE(batch.output.find(c.batch_report), std::string::npos) << batch.output;
      EXPECT_EQ(batch.output.find('/'), std::string::npos) << batch.output;
    }
    EXPECT_TRUE(Matching(dir.path(), "*.tmp").empty());
    EXPECT_EQ(dir.Read("R.SIG"), "old");
    RunResult durvek = RunDurvek(dir, {"8"});
    EXPECT_EQ(durvek.exit_code, c.durvek_exit) << durvek.output;
    if (*c.durvek_report != '\0') {
      EXPECT_NE(durvek.output.find(c.durvek_report), std::string::npos) << durvek.output;
      EXPECT_EQ(dir.Read("R.SIG"), "old");
    }
    CloseHandle(hold);
    ASSERT_EQ(RunDurvek(dir, {"8"}).exit_code, 0);
    std::string durvek_bytes = dir.Read("R.SIG");
    dir.Write("R.SIG", "old");
    RunResult batch = RunBatch(dir, {"8", "R.SI1"});
    EXPECT_EQ(batch.exit_code, 0) << batch.output;
    EXPECT_EQ(dir.Read("R.SIG"), durvek_bytes);
  }
}

// An old result a part of which another program has locked: Windows lets
// durvek.exe, which writes the file in place, write no locked part, so it
// fails with 33 at the first of its 128-byte blocks that meets the lock;
// the batch, which would rename over it, fails there too, --check too, and
// leaves it as it was. (Wine does not hold a write to a locked part back,
// so durvek.exe is not run here: the sites are those of its blocks, which
// the tests of a file-size limit hold to durvek's.) Once the lock goes,
// the batch converts.
TEST(WindowsBatch, AResultLockedInPartFailsWhereDurvekWouldMeetTheLock) {
  std::string source = "T" + std::string(199, 't') + "\r\nHD 100\r\n";
  for (int i = 1; i <= 30; ++i)
    source += "   100    200    300 " + std::to_string(1000 + i) + "\r\n";
  source += " 0\r\n";
  TempDir alone;
  alone.Write("R.SI1", source);
  ASSERT_EQ(RunDurvek(alone, {"8"}).exit_code, 0);
  const std::string want = alone.Read("R.SIG");
  ASSERT_NE(want.size() % 128, 0u) << "the last block must be a part one";
  struct Case {
    std::size_t from;  // the locked bytes
    std::size_t count;
    int error;
    const char* report;
  };
  const Case cases[] = {
      // The first block ends in the long title.
      {0, 1, 33, "Runtime error 033 at 0004:0020."},
      // The fourth block ends in a record line.
      {400, 10, 33, "Runtime error 033 at 0004:0040."},
      // The rest, handed over at the release.
      {want.size() - 1, 1, 33, "Runtime error 033 at 0004:0060."},
      // Past the result: no block of durvek's meets it, and durvek would
      // write the file in place, which the batch cannot replace while it
      // is open.
      {want.size() + 100, 50, 32, "Runtime error 032 at 0004:0010."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("locked from " + std::to_string(c.from));
    TempDir dir;
    dir.Write("R.SI1", source);
    dir.Write("R.SIG", "old");
    // Open for reading, sharing all: only the lock stands in the way.
    HANDLE holder = CreateFileW(Wide(dir / "R.SIG").c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(c.from);
    ASSERT_TRUE(LockFileEx(holder, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0,
                           static_cast<DWORD>(c.count), 0, &at));
    for (const char* check : {"--check", ""}) {
      std::vector<std::string> args{"8", "R.SI1"};
      if (*check != '\0') args.insert(args.begin(), check);
      RunResult r = RunBatch(dir, args);
      EXPECT_EQ(r.exit_code, 1) << check;
      EXPECT_NE(r.output.find("error " + std::to_string(c.error) + ": "), std::string::npos)
          << r.output;
      EXPECT_NE(
          r.output.find(
              c.error == 33
                  ? "lock violation: another program has locked a part of the file"
                  : "lets it be written in place but keeps a new file from being renamed over it"),
          std::string::npos)
          << r.output;
      EXPECT_NE(r.output.find(std::string("    ") + c.report), std::string::npos) << r.output;
      EXPECT_EQ(dir.Read("R.SIG"), "old");
    }
    EXPECT_TRUE(Matching(dir.path(), "*.tmp").empty());
    CloseHandle(holder);
    dir.Write("R.SIG", "old");
    EXPECT_EQ(RunBatch(dir, {"8", "R.SI1"}).exit_code, 0);
    EXPECT_EQ(dir.Read("R.SIG"), want);
  }
}

// Standard output onto the old result holds it open too, but is refused as
// standard output's own file, as durvek.exe refuses it, not as held.
TEST(WindowsBatch, StandardOutputOntoAResultIsNoFileHeldOpen) {
  TempDir dir;
  dir.Write("R.SI1", kSource);
  RunOptions onto;
  onto.stdout_to = Stdout::File;
  onto.stdout_file = "R.SIG";
  RunResult r = RunBatch(dir, {"8", "R.SI1"}, onto);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(
      r.output.rfind("R.SI1: error 5: the result R.SIG is the file standard output writes to", 0),
      0u)
      << r.output;
}

// Paths as a Windows user types them: '\' and '/', a trailing separator (as
// Tab completion adds one), any case; the report and JSON show '\', and a
// source named five ways is converted once.
TEST(WindowsBatch, PathsAsWindowsUsersTypeThem) {
  TempDir dir;
  ASSERT_TRUE(CreateDirectoryW(Wide(dir / "B").c_str(), nullptr));
  dir.Write("B/run04.si1", kSource);
  RunResult five = RunBatch(dir, {"--json", "8", "B/run04.si1", "b/RUN04.SI1", "B\\run04.si1",
                                  "b\\Run04.Si1", ".\\B\\RUN04.si1"});
  EXPECT_EQ(five.exit_code, 0) << five.output;
  EXPECT_EQ(five.output.find("\"source\""), five.output.rfind("\"source\"")) << five.output;
  EXPECT_NE(five.output.find("\"result\":\"B\\\\run04.siG\""), std::string::npos) << five.output;
  EXPECT_NE(five.output.find("{\"summary\":{\"converted\":1,\"failed\":0,\"warned\":0}"),
            std::string::npos)
      << five.output;

  dir.Write("B/HDR.SI1", "T\r\nHD 1\r\n 40000      1      2    3\r\n 0\r\n");
  for (const char* named : {"B\\", "B/", "b\\\\"}) {
    RunResult r = RunBatch(dir, {"8", named});
    EXPECT_EQ(r.exit_code, 1) << named;
    std::string want = std::string(named[0] == 'b' ? "b\\\\" : "B\\") + "HDR.SI1:3:1: error 201:";
    EXPECT_EQ(r.output.rfind(want, 0), 0u) << named << ": " << r.output;
    EXPECT_EQ(r.output.find('/'), std::string::npos) << r.output;
  }
  // A file named with a trailing separator names no directory.
  RunResult file = RunBatch(dir, {"8", "B\\run04.si1\\"});
  EXPECT_EQ(file.exit_code, 1);
  EXPECT_EQ(file.output.rfind("B\\run04.si1\\: error 3: cannot find this path", 0), 0u)
      << file.output;
}

// The batch's temporary files: hidden while they are written, the result
// renamed from one not hidden (an old result's hidden attribute kept), and,
// when the process is ending, every one not yet renamed removed (one still
// open too, once its handle goes), results renamed before staying, and no
// new one made. This test leaves the process refusing temporary files.
TEST(WindowsTemporaries, HiddenWhileWrittenAndNoneLeftWhenTheProcessEnds) {
  TempDir dir;
  auto attributes = [&](const std::string& path) { return GetFileAttributesW(Wide(path).c_str()); };
  auto begin = [&](const std::string& name, std::string& temporary, FileHandle& file) {
    host::ResultTarget target;
    ASSERT_EQ(host::ExamineResult(dir / name, target), 0);
    ASSERT_EQ(host::CreateTemporaryBeside(target, temporary, file), 0);
    EXPECT_NE(attributes(temporary) & FILE_ATTRIBUTE_HIDDEN, 0u) << temporary;
    ASSERT_EQ(WriteBlock(file, "new", 3), 0);
  };
  dir.Write("OLD.SIG", "old");
  ASSERT_TRUE(SetFileAttributesW(Wide(dir / "OLD.SIG").c_str(), FILE_ATTRIBUTE_HIDDEN));
  for (const char* name : {"A.SIG", "OLD.SIG"}) {
    std::string temporary;
    FileHandle file = kNoFile;
    begin(name, temporary, file);
    ASSERT_EQ(CloseResultFile(file), 0);
    ASSERT_EQ(host::ReplaceWith(temporary, dir / name), 0);
  }
  EXPECT_EQ(attributes(dir / "A.SIG") & FILE_ATTRIBUTE_HIDDEN, 0u);
  EXPECT_NE(attributes(dir / "OLD.SIG") & FILE_ATTRIBUTE_HIDDEN, 0u);

  std::string open_one, closed_one;
  FileHandle open_file = kNoFile, closed_file = kNoFile;
  begin("B.SIG", open_one, open_file);
  begin("C.SIG", closed_one, closed_file);
  ASSERT_EQ(CloseResultFile(closed_file), 0);
  EXPECT_EQ(host::TemporariesInProgress(), 2u);
  host::RemoveTemporariesInProgress();
  EXPECT_EQ(host::TemporariesInProgress(), 0u);
  CloseFile(open_file);
  EXPECT_EQ(attributes(open_one), INVALID_FILE_ATTRIBUTES) << open_one;
  EXPECT_EQ(attributes(closed_one), INVALID_FILE_ATTRIBUTES) << closed_one;
  EXPECT_EQ(dir.Read("A.SIG"), "new");

  host::ResultTarget target;
  ASSERT_EQ(host::ExamineResult(dir / "D.SIG", target), 0);
  std::string refused;
  FileHandle file = kNoFile;
  EXPECT_EQ(host::CreateTemporaryBeside(target, refused, file), 162);
  EXPECT_EQ(file, kNoFile);
  EXPECT_TRUE(Matching(dir.path(), "*.tmp").empty());
}

// A long run of durvek-batch.exe, sent the close, log-off and shut-down
// events as the system sends them (a thread of the process started at the
// system's control routine), and ended by force the moment the handler
// returns, as the system ends it: the results finished are whole, and no
// temporary file is left.
TEST(WindowsBatch, TheConsoleEndingEventsLeaveNoTemporaryFile) {
  auto* control = reinterpret_cast<LPTHREAD_START_ROUTINE>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernelbase.dll"), "CtrlRoutine")));
  if (control == nullptr) GTEST_SKIP() << "the system's control routine is not exported here";
  std::string source = "T\r\nHD 100\r\n";
  for (int i = 1; i <= 5000; ++i)
    source += "   100    200    300 " + std::to_string(1000 + i % 1000) + "\r\n";
  source += " 0\r\n";
  TempDir alone;
  alone.Write("R.SI1", source);
  ASSERT_EQ(RunDurvek(alone, {"8"}).exit_code, 0);
  const std::string want = alone.Read("R.SIG");
  constexpr int kSources = 200;

  for (DWORD event : {CTRL_CLOSE_EVENT, CTRL_LOGOFF_EVENT, CTRL_SHUTDOWN_EVENT}) {
    SCOPED_TRACE("event " + std::to_string(event));
    TempDir dir;
    dir.Write("S100.SI1", source);
    for (int i = 101; i < 100 + kSources; ++i) {
      ASSERT_TRUE(CopyFileW(Wide(dir / "S100.SI1").c_str(),
                            Wide(dir / ("S" + std::to_string(i) + ".SI1")).c_str(), FALSE));
    }
    std::wstring command =
        L"\"" + fs::absolute(fs::path(BatchBinary())).wstring() + L"\" --jobs 4 8";
    std::vector<wchar_t> line(command.begin(), command.end());
    line.push_back(L'\0');
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE nul =
        CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    &inherit, OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = si.hStdOutput = si.hStdError = nul;
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                               Wide(dir.path()).c_str(), &si, &pi));
    CloseHandle(nul);
    for (int i = 0;
         i < 400 && GetFileAttributesW(Wide(dir / "S103.SIG").c_str()) == INVALID_FILE_ATTRIBUTES;
         ++i) {
      Sleep(10);
    }
    HANDLE handler =
        CreateRemoteThread(pi.hProcess, nullptr, 0, control,
                           reinterpret_cast<void*>(static_cast<DWORD_PTR>(event)), 0, nullptr);
    ASSERT_NE(handler, nullptr) << "error " << GetLastError();
    EXPECT_EQ(WaitForSingleObject(handler, 10000), WAIT_OBJECT_0) << "the handler did not return";
    TerminateProcess(pi.hProcess, STATUS_CONTROL_C_EXIT);
    WaitForSingleObject(pi.hProcess, INFINITE);
    CloseHandle(handler);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);

    EXPECT_TRUE(Matching(dir.path(), "*.tmp").empty());
    std::vector<std::string> results = Matching(dir.path(), "*.SIG");
    EXPECT_GT(results.size(), 0u);
    EXPECT_LT(results.size(), static_cast<std::size_t>(kSources));
    for (const std::string& r : results) EXPECT_EQ(dir.Read(r), want) << r << " is not whole";
  }
}

}  // namespace
}  // namespace durvek::testing
