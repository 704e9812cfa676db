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

// A file itself, not a link, junction or device: its path leads to it.
bool IsPlainFile(DWORD attributes) {
  return (attributes &
          (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) == 0;
}

}  // namespace

int ListDirectory(const std::string& path, std::vector<Entry>& entries, int& unrepresentable) {
  entries.clear();
  unrepresentable = 0;
  std::wstring wide;
  if (!ToSystemPath(path, wide)) return kErrPathNotFound;
  wide += wide.ends_with(L'\\') ? L"*" : L"\\*";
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
      entries.push_back(
          {name, IsRealDirectory(data.dwFileAttributes), 0, IsPlainFile(data.dwFileAttributes)});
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
  if (!ToSystemPath(path, wide)) return kErrPathNotFound;
  DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return LastOpenError();
  is_directory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  return 0;
}

bool IsDanglingLink(const std::string& path) {
  std::wstring wide;
  if (!ToWide(path, wide)) return false;
  DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    return false;
  }
  HANDLE h = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    CloseHandle(h);
    return false;
  }
  DWORD code = GetLastError();
  return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
}

int IdentifyFile(const std::string& path, FileIdentity& identity) {
  std::wstring wide;
  if (!ToSystemPath(path, wide)) return kErrPathNotFound;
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

bool IdentifyStandardOutput(FileIdentity& identity) {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (out == nullptr || out == INVALID_HANDLE_VALUE || GetFileType(out) != FILE_TYPE_DISK) {
    return false;
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(out, &info)) return false;
  identity = {info.dwVolumeSerialNumber,
              (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
  return true;
}

std::string ComparedName(const std::string& name) {
  // The system's own upper case, without a language's rules, one UTF-16
  // unit for one, as its file systems fold names (their table of upper
  // cases holds the units of the basic plane alone: a character beyond it,
  // a pair of surrogates, is compared as it is).
  std::wstring wide;
  if (!ToWide(name, wide) || wide.empty()) return name;
  int size = static_cast<int>(wide.size());
  std::wstring upper(wide.size(), L'\0');
  if (LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, wide.c_str(), size, upper.data(), size,
                    nullptr, nullptr, 0) != size) {
    return name;
  }
  for (std::size_t i = 0; i < wide.size(); ++i) {
    if (wide[i] >= 0xD800 && wide[i] <= 0xDFFF) upper[i] = wide[i];
  }
  std::string compared;
  return ToUtf8(upper.c_str(), compared) ? compared : name;
}

int StampOf(const std::string& path, FileStamp& stamp) {
  std::wstring wide;
  if (!ToWide(path, wide)) return kErrPathNotFound;
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data)) return LastOpenError();
  stamp = {(static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow,
           static_cast<std::int64_t>(
               (static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
               data.ftLastWriteTime.dwLowDateTime)};
  return 0;
}

bool NamesFoldCase(const std::string&, bool) { return true; }

}  // namespace durvek::host
