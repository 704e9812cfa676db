#include "platform/directory.h"

#include <windows.h>

#include "platform/errors.h"
#include "platform/windows/listing_end.h"

namespace durvek {
namespace {

// The one search of a run, and the name of the entry found in UTF-8.
HANDLE g_search = INVALID_HANDLE_VALUE;
WIN32_FIND_DATAW g_data;
char g_name[kMaxEntryNameLength + 1];

// The end of the listing is no failure; anything else is the search's error.
int EndedOrFailed(DWORD code, bool first) {
  if (ListingEnded(code, first)) return kSearchEnded;
  return ErrorNumberFor(static_cast<int>(code), IoKind::Read);
}

// The entry in g_data as UTF-8. A name with a lone surrogate has no UTF-8
// form; it comes out with the replacement character, so that opening it
// later fails with the system's own number like any name that is not there.
int TakeEntry(DirectoryEntry& found) {
  int n = WideCharToMultiByte(CP_UTF8, 0, g_data.cFileName, -1, g_name,
                              static_cast<int>(sizeof g_name), nullptr, nullptr);
  if (n == 0) {
    int error = ErrorNumberFor(static_cast<int>(GetLastError()), IoKind::Read);
    EndSearch();
    return error;
  }
  found = {g_name, static_cast<std::size_t>(n - 1)};
  return kEntryFound;
}

}  // namespace

int FindFirst(DirectoryEntry& found) {
  found = {nullptr, 0};
  // Basic information only: no short 8.3 name is made or looked at.
  g_search = FindFirstFileExW(L"*", FindExInfoBasic, &g_data, FindExSearchNameMatch, nullptr, 0);
  if (g_search == INVALID_HANDLE_VALUE) return EndedOrFailed(GetLastError(), true);
  return TakeEntry(found);
}

int FindNext(DirectoryEntry& found) {
  if (g_search == INVALID_HANDLE_VALUE) return kSearchEnded;
  if (!FindNextFileW(g_search, &g_data)) {
    DWORD code = GetLastError();
    EndSearch();
    return EndedOrFailed(code, false);
  }
  return TakeEntry(found);
}

void EndSearch() {
  if (g_search != INVALID_HANDLE_VALUE) FindClose(g_search);
  g_search = INVALID_HANDLE_VALUE;
}

}  // namespace durvek
