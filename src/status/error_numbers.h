// Every error number the failure report can show, by name: the host's
// failures as the tool numbers them, the arithmetic's faults and the tool's
// own checks. The numbers are those of the exit code table, which scripts
// rely on.
#ifndef DURVEK_STATUS_ERROR_NUMBERS_H
#define DURVEK_STATUS_ERROR_NUMBERS_H

namespace durvek {

// Failures of the host, as ErrorNumberFor maps them.
inline constexpr int kErrFileNotFound = 2;
inline constexpr int kErrPathNotFound = 3;  // also a name too long for the tool to form
inline constexpr int kErrNoFreeHandle = 4;
inline constexpr int kErrNotRegular = 5;  // access denied, or an entry that is not a regular file
// Windows' own numbers, which pass unchanged: another program's hold on a
// file (opened without sharing it, or a part of it locked).
inline constexpr int kErrSharingViolation = 32;
inline constexpr int kErrLockViolation = 33;
inline constexpr int kErrShortWrite = 101;  // fewer bytes stored than asked: a full disk
inline constexpr int kErrWriteProtected = 150;
inline constexpr int kErrDriveNotReady = 152;
inline constexpr int kErrWriteFault = 160;
inline constexpr int kErrReadFault = 161;
inline constexpr int kErrGeneralFailure = 162;  // any other failure of the system

// The tool's own checks.
// A clock whose ratio to the reference is not positive.
inline constexpr int kErrUnusableClock = 106;
inline constexpr int kErrIntRange = 201;  // a value outside the 16-bit range

// The arithmetic's faults (Real6Fault in numeric/checked.h).
inline constexpr int kErrDivisionByZero = 200;
inline constexpr int kErrOverflow = 205;
inline constexpr int kErrOutOfRange = 207;

}  // namespace durvek

#endif
