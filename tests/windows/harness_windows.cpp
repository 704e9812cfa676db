// The test harness on Windows: the same services as on POSIX, with
// CreateProcess in place of fork and exec, for durvek.exe and
// durvek-batch.exe. The child gets the command line
// the way a user's shell hands it over: the quoted program path, then the
// arguments one blank apart, unquoted (the tool splits the text itself).
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "support/harness.h"

#ifndef DURVEK_BINARY
#error "DURVEK_BINARY must name the built executable"
#endif
#ifndef DURVEK_BATCH_BINARY
#error "DURVEK_BATCH_BINARY must name the built durvek-batch.exe"
#endif

namespace durvek::testing {
namespace {

namespace fs = std::filesystem;

// The strings hold UTF-8. Going through char8_t makes the path decode them as such; built from a
// plain std::string, a Windows path would read the bytes in the active code page.
fs::path U8Path(const std::string& s) { return fs::path(std::u8string(s.begin(), s.end())); }

std::string FromPath(const fs::path& p) {
  std::u8string u = p.u8string();
  return std::string(u.begin(), u.end());
}

std::wstring Wide(const std::string& s) { return U8Path(s).wstring(); }

// The directories InDirectory left, innermost last.
std::vector<fs::path> g_saved_directories;

// Closes a handle when the scope ends.
struct Owned {
  HANDLE h = INVALID_HANDLE_VALUE;
  ~Owned() {
    // Both values mean "nothing to close": CreateFileW fails with INVALID_HANDLE_VALUE, while
    // nullptr marks a standard output left out on purpose.
    if (h != INVALID_HANDLE_VALUE && h != nullptr) CloseHandle(h);
  }
};

// Marks a handle for the child and returns it, so that it can be set straight into the startup
// data. Handles made with null security attributes are not inherited without this mark.
HANDLE Inheritable(HANDLE h) {
  if (!SetHandleInformation(h, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT))
    throw std::runtime_error("cannot pass a handle on");
  return h;
}

}  // namespace

TempDir::TempDir() {
  fs::path base = fs::temp_directory_path();
  for (unsigned attempt = 0;; ++attempt) {
    std::wstring name = L"durvek-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                        std::to_wstring(GetTickCount64()) + L"-" + std::to_wstring(attempt);
    fs::path p = base / name;
    // Creation fails on a name already taken, so success means that this object made the
    // directory. Only such a clash is tried again, with the next attempt number in the name.
    if (CreateDirectoryW(p.c_str(), nullptr)) {
      path_ = FromPath(p);
      return;
    }
    if (GetLastError() != ERROR_ALREADY_EXISTS || attempt > 1000)
      throw std::runtime_error("cannot make a temporary directory");
  }
}

TempDir::~TempDir() {
  std::error_code ec;
  // Read-only entries cannot be removed until they lose that attribute.
  for (auto& e : fs::recursive_directory_iterator(U8Path(path_), ec))
    SetFileAttributesW(e.path().c_str(), FILE_ATTRIBUTE_NORMAL);
  fs::remove_all(U8Path(path_), ec);
}

void TempDir::Write(const std::string& name, const std::string& bytes) const {
  // Binary mode keeps the bytes as given; text mode would store "\r\n" as "\r\r\n".
  std::ofstream f(U8Path(*this / name), std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!f) throw std::runtime_error("cannot write " + name);
}

std::string TempDir::Read(const std::string& name) const {
  std::ifstream f(U8Path(*this / name), std::ios::binary);
  if (!f) throw std::runtime_error("cannot read " + name);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

bool TempDir::Exists(const std::string& name) const {
  // Directories count as well as files, and a failed query of any kind counts as absent.
  return GetFileAttributesW(Wide(*this / name).c_str()) != INVALID_FILE_ATTRIBUTES;
}

InDirectory::InDirectory(const TempDir& dir) : saved_(0) {
  g_saved_directories.push_back(fs::current_path());
  if (!SetCurrentDirectoryW(Wide(dir.path()).c_str()))
    throw std::runtime_error("cannot enter " + dir.path());
}

InDirectory::~InDirectory() {
  // The last entry is the directory of the innermost object, so nested objects must end in the
  // reverse order of their making.
  SetCurrentDirectoryW(g_saved_directories.back().c_str());
  g_saved_directories.pop_back();
}

namespace {

RunResult RunProgram(const std::wstring& program, const TempDir& dir,
                     const std::vector<std::string>& args, const RunOptions& options) {
  if (options.in_child) throw std::runtime_error("no step between fork and exec on Windows");
  std::wstring command = L"\"" + program + L"\"";
  for (const std::string& a : args) command += L" " + Wide(a);
  std::vector<wchar_t> command_buf(command.begin(), command.end());
  command_buf.push_back(L'\0');

  Owned input, read_end, write_end;
  input.h = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                        OPEN_EXISTING, 0, nullptr);
  if (input.h == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open NUL");
  if (options.stdout_to == Stdout::Pipe || options.stdout_to == Stdout::ReaderGone) {
    if (!CreatePipe(&read_end.h, &write_end.h, nullptr, 0))
      throw std::runtime_error("CreatePipe failed");
    if (options.stdout_to == Stdout::ReaderGone) {
      CloseHandle(read_end.h);
      read_end.h = INVALID_HANDLE_VALUE;
    }
  } else if (options.stdout_to == Stdout::Closed) {
    write_end.h = nullptr;  // the child starts without a standard output
  } else {
    write_end.h = CreateFileW(Wide(dir / options.stdout_file).c_str(), GENERIC_WRITE,
                              FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (write_end.h == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot make stdout file");
  }

  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = Inheritable(input.h);
  si.hStdOutput = write_end.h == nullptr ? nullptr : Inheritable(write_end.h);
  si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION pi{};
  std::wstring cwd = Wide(dir.path());
  if (!CreateProcessW(nullptr, command_buf.data(), nullptr, nullptr, TRUE, 0, nullptr,
                      cwd.c_str(), &si, &pi))
    throw std::runtime_error("CreateProcess failed");
  Owned process, thread;
  process.h = pi.hProcess;
  thread.h = pi.hThread;
  // Only the child holds the writing end now, so the pipe ends with it.
  if (write_end.h != nullptr) CloseHandle(write_end.h);
  write_end.h = INVALID_HANDLE_VALUE;

  RunResult result;
  if (options.stdout_to == Stdout::Pipe) {
    char buf[4096];
    DWORD n = 0;
    while (ReadFile(read_end.h, buf, sizeof buf, &n, nullptr) && n > 0)
      result.output.append(buf, n);
  }
  WaitForSingleObject(process.h, INFINITE);
  DWORD code = 0;
  if (!GetExitCodeProcess(process.h, &code)) throw std::runtime_error("no exit code");
  result.exit_code = static_cast<int>(code);
  if (options.stdout_to == Stdout::File) result.output = dir.Read(options.stdout_file);
  return result;
}

}  // namespace

// The build names the programs by paths of this host; made absolute here,
// they hold from any working directory.
RunResult RunDurvek(const TempDir& dir, const std::vector<std::string>& args,
                    const RunOptions& options) {
  static const std::wstring program = fs::absolute(U8Path(DURVEK_BINARY)).wstring();
  return RunProgram(program, dir, args, options);
}

const char* BatchBinary() { return DURVEK_BATCH_BINARY; }

// durvek-batch.exe splits its command line as the C runtime does: the
// arguments of these tests hold no blank or quote, and go as they are.
RunResult RunBatch(const TempDir& dir, const std::vector<std::string>& args,
                   const RunOptions& options) {
  static const std::wstring program = fs::absolute(U8Path(DURVEK_BATCH_BINARY)).wstring();
  return RunProgram(program, dir, args, options);
}

std::vector<std::string> EntriesInHostOrder(const TempDir& dir) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW data;
  std::wstring pattern = Wide(dir.path()) + L"\\*";
  HANDLE h = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                              nullptr, 0);
  if (h == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot list " + dir.path());
  // The opening call has already filled in the first entry, so the body runs before the next one
  // is asked for. Names stay in the order the system gives, unsorted.
  do {
    std::string name = FromPath(fs::path(data.cFileName));
    if (name != "." && name != "..") names.push_back(name);
  } while (FindNextFileW(h, &data));
  FindClose(h);
  return names;
}

}  // namespace durvek::testing
