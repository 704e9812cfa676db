#include "platform/directory.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>

#include "platform/errors.h"
#include "platform/posix/entries.h"
#include "platform/posix/retry.h"

namespace durvek {
namespace {

// The one search of a run: the listing of the current directory and the
// room for its entries, held for the whole run so that nothing is allocated.
struct SearchState {
  EntryReader reader;
  alignas(8) char buf[kEntryBufferSize];
};

SearchState g_search;

}  // namespace

int FindFirst(DirectoryEntry& found) {
  found = {nullptr, 0};
  int fd = Retrying([] { return open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
  if (fd < 0) return ErrorNumberFor(errno, IoKind::Read);
  int start_errno = StartEntries(g_search.reader, fd, g_search.buf, sizeof g_search.buf);
  if (start_errno != 0) return ErrorNumberFor(start_errno, IoKind::Read);
  return FindNext(found);
}

// A listing that could not be read to its end, ENOENT included, is the
// search's failure: the run must not find "no files" where it could not
// search.
int FindNext(DirectoryEntry& found) {
  ListedEntry entry;
  int got = NextEntry(g_search.reader, entry);
  if (got == kEntriesEnded) return kSearchEnded;
  if (got != kEntryListed) return ErrorNumberFor(got, IoKind::Read);
  found = {entry.name, std::strlen(entry.name)};
  return kEntryFound;
}

void EndSearch() { EndEntries(g_search.reader); }

}  // namespace durvek
