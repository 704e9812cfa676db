#include "platform/directory.h"

#include <dirent.h>

#include <cerrno>
#include <cstring>

#include "platform/errors.h"
#include "platform/posix/retry.h"

namespace durvek {
namespace {

DIR* g_search = nullptr;  // the one search of a run

}  // namespace

int FindFirst(DirectoryEntry& found) {
  found = {nullptr, 0};
  g_search = Retrying([] { return opendir("."); });
  if (g_search == nullptr) return ErrorNumberFor(errno, IoKind::Read);
  return FindNext(found);
}

int FindNext(DirectoryEntry& found) {
  if (g_search == nullptr) return kSearchEnded;
  struct dirent* entry = RetryingWithErrnoCleared([] { return readdir(g_search); });
  if (entry == nullptr) {
    int read_errno = errno;
    EndSearch();
    return read_errno == 0 ? kSearchEnded : ErrorNumberFor(read_errno, IoKind::Read);
  }
  found = {entry->d_name, std::strlen(entry->d_name)};
  return kEntryFound;
}

void EndSearch() {
  if (g_search != nullptr) closedir(g_search);
  g_search = nullptr;
}

}  // namespace durvek
