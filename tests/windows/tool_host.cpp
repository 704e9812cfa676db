// The tests of the POSIX build reach durvek.exe through this program, run
// under Wine:
//   tool_host run TOOL HEX   starts TOOL with the command line "TOOL" TEXT,
//                            TEXT being the UTF-8 bytes given in hexadecimal,
//                            with this program's standard handles, and exits
//                            with its exit code;
//   tool_host list           writes the entry names of the current directory
//                            in the order the system yields them, in UTF-8,
//                            each followed by a line feed.
// Wine quotes every argument with a blank when it makes a command line, so
// the text is handed over in hexadecimal and put together here, as a
// Windows shell hands it over.
#include <windows.h>

#include <string>

namespace {

int Hex(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  return -1;
}

std::wstring Utf8ToWide(const std::string& s) {
  if (s.empty()) return {};
  int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}

void WriteOut(const std::string& s) {
  DWORD done = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), s.data(), static_cast<DWORD>(s.size()), &done,
            nullptr);
}

int Run(const wchar_t* tool, const wchar_t* hex) {
  std::string text;
  for (const wchar_t* p = hex; p[0] != 0 && p[1] != 0; p += 2) {
    int hi = Hex(p[0]), lo = Hex(p[1]);
    if (hi < 0 || lo < 0) return 125;
    text += static_cast<char>(hi * 16 + lo);
  }
  wchar_t program[MAX_PATH * 4];
  if (GetFullPathNameW(tool, MAX_PATH * 4, program, nullptr) == 0) return 126;
  std::wstring command = L"\"" + std::wstring(program) + L"\"";
  if (!text.empty()) command += L" " + Utf8ToWide(text);

  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  si.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  // Under Wine on a loaded machine a start now and then fails for want of
  // the emulator's own resources; the tool has not run then, so it is
  // started again, a few times, before the test is told.
  PROCESS_INFORMATION pi{};
  bool started = false;
  for (int attempt = 0; attempt < 5 && !started; ++attempt) {
    if (attempt > 0) Sleep(200);
    started = CreateProcessW(program, command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                             nullptr, &si, &pi) != 0;
  }
  if (!started) {
    std::string why = "tool_host: the tool could not be started, error " +
                      std::to_string(GetLastError()) + "\n";
    DWORD done = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), why.data(), static_cast<DWORD>(why.size()), &done,
              nullptr);
    return 127;
  }
  CloseHandle(pi.hThread);
  WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD code = 124;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hProcess);
  return static_cast<int>(code);
}

int List() {
  WIN32_FIND_DATAW data;
  HANDLE h = FindFirstFileExW(L"*", FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0);
  if (h == INVALID_HANDLE_VALUE) return 1;
  std::string out;
  do {
    std::wstring name = data.cFileName;
    if (name == L"." || name == L"..") continue;
    int n = WideCharToMultiByte(CP_UTF8, 0, name.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string u(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, name.c_str(), -1, u.data(), n, nullptr, nullptr);
    u.pop_back();  // the terminating 0
    out += u + "\n";
  } while (FindNextFileW(h, &data));
  FindClose(h);
  WriteOut(out);
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc == 4 && std::wstring(argv[1]) == L"run") return Run(argv[2], argv[3]);
  if (argc == 3 && std::wstring(argv[1]) == L"run") return Run(argv[2], L"");
  if (argc == 2 && std::wstring(argv[1]) == L"list") return List();
  WriteOut("usage: tool_host run TOOL HEX | tool_host list\n");
  return 2;
}
