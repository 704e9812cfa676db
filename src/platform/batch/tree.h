// What the companion for whole archives asks of a host beyond the
// converter's own services: a directory's entries by path, what a path
// names, the identity of a file and of standard output's, and how the
// host's file systems compare names. Paths are
// UTF-8 text with '/' between their parts on every host; each call returns
// 0 or an error number of the exit code table.
#ifndef DURVEK_PLATFORM_BATCH_TREE_H
#define DURVEK_PLATFORM_BATCH_TREE_H

#include <cstdint>
#include <string>
#include <vector>

namespace durvek::host {

// One entry of a directory. is_directory is true only for a directory
// itself, never for a symbolic link to one, which is not searched.
// kind_error is 0, or where the listing gives no entry type (some file
// systems give none) and the entry cannot be examined either, the error
// number of that examination: what the entry is, a directory or not, is
// then unknown, and is_directory false. plain_file is true where the
// listing (or the examination) shows a regular file, not a link to one.
struct Entry {
  std::string name;
  bool is_directory;
  int kind_error;
  bool plain_file = false;
};

// The entries of the directory at path in the order the host yields them,
// "." and ".." left out. A name the host cannot give as UTF-8 fails the
// listing with 3 once every other entry is listed (it stands in
// unrepresentable, the count of such names).
int ListDirectory(const std::string& path, std::vector<Entry>& entries, int& unrepresentable);

// Whether a path exists and names a directory, following symbolic links
// (for a path given on the command line).
int IsDirectoryPath(const std::string& path, bool& is_directory);

// Whether path is a symbolic link (on Windows a reparse point) whose
// target is missing: what an open of it that fails with 2 met.
bool IsDanglingLink(const std::string& path);

// The identity of the file a path names, following symbolic links: two
// paths name the same file when their identities are equal.
struct FileIdentity {
  std::uint64_t volume;
  std::uint64_t file;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};
int IdentifyFile(const std::string& path, FileIdentity& identity);

// The identity of standard output's file, when it is a regular file (a
// disk file on Windows): false for a terminal, a pipe, a device or none.
bool IdentifyStandardOutput(FileIdentity& identity);

// A name as the host's file systems compare names in one directory: the
// name itself on POSIX, where names are bytes; on Windows the name in the
// system's upper case, since names that differ only in case name the same
// file there. Two names of a directory name the same entry when their
// compared names are equal.
std::string ComparedName(const std::string& name);

// A file's size and last write time (FileTime units of replace.h), following
// symbolic links: what tells a file changed since it was last looked at
// without reading it. 2 for a path that names nothing.
struct FileStamp {
  std::uint64_t size;
  std::int64_t written;
  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};
int StampOf(const std::string& path, FileStamp& stamp);

// Whether the file system of the existing directory dir takes names that
// differ only in ASCII case for one name. Told by an entry of dir looked up
// under its name with the case of its letters swapped, else (where
// may_write) by a file made there for the purpose and removed again; true
// when it cannot be told, so that a caller refuses rather than overwrites.
// On Windows always true: its file systems compare names without case.
bool NamesFoldCase(const std::string& dir, bool may_write);

}  // namespace durvek::host

#endif
