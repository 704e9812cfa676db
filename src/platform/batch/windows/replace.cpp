#include "platform/batch/replace.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/batch/paths.h"
#include "platform/batch/tree.h"
#include "platform/batch/tree.h"
#include "platform/batch/windows/temporaries.h"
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
  std::string dir = DirectoryOf(target);
  if (dir.find_last_of(kPathSeparators) != dir.size() - 1) dir += kPathSeparator;
  return dir + "." + (fits ? name : std::string("durvek-batch")) + tail;
}

// The attributes a replaced file keeps.
constexpr DWORD kKeptAttributes =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;

// The temporary files not yet renamed or removed, by their system paths,
// with the attributes each takes before its rename: the old file's kept
// ones, or a new file's (archive). Created under the lock, so that once the
// handler has removed them no new one can appear.
struct Temporary {
  std::wstring path;
  DWORD attributes;
};
std::mutex g_temporaries_lock;
std::vector<Temporary> g_temporaries;
bool g_refusing = false;

// The attributes the temporary at path takes before its rename, or 0 where
// it is not on the list.
DWORD ListedAttributes(const std::wstring& path) {
  std::lock_guard<std::mutex> lock(g_temporaries_lock);
  auto it = std::ranges::find(g_temporaries, path, &Temporary::path);
  return it == g_temporaries.end() ? 0 : it->attributes;
}

// Takes the temporary at path off the list: only once it is renamed or
// removed, so that the handler never counts it gone while it still stands.
void Unlist(const std::wstring& path) {
  std::lock_guard<std::mutex> lock(g_temporaries_lock);
  auto it = std::ranges::find(g_temporaries, path, &Temporary::path);
  if (it != g_temporaries.end()) g_temporaries.erase(it);
}

// Whether another program holds the file open so that it may not be opened
// with access and sharing (a sharing violation).
bool HeldAgainst(const std::wstring& path, DWORD access, DWORD sharing) {
  HANDLE h = CreateFileW(path.c_str(), access, sharing, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    CloseHandle(h);
    return false;
  }
  return GetLastError() == ERROR_SHARING_VIOLATION;
}

}  // namespace

int ExamineResult(const std::string& path, ResultTarget& result) {
  result = {};
  result.target = path;
  std::wstring wide;
  if (!ToSystemPath(path, wide)) return kErrPathNotFound;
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
    wide = final_path;
  }
  result.keep_mode = static_cast<int>(attributes & kKeptAttributes);
  // Opened as the converter opens an old result (for writing, sharing
  // reading alone), and closed at once: a file another program holds open
  // fails there with the sharing violation (32), and so here, before
  // anything is written, --check too. One that lets durvek write it in
  // place may still keep the batch from renaming a new file over it: any
  // other open of it does (also one that shares its removal, under Wine at
  // least), which an open that shares nothing finds. Standard output's own
  // file is held so by this very process: it is refused as standard
  // output's, as durvek refuses it.
  bool held_for_durvek = HeldAgainst(wide, GENERIC_WRITE, FILE_SHARE_READ);
  bool held = held_for_durvek || HeldAgainst(wide, GENERIC_READ, 0);
  FileIdentity output{};
  FileIdentity file{};
  if (held && !(IdentifyStandardOutput(output) && IdentifyFile(result.target, file) == 0 &&
                file == output)) {
    result.refusal = held_for_durvek ? Refusal::HeldOpen : Refusal::OpenElsewhere;
    if (held_for_durvek) return ErrorNumberFor(ERROR_SHARING_VIOLATION, IoKind::Open);
  }
  return 0;
}

int CreateTemporaryBeside(const ResultTarget& result, std::string& temporary, FileHandle& file) {
  file = kNoFile;
  DWORD attributes = result.keep_mode > 0 ? static_cast<DWORD>(result.keep_mode)
                                          : static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE);
  for (int attempt = 0;; ++attempt) {
    temporary = TemporaryName(result.target);
    std::wstring wide;
    if (!ToSystemPath(temporary, wide)) return kErrPathNotFound;
    std::lock_guard<std::mutex> lock(g_temporaries_lock);
    if (g_refusing) return kErrGeneralFailure;
    // Hidden, as its leading dot hides it on POSIX; removable while open,
    // so that the console control handler can take it away.
    HANDLE h = CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                           nullptr, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr);
    if (h == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS && attempt < 16) continue;
    if (h == INVALID_HANDLE_VALUE) return LastOpenError();
    g_temporaries.push_back({wide, attributes});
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

namespace {

// Whether [0, n) of the file can be locked for this handle alone, which no
// other handle's lock there allows; the lock is let go again at once.
bool FreeOfLocks(HANDLE h, std::uint64_t n) {
  if (n == 0) return true;
  OVERLAPPED at{};
  auto low = static_cast<DWORD>(n & 0xFFFFFFFF);
  auto high = static_cast<DWORD>(n >> 32);
  if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, low, high, &at)) {
    return GetLastError() != ERROR_LOCK_VIOLATION;
  }
  OVERLAPPED again{};
  UnlockFileEx(h, 0, low, high, &again);
  return true;
}

}  // namespace

std::size_t FirstLockedByte(const std::string& path, std::size_t length) {
  std::wstring wide;
  if (length == 0 || !ToSystemPath(path, wide)) return length;
  HANDLE h = CreateFileW(wide.c_str(), GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return length;
  // Most files hold no lock: one request tells. Else the block of 128
  // bytes (durvek's) that first meets one, by halving: the blocks before
  // it are free, and no longer run of them is.
  constexpr std::size_t kBlock = 128;
  std::size_t first = length;
  if (!FreeOfLocks(h, length)) {
    std::size_t free_blocks = 0;
    std::size_t locked_blocks = (length + kBlock - 1) / kBlock;  // [0, this) meets a lock
    while (locked_blocks - free_blocks > 1) {
      std::size_t mid = free_blocks + (locked_blocks - free_blocks) / 2;
      if (FreeOfLocks(h, std::min(mid * kBlock, length))) {
        free_blocks = mid;
      } else {
        locked_blocks = mid;
      }
    }
    first = free_blocks * kBlock;
  }
  CloseHandle(h);
  return first;
}

int SyncFile(FileHandle file) { return FlushFileBuffers(AsHandle(file)) ? 0 : WriteError(); }

int SyncDirectoryOf(const std::string&) {
  // The rename of a --sync run is made with write-through (ReplaceWith
  // cannot tell, so every rename is): nothing is left to flush here.
  return 0;
}

int ReplaceWith(const std::string& temporary, const std::string& target) {
  std::wstring from, to;
  if (!ToSystemPath(temporary, from) || !ToSystemPath(target, to)) return kErrPathNotFound;
  // The result's own attributes first: a rename keeps the file's, and the
  // result is not to stay hidden as its temporary file was.
  DWORD attributes = ListedAttributes(from);
  int error = 0;
  if (!SetFileAttributesW(from.c_str(), attributes != 0 ? attributes : FILE_ATTRIBUTE_ARCHIVE) ||
      !MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    error = WriteError();
  }
  Unlist(from);
  return error;
}

int MakeDirectory(const std::string& path) {
  std::wstring wide;
  if (!ToWide(path, wide)) return kErrPathNotFound;
  if (CreateDirectoryW(wide.c_str(), nullptr)) return 0;
  DWORD code = GetLastError();
  if (code == ERROR_ALREADY_EXISTS) {
    DWORD attributes = GetFileAttributesW(wide.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0
               ? 0
               : kErrNotRegular;
  }
  if (code == ERROR_PATH_NOT_FOUND) return kErrPathNotFound;
  return ErrorNumberFor(static_cast<int>(code), IoKind::Open);
}

void RemoveName(const std::string& path) {
  std::wstring wide;
  if (!ToSystemPath(path, wide)) return;
  DeleteFileW(wide.c_str());
  Unlist(wide);
}

std::size_t TemporariesInProgress() {
  std::lock_guard<std::mutex> lock(g_temporaries_lock);
  return g_temporaries.size();
}

void RemoveTemporariesInProgress() {
  std::lock_guard<std::mutex> lock(g_temporaries_lock);
  g_refusing = true;
  for (const Temporary& t : g_temporaries) DeleteFileW(t.path.c_str());
  g_temporaries.clear();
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
  if (!ToSystemPath(path, wide)) {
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
