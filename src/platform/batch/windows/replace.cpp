#include "platform/batch/replace.h"

#include <windows.h>

#include <atomic>
#include <cstdint>

#include "platform/batch/paths.h"
#include "platform/batch/tree.h"
#include "platform/errors.h"
#include "platform/windows/wide_path.h"

namespace durvek::host {
namespace {

constexpr std::size_t kMaxNameUnits = 255;

std::atomic<unsigned> g_temporary_count{0};

int WriteError() { return ErrorNumberFor(static_cast<int>(GetLastError()), IoKind::Write); }

HANDLE AsHandle(FileHandle file) { return reinterpret_cast<HANDLE>(file); }

// ".NAME.PID-N.tmp" beside the result, as on every host; a name too long
// for that takes ".durvek-batch.PID-N.tmp".
std::string TemporaryName(const std::string& target) {
  std::string tail = "." + std::to_string(GetCurrentProcessId()) + "-" +
                     std::to_string(g_temporary_count.fetch_add(1)) + ".tmp";
  std::string name = LastPart(target);
  std::wstring units;
  bool fits = ToWide(name, units) && units.size() + tail.size() + 1 <= kMaxNameUnits;
  return DirectoryOf(target) + "/." + (fits ? name : std::string("durvek-batch")) + tail;
}

// The attributes a replaced file keeps.
constexpr DWORD kKeptAttributes =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;

}  // namespace

int ExamineResult(const std::string& path, ResultTarget& result) {
  result = {};
  result.target = path;
  std::wstring wide;
  if (!ToWide(path, wide)) return kErrPathNotFound;
  DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    return GetLastError() == ERROR_FILE_NOT_FOUND ? 0 : LastOpenError();
  }
  // A directory or a read-only file is refused by its attribute, also where
  // the rights would let it be written anyway.
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    result.refusal = Refusal::Directory;
    return kErrNotRegular;
  }
  if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    result.refusal = Refusal::ReadOnly;
    return kErrNotRegular;
  }
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    // A link written through: the file it leads to is replaced.
    result.through_link = true;
    HANDLE h = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      if (GetLastError() != ERROR_FILE_NOT_FOUND) return LastOpenError();
      result.refusal = Refusal::DanglingLink;
      return kErrNotRegular;
    }
    wchar_t final_path[32768];
    DWORD n = GetFinalPathNameByHandleW(h, final_path, 32768, FILE_NAME_NORMALIZED);
    CloseHandle(h);
    std::string target;
    if (n == 0 || n >= 32768 || !ToUtf8(final_path, target)) return LastOpenError();
    result.target = target;
  }
  // Opened as the converter opens an old result, and closed at once: a file
  // another program holds open fails there with the sharing violation (32),
  // unless it is standard output's own file, which is refused as such.
  std::wstring target_wide;
  if (ToWide(result.target, target_wide)) {
    HANDLE h = CreateFileW(target_wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      CloseHandle(h);
    } else if (GetLastError() == ERROR_SHARING_VIOLATION) {
      FileIdentity output{};
      FileIdentity file{};
      bool is_output = IdentifyStandardOutput(output) && IdentifyFile(result.target, file) == 0 &&
                       file == output;
      if (!is_output) {
        result.refusal = Refusal::HeldOpen;
        return ErrorNumberFor(ERROR_SHARING_VIOLATION, IoKind::Open);
      }
    }
  }
  result.keep_mode = static_cast<int>(attributes & kKeptAttributes);
  return 0;
}

int CreateTemporaryBeside(const ResultTarget& result, std::string& temporary, FileHandle& file) {
  file = kNoFile;
  for (int attempt = 0;; ++attempt) {
    temporary = TemporaryName(result.target);
    std::wstring wide;
    if (!ToWide(temporary, wide)) return kErrPathNotFound;
    HANDLE h = CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS && attempt < 16) continue;
    if (h == INVALID_HANDLE_VALUE) return LastOpenError();
    if (result.keep_mode > 0 &&
        !SetFileAttributesW(wide.c_str(), static_cast<DWORD>(result.keep_mode))) {
      int error = LastOpenError();
      CloseHandle(h);
      DeleteFileW(wide.c_str());
      return error;
    }
    file = reinterpret_cast<FileHandle>(h);
    return 0;
  }
}

int WritePart(FileHandle file, const char* buf, std::size_t n, std::size_t& written) {
  DWORD done = 0;
  BOOL ok = WriteFile(AsHandle(file), buf, static_cast<DWORD>(n), &done, nullptr);
  written = done;
  return ok || done > 0 ? 0 : WriteError();
}

int SyncFile(FileHandle file) { return FlushFileBuffers(AsHandle(file)) ? 0 : WriteError(); }

int SyncDirectoryOf(const std::string&) {
  // The rename of a --sync run is made with write-through (ReplaceWith
  // cannot tell, so every rename is): nothing is left to flush here.
  return 0;
}

int ReplaceWith(const std::string& temporary, const std::string& target) {
  std::wstring from, to;
  if (!ToWide(temporary, from) || !ToWide(target, to)) return kErrPathNotFound;
  if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return WriteError();
  }
  return 0;
}

void RemoveName(const std::string& path) {
  std::wstring wide;
  if (ToWide(path, wide)) DeleteFileW(wide.c_str());
}

namespace {

FileTime FromFileTime(const FILETIME& t) {
  return static_cast<FileTime>((static_cast<std::uint64_t>(t.dwHighDateTime) << 32) |
                               t.dwLowDateTime);
}

// Whether a process of that number runs, or may: one that cannot be opened
// for another reason than that none has the number counts as running.
bool ProcessRuns(std::int64_t pid) {
  if (pid > 0xFFFFFFFF) return true;
  HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
  if (h == nullptr) return GetLastError() != ERROR_INVALID_PARAMETER;
  DWORD code = 0;
  BOOL known = GetExitCodeProcess(h, &code);
  CloseHandle(h);
  return !known || code == STILL_ACTIVE;
}

}  // namespace

FileTime CurrentFileTime() {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  return FromFileTime(now);
}

LeftoverFate ClearLeftover(const std::string& path, std::int64_t pid, FileTime started, bool remove,
                           int& error) {
  error = 0;
  std::wstring wide;
  if (!ToWide(path, wide)) {
    error = kErrPathNotFound;
    return LeftoverFate::Failed;
  }
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data)) {
    DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND) return LeftoverFate::Gone;
    error = ErrorNumberFor(static_cast<int>(code), IoKind::Open);
    return LeftoverFate::Failed;
  }
  if ((data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
    return LeftoverFate::NotAFile;
  }
  if (FromFileTime(data.ftLastWriteTime) >= started) return LeftoverFate::NotOlder;
  if (ProcessRuns(pid)) return LeftoverFate::ProcessAlive;
  if (!remove) return LeftoverFate::WouldRemove;
  if (!DeleteFileW(wide.c_str())) {
    DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND) return LeftoverFate::Gone;
    error = ErrorNumberFor(static_cast<int>(code), IoKind::Write);
    return LeftoverFate::Failed;
  }
  return LeftoverFate::Removed;
}

}  // namespace durvek::host
