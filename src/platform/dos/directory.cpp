// The directory search through find-first (4Eh) and find-next (4Fh), the
// search state in a transfer area of the tool's own (set with 1Ah), every
// kind of entry asked for (attribute mask 3Fh).
#include "platform/directory.h"

#include <cstring>

#include "platform/dos/services.h"

namespace durvek {
namespace {

// The transfer area as find-first and find-next fill it: DOS's own state
// first, then the entry found; its name, at most 12 characters and a 0,
// stands at offset 1Eh.
struct TransferArea {
  char bytes[43];
};
constexpr std::size_t kNameAt = 0x1E;
constexpr std::size_t kNameRoom = sizeof(TransferArea) - kNameAt;  // 12 characters and a 0

constexpr char kPattern[] = "*.SI1";
constexpr std::uint16_t kEveryKindOfEntry = 0x3F;

struct SearchState {
  TransferArea area;
  bool ended;
};

SearchState g_search;

// No more files ends the search; any other failure (a device error among
// them) is the search's failure, which stops the run: a directory that
// could not be searched must not pass for one without files.
int Outcome(dos::Registers& r, bool failed, DirectoryEntry& found) {
  if (failed) {
    g_search.ended = true;
    if (dos::SearchHasEnded(r.ax, dos_critical_record)) return kSearchEnded;
    return dos::ErrorNumberOf(r.ax, dos_critical_record);
  }
  char* name = g_search.area.bytes + kNameAt;
  name[kNameRoom - 1] = '\0';
  found = {name, std::strlen(name)};
  return kEntryFound;
}

}  // namespace

int FindFirst(DirectoryEntry& found) {
  found = {nullptr, 0};
  g_search.ended = false;
  dos::Registers r;
  r.ax = dos::kSetTransferArea;
  r.dx = dos::Offset(&g_search.area);
  (void)dos::Request(r);
  r = {};
  r.ax = dos::kFindFirst;
  r.cx = kEveryKindOfEntry;
  r.dx = dos::Offset(kPattern);
  bool failed = dos::RequestFailed(r);
  return Outcome(r, failed, found);
}

int FindNext(DirectoryEntry& found) {
  if (g_search.ended) return kSearchEnded;
  dos::Registers r;
  r.ax = dos::kFindNext;
  bool failed = dos::RequestFailed(r);
  return Outcome(r, failed, found);
}

// DOS keeps no resource for a search.
void EndSearch() { g_search.ended = true; }

}  // namespace durvek
