// The door's DOS-style file layer. Every operation leaves a code in
// lastFileError() (0 on success; the classic numbering: 53 file not found,
// 62 input past end, ...) and a harmless result on failure: handle -1, empty
// text, size -1, count 0, a buffer partly filled. Nothing here throws, blocks
// on a prompt or ends the program.
//
// Names are host paths whose last part (the file's own name) has 1 to 64
// characters (fileExists: 79) and whose whole length is at most 4095; others
// fail with 64 before the host is asked, as do names holding a NUL byte. When the
// exact name is missing, a name that differs only in letter case is used
// instead (in the directories of the path too), as a DOS installation copied
// to Linux expects; of several such, the first in byte order of those of the
// right kind (a directory inside the path, a regular file at its end), else
// the first of all.
//
// fileExists, countFiles and listFiles take DOS wildcards (* and ?) in the
// last part of the name, matched as DOS matches 8.3 names: the name and the
// extension (after the last dot; empty without one) are matched separately,
// '*' takes the rest of its part, '?' one character or nothing at the end of
// its part, letters without regard to case. So "FIG*.PUZ" finds fig1.puz but
// not FIG1.PUZ.BAK, and "*" only names without an extension ("*.*" finds
// all). Only regular files match.
//
// Sharing modes bind other door processes and other opens of this one; they
// are kept with advisory locks, never waited for: a clash fails at once
// with 86.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"

namespace talvenik::toolbox {

using FileErrorCode = int16_t;

// The codes the door and its tools act on, by name.
inline constexpr FileErrorCode kBadFileNumber = 52;
inline constexpr FileErrorCode kFileNotFound = 53;
inline constexpr FileErrorCode kFileAlreadyExists = 58;
inline constexpr FileErrorCode kDiskFull = 61;
inline constexpr FileErrorCode kInputPastEnd = 62;
inline constexpr FileErrorCode kBadFileName = 64;
inline constexpr FileErrorCode kDirectoryFull = 67;  // also: a directory that refuses a new file
inline constexpr FileErrorCode kWriteProtected = 70;
inline constexpr FileErrorCode kAccessDenied = 75;
inline constexpr FileErrorCode kPathNotFound = 76;
inline constexpr FileErrorCode kInvalidParameter = 82;
inline constexpr FileErrorCode kBufferTooSmall = 83;
inline constexpr FileErrorCode kSharingConflict = 86;
inline constexpr FileErrorCode kReadOnlyConflict = 87;
inline constexpr FileErrorCode kUndefinedError = 127;

// The access and sharing values that openFile takes: kReadAccess,
// kWriteAccess, kReadWriteAccess; kCompatibilityMode, kDenyReadWrite,
// kDenyWrite, kDenyRead, kDenyNone.
using enum platform::FileAccess;
using enum platform::FileSharing;

// The English text of a code: 53 "File not found", ...; every code without a
// text (0, 127, negative, 128 and above) gives "Undefined error".
std::string errorText(int code);

// The code for a failure condition of the platform (the condition table:
// 2 -> 53, 3 -> 76, 5 -> 75, ...; conditions above 33 count as 33, 127), or
// for a device failure (the device-error table: write-protected 70, read
// fault 57, ...; device numbers above 12 give 127).
FileErrorCode codeForError(const platform::FileError& error);

class FileLayer {
 public:
  explicit FileLayer(platform::FileSystem& files) : files_(files) {}

  // Opens an existing file. access: 0 read, 1 write, 2 both; sharing: 0
  // compatibility, 1 deny read and write, 2 deny write, 3 deny read, 4 deny
  // none. Returns the handle (5 or above), or -1: 82 for a bad access or
  // sharing value, 64 for a bad name, 53 file not found, 76 path not found,
  // 75 access denied (a directory too), 86 a sharing clash.
  int openFile(const std::string& name, int access, int sharing);

  // As openFile, but a missing file is first made, empty, in the same step;
  // an existing one keeps its content. For the error log, which two nodes
  // may open at once.
  int openOrCreateFile(const std::string& name, int access, int sharing);

  // As openOrCreateFile, for a file the door keeps for itself (the writers'
  // lock): a symlink at the name is refused with 75, never followed nor
  // made through, so that no file outside the installation is made or
  // opened in its place.
  int openOrCreateOwnFile(const std::string& name, int access, int sharing);

  // Waits at most timeoutMicros of the host's time to be first in line for
  // name (made when missing), as writers that take a lock in turn do
  // (platform::FileSystem::waitForTurn). Returns a handle for closeFile that
  // holds the turn, or -1: 86 when the time ran out, 127 where the host keeps
  // no turns, or the open's code.
  int waitForTurn(const std::string& name, int64_t timeoutMicros);

  // One line of at most maxLength bytes. A line ends at CR (the byte after
  // the CR is consumed too, whatever it is) or at a bare LF. A trailing byte
  // 26 is dropped. 62 at the end of the file; 83 when maxLength bytes came
  // without a line end (the bytes are still returned and the next call goes
  // on after them); 83 for maxLength 0 or less. At most 32767 bytes are
  // read, whatever maxLength says.
  std::string readLine(int handle, int maxLength);

  // Fills buffer with exactly buffer.size() bytes; fewer arriving leaves the
  // rest as it was and sets 62. An empty buffer sets 83.
  void readBlock(int handle, std::string& buffer);

  // Writes all of data at the current position; 61 when the disk takes fewer.
  // Empty data sets 83.
  void writeBlock(int handle, std::string_view data);

  // Writes all of data at the end of the file in one indivisible step, so
  // that two processes appending at once never interleave within a block.
  // Empty data sets 83; 61 when the disk takes fewer.
  void appendBlock(int handle, std::string_view data);

  // Handles 0 to 4 are never closed (52); nor is a handle this layer's file
  // system did not open (52).
  void closeFile(int handle);

  // The file's size; the position is left where it was. -1 on failure. A
  // size past 2 GiB reads as INT32_MAX.
  int32_t fileSize(int handle);

  // Moves to a byte offset from the start (0 is the first byte). Handle 0: 52.
  void seekFile(int handle, int32_t position);

  // Creates the file, or empties an existing one, and closes it. A read-only
  // file fails with 87, a directory that refuses a new file with 75, a file
  // another door holds for writing or with deny write with 86 (and is left
  // as it was).
  void createFile(const std::string& name);

  // As createFile, but the file stays open (reading and writing, deny
  // write) and its handle is returned, or -1: made and opened in one step,
  // so no other process comes between.
  int createAndOpenFile(const std::string& name);

  // Makes the door's scratch file name anew (the exchange file of a node)
  // and returns its handle (reading and writing, deny write), or -1. What
  // stands at the name is removed first, never followed or written
  // through: the last session's file, or a symlink or other non-file, which
  // is noted (takeRemovedForeignEntries). Then the file is created
  // exclusively: 58 when something took the name meanwhile, 75 for a
  // directory at the name, which stays.
  int createScratchFile(const std::string& name);

  void deleteFile(const std::string& name);

  // Writes a whole file (data may be empty) through a temporary file beside
  // it ("name.~0", or the next of ".~1" ... ".~7" where another writer's
  // temporary file, a symlink or any other entry has the name; a killed
  // writer's is removed first), made exclusively so that nothing already
  // there is followed or written through, synced and renamed into place, so
  // that a crash or a failing
  // disk never leaves it half written: after any failure the file holds its
  // old content, and the temporary file is removed where the disk allows;
  // 58 when all eight names are taken. A read-only target
  // fails with 87 and stays as it was. A name that is a symlink keeps being
  // one: the file it points at is replaced (its temporary file beside it),
  // and a replaced file keeps its permissions and, where the process may,
  // its owner and group.
  void replaceFile(const std::string& name, std::string_view data);

  // Removes the temporary files that a replaceFile of name left behind when
  // its process was killed part-way ("name.~0" to ".~7", beside the file a
  // symlink points at); one that another process still writes (holds open)
  // is left alone. A symlink or other non-file at one of those names is
  // removed too (never followed) and noted (takeRemovedForeignEntries). For
  // a writer that holds the lock every writer of the file takes, so that no
  // other writer starts meanwhile. Failures are passed over (lastFileError()
  // stays 0), but for a bad name (64).
  void removeLeftoverTemporaries(const std::string& name);

  // The paths at which createScratchFile and removeLeftoverTemporaries
  // found and removed a symlink, a directory entry of another kind or
  // anything else the door never makes there, since the last call, which
  // empties the list: for the caller's log.
  std::vector<std::string> takeRemovedForeignEntries();

  // True when at least one regular file matches (directories never do).
  // Leaves lastFileError() alone. An empty name, or one longer than 79
  // characters, is false.
  bool fileExists(const std::string& name);

  // How many regular files match; 0 with no error when none does; 0 with 76
  // when the directory is missing, 64 for a bad name.
  int countFiles(const std::string& pattern);

  // The names of the matching files (name only, no directory), each padded
  // with blanks to 12 characters (a longer host name is kept whole), at most
  // capacity of them, in a stable order (by name). Errors as countFiles.
  std::vector<std::string> listFiles(const std::string& pattern, int capacity);

  FileErrorCode lastFileError() const { return lastError_; }
  bool fileFailed() const { return lastError_ != 0; }

 private:
  int open(const std::string& name, platform::OpenMode mode);
  void fail(const platform::FileError& error);
  void fail(platform::FileCondition condition);
  void failCreate(const std::string& path, const platform::FileError& error);
  // directory: the path names a directory of a longer path, so a directory
  // is the case variant it wants (otherwise a regular file).
  std::string resolve(const std::string& path, bool directory = false);
  std::vector<std::string> matchingFiles(const std::string& pattern, platform::FileError* error);
  using PutCall = int64_t (platform::FileSystem::*)(int, const uint8_t*, size_t,
                                                    platform::FileError*);
  // Writes all of data with the file system's write or append.
  void putBlock(int handle, std::string_view data, PutCall put);

  // Removes what stands at path when it is a symlink or no regular file,
  // noting it; true when path is free of such a thing.
  bool removeForeignEntry(const std::string& path);
  // Removes a regular file at path that no writer holds (a killed writer's
  // temporary file), holding it while its name goes, so that no other
  // writer's file is ever removed in its place. False when it is held (why:
  // kSharingViolation), is no regular file or does not go.
  bool removeUnheldFile(const std::string& path, platform::FileError* why = nullptr);

  platform::FileSystem& files_;
  FileErrorCode lastError_ = 0;
  std::vector<std::string> removedForeign_;
};

}  // namespace talvenik::toolbox
