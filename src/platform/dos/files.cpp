// File services over DOS's handle functions: open for reading (3Dh, access
// code 0), create or empty (3Ch, normal attributes), read (3Fh), write
// (40h), close (3Eh). A name that leads to a character device (CON, NUL,
// AUX, ...) is never read nor written: it fails with 5 like every entry
// that is not a disk file.
#include "platform/files.h"

#include "platform/dos/services.h"
#include "platform/errors.h"

namespace durvek {
namespace {

// The handle just opened or created, if it leads to a disk file; else it is
// closed again and the request fails with 5.
int KeepDiskFile(std::uint16_t handle, FileHandle& file) {
  if (dos::IsCharacterDevice(handle)) {
    dos::CloseHandle(handle);
    return kErrNotRegular;
  }
  file = handle;
  return 0;
}

}  // namespace

int OpenSourceFile(const char* name, FileHandle& file) {
  file = kNoFile;
  dos::Registers r;
  r.ax = dos::kOpenForReading;
  r.dx = dos::Offset(name);
  int error = dos::Request(r);
  return error != 0 ? error : KeepDiskFile(r.ax, file);
}

int ReadBlock(FileHandle file, char* buf, std::size_t n, std::size_t& got) {
  dos::Registers r;
  r.ax = dos::kRead;
  r.bx = static_cast<std::uint16_t>(file);
  r.cx = static_cast<std::uint16_t>(n);
  r.dx = dos::Offset(buf);
  int error = dos::Request(r);
  got = error == 0 ? r.ax : 0;
  return error;
}

// An existing read-only file, a directory or a full directory make DOS
// refuse the create with 5 (access denied), the file left as it is.
int CreateResultFile(const char* name, FileHandle& file) {
  file = kNoFile;
  dos::Registers r;
  r.ax = dos::kCreate;
  r.cx = 0;  // normal attributes
  r.dx = dos::Offset(name);
  int error = dos::Request(r);
  return error != 0 ? error : KeepDiskFile(r.ax, file);
}

int WriteBlock(FileHandle file, const char* buf, std::size_t n) {
  // A write of no bytes would cut the file at its position: nothing to do.
  if (n == 0) return 0;
  dos::Registers r;
  r.ax = dos::kWrite;
  r.bx = static_cast<std::uint16_t>(file);
  r.cx = static_cast<std::uint16_t>(n);
  r.dx = dos::Offset(buf);
  int error = dos::Request(r);
  return error != 0 ? error : StoredCountError(n, r.ax);
}

void CloseFile(FileHandle file) {
  if (file != kNoFile) dos::CloseHandle(static_cast<std::uint16_t>(file));
}

// The close writes out what DOS still holds of the file and its directory
// entry: a device error there loses the result and is reported like one
// during a write (150 plus the device code). Any other answer counts as
// done, the handle being released all the same.
int CloseResultFile(FileHandle file) {
  dos::Registers r;
  r.ax = dos::kClose;
  r.bx = static_cast<std::uint16_t>(file);
  int error = dos::Request(r);
  return error >= kErrWriteProtected ? error : 0;
}

void DiscardResultFile(FileHandle file, const char* name) {
  // Emptied through the handle (back to its start, then a write of no
  // bytes), released, and its name removed.
  dos::Registers r;
  r.ax = dos::kSeekFromStart;
  r.bx = static_cast<std::uint16_t>(file);
  (void)dos::Request(r);
  r = {};
  r.ax = dos::kWrite;
  r.bx = static_cast<std::uint16_t>(file);
  (void)dos::Request(r);
  dos::CloseHandle(static_cast<std::uint16_t>(file));
  r = {};
  r.ax = dos::kDelete;
  r.dx = dos::Offset(name);
  (void)dos::Request(r);
}

}  // namespace durvek
