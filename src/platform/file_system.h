// The host's files, as the door's DOS-style file layer needs them. Paths are
// host paths; names are not changed here (case folding and wildcards belong
// to the file layer above). Every call reports failure through FileError and
// never blocks on anything but the disk (not on a lock, a pipe or a device;
// waitForTurn alone waits, as bounded as it is asked), never ends the program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace talvenik::platform {

// What went wrong, in the door's numbering of failure conditions. The host's
// error numbers are translated to these in exactly one place.
enum class FileCondition : int {
  kNone = 0,
  kInvalidFunction = 1,
  kFileNotFound = 2,
  kPathNotFound = 3,
  kTooManyOpenFiles = 4,
  kAccessDenied = 5,
  kInvalidHandle = 6,
  kInvalidDrive = 15,
  kNotSameDevice = 17,
  kNoMoreFiles = 18,
  kBadName = 19,
  kFileExists = 20,
  kShortWrite = 21,  // fewer bytes written than asked: the disk is full
  kDirectoryFull = 22,
  kShortRead = 23,
  kParameterOutOfRange = 26,
  kBufferTooSmall = 27,
  kLockViolation = 30,
  kSharingViolation = 31,
  kReadOnly = 32,
  kOther = 33,
  kDevice = 100,  // a device failed: see FileError::device
};

// Device failures, numbered as the PC's critical-error handler numbers them.
enum class DeviceError : int {
  kWriteProtected = 0,
  kUnknownUnit = 1,
  kDriveNotReady = 2,
  kUnknownCommand = 3,
  kDataError = 4,
  kBadRequestLength = 5,
  kSeekError = 6,
  kUnknownMedia = 7,
  kSectorNotFound = 8,
  kOutOfPaper = 9,
  kWriteFault = 10,
  kReadFault = 11,
  kGeneralFailure = 12,
};

struct FileError {
  FileCondition condition = FileCondition::kNone;
  DeviceError device = DeviceError::kGeneralFailure;  // meaningful when condition is kDevice
  bool failed() const { return condition != FileCondition::kNone; }
};

// How a file is opened, with the DOS meanings: access 0 read, 1 write,
// 2 read and write; sharing 0 compatibility, 1 deny read and write, 2 deny
// write, 3 deny read, 4 deny none; compatibility mode denies reading and
// writing to every other open. Sharing is kept with advisory locks, so it
// binds door processes (and two opens in one process), not other programs.
// Where the host's file system keeps no locks, sharing is not enforced.
enum FileAccess : int { kReadAccess = 0, kWriteAccess = 1, kReadWriteAccess = 2 };
enum FileSharing : int {
  kCompatibilityMode = 0,
  kDenyReadWrite = 1,
  kDenyWrite = 2,
  kDenyRead = 3,
  kDenyNone = 4,
};

struct OpenMode {
  int access = kReadAccess;
  int sharing = kDenyNone;
  // Makes the file, empty, when it is missing; an existing one is kept as it
  // is. One step, so that two processes opening a log at once never empty
  // each other's lines.
  bool createIfMissing = false;
};

struct DirectoryEntry {
  std::string name;
  bool isDirectory = false;
  bool isRegularFile = false;
};

struct FileStatus {
  bool exists = false;
  bool isDirectory = false;
  bool isRegularFile = false;
  bool readOnly = false;  // this process may not write it
  // The path itself is a symbolic link (exists says whether it leads to
  // anything).
  bool isSymlink = false;
};

enum class SeekFrom { kStart, kCurrent, kEnd };

// Handles are small non-negative integers above 4: 0 to 4 are the standard
// handles of the door's conventions and are never returned here. A handle
// that this FileSystem did not hand out (or has closed) fails with
// kInvalidHandle in every call.
inline constexpr int kFirstFileHandle = 5;

// Every call that takes a FileError* fills it on failure and leaves it alone
// on success; it may be null.
class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Opens an existing regular file; never creates one. Returns a handle, or
  // -1: kFileNotFound, kPathNotFound (a directory of the path is missing),
  // kAccessDenied (no permission, or not a regular file), kSharingViolation
  // (another open's sharing mode refuses this one, or this one's sharing
  // mode refuses an open already there), kParameterOutOfRange (access above
  // 2 or sharing above 4), ...
  virtual int open(const std::string& path, OpenMode mode, FileError* error) = 0;
  // Creates a file, or empties an existing one, open for reading and writing
  // with sharing deny write. An existing file is emptied only once the
  // sharing check has passed. Returns a handle, or -1 (kAccessDenied for a
  // directory, a read-only file or a directory that refuses a new file).
  virtual int create(const std::string& path, FileError* error) = 0;
  // Creates a file where nothing is yet, open for reading and writing with
  // sharing deny write, in one step that never follows a symlink and never
  // writes through anything already there: kFileExists when anything has
  // the name (a file, a directory, a symlink, a dangling one too),
  // kAccessDenied where the directory refuses a new file. Of two processes
  // making the same name at once, only one succeeds.
  virtual int createExclusively(const std::string& path, FileError* error) = 0;
  // As open, but a symlink at path itself is refused with kAccessDenied,
  // never followed (nor made when mode.createIfMissing); symlinks among the
  // directories before it are followed.
  virtual int openRefusingLinks(const std::string& path, OpenMode mode, FileError* error) = 0;
  // Reads up to n bytes at the current position. Returns the count (0 at the
  // end of the file), or -1 (kAccessDenied on a handle opened write-only).
  virtual int64_t read(int handle, uint8_t* buffer, size_t n, FileError* error) = 0;
  // Writes n bytes at the current position. Returns the count written, or -1
  // (kAccessDenied on a handle opened read-only). A count below n means the
  // disk took no more: error then says why (kShortWrite when it is full).
  virtual int64_t write(int handle, const uint8_t* data, size_t n, FileError* error) = 0;
  // Writes n bytes at the end of the file as one indivisible append, so that
  // lines appended by two processes at once never interleave. Returns the
  // count written, or -1.
  virtual int64_t append(int handle, const uint8_t* data, size_t n, FileError* error) = 0;
  // Moves the position. Returns the new position from the start, or -1.
  virtual int64_t seek(int handle, int64_t offset, SeekFrom from, FileError* error) = 0;
  // Makes what was written durable (before a rename puts it in place).
  virtual bool sync(int handle, FileError* error) = 0;
  // Releases the handle and its sharing; the handle is gone even when a
  // failure (a late write error) is reported.
  virtual bool close(int handle, FileError* error) = 0;
  // Removes a file (kAccessDenied for a directory).
  virtual bool remove(const std::string& path, FileError* error) = 0;
  // Puts from in the place of to, replacing it in one step, and makes the
  // change durable where the host can. kNotSameDevice across file systems.
  virtual bool rename(const std::string& from, const std::string& to, FileError* error) = 0;
  // What is at path (symlinks followed); exists is false when nothing is or
  // it cannot be looked at. Never fails otherwise.
  virtual FileStatus status(const std::string& path) = 0;
  // The file an existing path names once every symlink on the way is
  // followed (an absolute path); the path as given when it names nothing.
  virtual std::string resolvedPath(const std::string& path) = 0;
  // Gives the file open as handle the permission bits of the file at like,
  // and its owner and group where this process may. Best effort, never
  // reported: a file that keeps the process's defaults is still written.
  virtual void keepAccessOf(const std::string& like, int handle) = 0;
  // Waits until this process is first in line for the file at path (made,
  // empty, when missing): it then holds the file's turn, a lock apart from
  // the sharing of open(), which one open of the file holds at a time while
  // the others wait for it in the host's order. A writers' lock waits here,
  // blocked and without polling, so that the turn passes the moment its
  // holder lets it go. The wait is at most timeoutMicros of the host's
  // monotonic clock (whatever clock the caller keeps), unless a signal ends it
  // early: kSharingViolation. Returns a handle that holds the turn until
  // close(), or -1: kInvalidFunction where the host keeps no turns (the
  // default), or the open's failure.
  virtual int waitForTurn(const std::string& path, int64_t timeoutMicros, FileError* error) {
    (void)path;
    (void)timeoutMicros;
    if (error) *error = FileError{FileCondition::kInvalidFunction};
    return -1;
  }
  // The entries of a directory, "." and ".." left out, in the host's order;
  // symlinks are described by what they point at. kPathNotFound when the
  // directory is missing.
  virtual std::vector<DirectoryEntry> list(const std::string& directory, FileError* error) = 0;
  // Makes a directory (its parent must be there). kFileExists when something
  // is already at the path.
  virtual bool makeDirectory(const std::string& path, FileError* error) = 0;
  // Gives the existing file a second name, path, in one step that fails with
  // kFileExists when something is already there: a file made whole under
  // one name appears under the other with all its bytes or not at all.
  // kInvalidFunction where the file system keeps no such names.
  virtual bool linkNew(const std::string& existing, const std::string& path, FileError* error) = 0;
};

}  // namespace talvenik::platform
