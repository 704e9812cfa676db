// Results that appear only whole: each written under a temporary name in
// the directory where it will stand, then renamed over the old one, so that
// a failure of any kind leaves an old result as it was. Each call returns 0
// or an error number of the exit code table.
#ifndef DURVEK_PLATFORM_BATCH_REPLACE_H
#define DURVEK_PLATFORM_BATCH_REPLACE_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/files.h"

namespace durvek::host {

// Why an existing entry refuses the result, for the words of the failure.
enum class Refusal {
  None,
  ReadOnly,       // a file without any write permission bit (Windows: read-only)
  Directory,      // a directory stands in its place
  NotAFile,       // another entry that is not a regular file (a FIFO, device, socket)
  DanglingLink,   // a symbolic link whose target is missing
  HeldOpen,       // Windows: another program holds the file open (32)
  OpenElsewhere,  // Windows: open in another program that lets durvek write it in
                  // place, but no new file be renamed over it (32, once no lock is met)
};

// Where the result for 'path' is to stand, and whether it may be replaced.
// An existing entry that is not a regular file (or a symbolic link to one),
// a dangling symbolic link, and a regular file without any write permission
// bit fail with 5, as the converter's own create does; on Windows a file
// another program holds open fails with 32, as it does there. refusal then
// says which, and through_link whether a symbolic link led to it. A
// symbolic link to a regular file is written through: target is then the
// file it leads to. keep_mode is the mode of an existing file, for the new
// one; -1 for none. keep_owner and keep_group are its owner and group on
// POSIX, -1 for none.
// Where the program holding it open lets durvek write the file in place
// but the batch may not rename a new one over it (OpenElsewhere),
// ExamineResult succeeds: the caller refuses it, with 32, once it has
// looked for what durvek would meet first (a lock).
struct ResultTarget {
  std::string target;
  int keep_mode = -1;
  std::int64_t keep_owner = -1;
  std::int64_t keep_group = -1;
  Refusal refusal = Refusal::None;
  bool through_link = false;
};
int ExamineResult(const std::string& path, ResultTarget& result);

// Creates a new file beside target under a name of its own that no source
// search takes (temporary), for writing, hidden (on Windows with the hidden
// attribute, which ReplaceWith takes off again); its mode is keep_mode when
// that is not -1, else 0666 less the umask. On POSIX it is given the old file's
// owner and group where the process may (a privileged one), else the group
// alone where the process is one of its members, else neither: that is no
// failure.
int CreateTemporaryBeside(const ResultTarget& result, std::string& temporary, FileHandle& file);

// One write request of buf[0..n): written is the count the system says it
// stored, which may fall short of n (a full disk, a file-size limit); the
// error number is that of a request that stored nothing.
int WritePart(FileHandle file, const char* buf, std::size_t n, std::size_t& written);

// The first byte of the file at path within [0, length) that another
// program has locked, which Windows then lets no other handle write (its
// byte-range locks): where durvek, writing the file in place, would be
// refused. length where none is, or where the file cannot be looked at; on
// POSIX, whose locks hold no write back, always length.
std::size_t FirstLockedByte(const std::string& path, std::size_t length);

// Writes the file's data and its directory's entries to stable storage.
int SyncFile(FileHandle file);
int SyncDirectoryOf(const std::string& path);

// Renames temporary over target in one step: target then names either the
// old file or the new one, never a mixture.
int ReplaceWith(const std::string& temporary, const std::string& target);

// Makes the directory path, one level: 0 when it is made or a directory
// stands there already; 3 when the directory it is to be in is missing, 5
// when something else than a directory stands at path.
int MakeDirectory(const std::string& path);

// Removes a name; a failure is not reported (for a temporary file).
void RemoveName(const std::string& path);

// A moment as the host counts the times of files (nanoseconds on POSIX,
// 100-nanosecond steps on Windows), for telling a file made before the run
// began from one made since.
using FileTime = std::int64_t;
FileTime CurrentFileTime();

// What becomes of a temporary file that an earlier run left beside a result
// when it ended before the rename (a stop by force, a power cut).
enum class LeftoverFate {
  Removed,
  Gone,          // no longer there: nothing to say
  WouldRemove,   // left, as nothing is to be removed (--check); would be removed
  NotAFile,      // left: not a regular file
  NotOlder,      // left: not older than the run's start, so a run may be writing it
  ProcessAlive,  // left: a process of its number is running, which may be writing it
  Failed,        // left: examining or removing it failed (error)
};

// Looks at path, whose name is that of a temporary file of the process pid,
// and removes it (where remove) if it is a regular file last written before
// started and no process of that number is running. error is the error
// number where the fate is Failed, else 0.
LeftoverFate ClearLeftover(const std::string& path, std::int64_t pid, FileTime started, bool remove,
                           int& error);

}  // namespace durvek::host

#endif
