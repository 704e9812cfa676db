// Where a directory listing of FindFirstFileExW and FindNextFileW ends. The
// first request finds no file at all in a directory without entries
// (ERROR_FILE_NOT_FOUND, or ERROR_NO_MORE_FILES); once entries have come,
// only ERROR_NO_MORE_FILES is the end, and any other code is a directory
// that could not be read to its end.
#ifndef DURVEK_PLATFORM_WINDOWS_LISTING_END_H
#define DURVEK_PLATFORM_WINDOWS_LISTING_END_H

#include <windows.h>

namespace durvek {

inline bool ListingEnded(DWORD code, bool first) {
  return code == ERROR_NO_MORE_FILES || (first && code == ERROR_FILE_NOT_FOUND);
}

}  // namespace durvek

#endif
