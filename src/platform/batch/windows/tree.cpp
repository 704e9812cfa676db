#include "platform/batch/tree.h"

#include <windows.h>

#include "platform/errors.h"
#include "platform/windows/listing_end.h"
#include "platform/windows/wide_path.h"

namespace durvek::host {
namespace {

// A directory itself, not a link or junction to one, which is not searched.
bool IsRealDirectory(DWORD attributes) {
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
         (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

}  // namespace

int ListDirectory(const std::string& path, std::vector<Entry>& entries, int& unrepresentable) {
  entries.clear();
  unrepresentable = 0;
  std::wstring wide;
  if (!ToWide(path + "/*", wide)) return kErrPathNotFound;
  WIN32_FIND_DATAW data;
  // Basic information only: no short 8.3 name is made or looked at.
  HANDLE search =
      FindFirstFileExW(wide.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) {
    DWORD code = GetLastError();
    if (ListingEnded(code, true)) return 0;  // nothing in it
    return ErrorNumberFor(static_cast<int>(code), IoKind::Read);
  }
  int error = 0;
  for (;;) {
    std::string name;
    if (!ToUtf8(data.cFileName, name)) {
      ++unrepresentable;
    } else if (name != "." && name != "..") {
      entries.push_back({name, IsRealDirectory(data.dwFileAttributes), 0});
    }
    if (!FindNextFileW(search, &data)) {
      DWORD code = GetLastError();
      if (!ListingEnded(code, false)) error = ErrorNumberFor(static_cast<int>(code), IoKind::Read);
      break;
    }
  }
  FindClose(search);
  if (error == 0 && unrepresentable > 0) error = kErrPathNotFound;
  return error;
}

int IsDirectoryPath(const std::string& path, bool& is_directory) {
  std::wstring wide;
  if (!ToWide(path, wide)) return kErrPathNotFound;
  DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return LastOpenError();
  is_directory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  return 0;
}

int IdentifyFile(const std::string& path, FileIdentity& identity) {
  std::wstring wide;
  if (!ToWide(path, wide)) return kErrPathNotFound;
  // Directories open only with the backup flag; nothing is read or written.
  HANDLE h = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return LastOpenError();
  BY_HANDLE_FILE_INFORMATION info;
  BOOL ok = GetFileInformationByHandle(h, &info);
  CloseHandle(h);
  if (!ok) return LastOpenError();
  identity = {info.dwVolumeSerialNumber,
              (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
  return 0;
}

}  // namespace durvek::host
