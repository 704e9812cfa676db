#include "platform/files.h"

#include <windows.h>

#include "platform/errors.h"
#include "platform/windows/names.h"
#include "platform/windows/wide_path.h"
#include "platform/windows/standard_output.h"

namespace durvek {
namespace {

int LastError() { return ErrorNumberFor(static_cast<int>(GetLastError()), IoKind::Open); }

HANDLE AsHandle(FileHandle file) { return reinterpret_cast<HANDLE>(file); }
FileHandle AsFile(HANDLE h) { return reinterpret_cast<FileHandle>(h); }

bool IsReadOnly(DWORD attributes) { return (attributes & FILE_ATTRIBUTE_READONLY) != 0; }
bool IsDirectory(DWORD attributes) { return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }

// After the open: what the handle leads to must be a disk file that is not a
// directory (and, for a result, neither read-only nor standard output's own
// file), whatever was put there meanwhile.
int ExamineOpened(HANDLE h, bool for_writing) {
  if (GetFileType(h) != FILE_TYPE_DISK) return kErrNotRegular;
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(h, &info)) return LastError();
  if (IsDirectory(info.dwFileAttributes)) return kErrNotRegular;
  if (for_writing && (IsReadOnly(info.dwFileAttributes) || IsStandardOutput(info)))
    return kErrNotRegular;
  return 0;
}

// Whether the name leads to standard output's own file. Asked only where the
// system refused to share the file for writing, as it does for a file that
// standard output holds open: opened to be looked at only, which any sharing
// allows.
bool NamesStandardOutput(const WideName& wide) {
  HANDLE h = CreateFileW(wide, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info;
  bool same = GetFileInformationByHandle(h, &info) != 0 && IsStandardOutput(info);
  CloseHandle(h);
  return same;
}

}  // namespace

int OpenSourceFile(const char* name, FileHandle& file) {
  file = kNoFile;
  WideName wide;
  int error = ToWideName(name, wide);
  if (error != 0) return error;
  HANDLE h = CreateFileW(wide, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return LastError();
  error = ExamineOpened(h, false);
  if (error != 0) {
    CloseHandle(h);
    return error;
  }
  file = AsFile(h);
  return 0;
}

namespace host {

int OpenSourceQuietly(const std::string& path, FileHandle& file) {
  file = kNoFile;
  std::wstring wide;
  if (!ToSystemPath(path, wide)) return kErrPathNotFound;
  // With the right to set its times, the file's last access time is kept as
  // it is; without it (or where that right meets another program's hold on
  // the file), opened as any source, as durvek opens it, so that a source
  // held open elsewhere gives durvek's own answer.
  HANDLE h = CreateFileW(wide.c_str(), GENERIC_READ | FILE_WRITE_ATTRIBUTES,
                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    FILETIME keep{0xFFFFFFFF, 0xFFFFFFFF};
    (void)SetFileTime(h, nullptr, &keep, nullptr);
  } else if (GetLastError() == ERROR_ACCESS_DENIED || GetLastError() == ERROR_SHARING_VIOLATION) {
    h = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  if (h == INVALID_HANDLE_VALUE) return LastError();
  int error = ExamineOpened(h, false);
  if (error != 0) {
    CloseHandle(h);
    return error;
  }
  file = AsFile(h);
  return 0;
}

int Rewind(FileHandle file) {
  LARGE_INTEGER start{};
  if (!SetFilePointerEx(AsHandle(file), start, nullptr, FILE_BEGIN)) {
    return ErrorNumberFor(static_cast<int>(GetLastError()), IoKind::Read);
  }
  return 0;
}

}  // namespace host

int ReadBlock(FileHandle file, char* buf, std::size_t n, std::size_t& got) {
  DWORD done = 0;
  got = 0;
  if (!ReadFile(AsHandle(file), buf, static_cast<DWORD>(n), &done, nullptr)) {
    DWORD code = GetLastError();
    if (code == ERROR_HANDLE_EOF) return 0;
    return ErrorNumberFor(static_cast<int>(code), IoKind::Read);
  }
  got = done;
  return 0;
}

int CreateResultFile(const char* name, FileHandle& file) {
  file = kNoFile;
  WideName wide;
  int error = ToWideName(name, wide);
  if (error != 0) return error;

  HANDLE h = INVALID_HANDLE_VALUE;
  bool created = false;
  DWORD attributes = GetFileAttributesW(wide);
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    // An existing entry: a directory or a read-only file is refused by its
    // attribute, also where the rights would let it be written anyway. Any
    // other file is opened as it is (no attribute changed, nothing emptied).
    if (IsDirectory(attributes) || IsReadOnly(attributes)) return kErrNotRegular;
    h = CreateFileW(wide, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      DWORD code = GetLastError();
      if (code == ERROR_SHARING_VIOLATION && NamesStandardOutput(wide)) return kErrNotRegular;
      return ErrorNumberFor(static_cast<int>(code), IoKind::Open);
    }
  } else if (GetLastError() == ERROR_FILE_NOT_FOUND) {
    // No entry of that name. One made meanwhile is not taken over.
    h = CreateFileW(wide, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS) return kErrNotRegular;
    created = true;
  } else {
    return LastError();
  }
  if (h == INVALID_HANDLE_VALUE) return LastError();

  // Emptied only once the handle has been examined; a file just created has
  // nothing to empty.
  error = ExamineOpened(h, true);
  if (error == 0 && !created && !SetEndOfFile(h))
    error = ErrorNumberFor(static_cast<int>(GetLastError()), IoKind::Write);
  if (error != 0) {
    CloseHandle(h);
    // A file this call made and cannot use does not stay behind.
    if (created) DeleteFileW(wide);
    return error;
  }
  file = AsFile(h);
  return 0;
}

int WriteBlock(FileHandle file, const char* buf, std::size_t n) {
  DWORD done = 0;
  if (!WriteFile(AsHandle(file), buf, static_cast<DWORD>(n), &done, nullptr))
    return ErrorNumberFor(static_cast<int>(GetLastError()), IoKind::Write);
  return StoredCountError(n, done);
}

void CloseFile(FileHandle file) {
  if (file != kNoFile) CloseHandle(AsHandle(file));
}

int CloseResultFile(FileHandle file) {
  // Releasing a file reports no lost write on this system.
  CloseFile(file);
  return 0;
}

void DiscardResultFile(FileHandle file, const char* name) {
  // Emptied through the handle first (the handle's position is past what
  // was written, so it goes back to the start): where the name has other
  // links, no partial content stays there.
  HANDLE h = AsHandle(file);
  LARGE_INTEGER start{};
  if (SetFilePointerEx(h, start, nullptr, FILE_BEGIN)) (void)SetEndOfFile(h);
  CloseHandle(h);
  WideName wide;
  if (ToWideName(name, wide) == 0) DeleteFileW(wide);
}

}  // namespace durvek
