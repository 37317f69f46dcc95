// The door's DOS-style file layer. Every operation leaves a code in
// lastFileError() (0 on success; the classic numbering: 53 file not found,
// 62 input past end, ...) and a harmless result on failure: handle -1, empty
// text, size -1, count 0, a buffer partly filled. Nothing here throws, blocks
// on a prompt or ends the program.
//
// Names are host paths. When the exact name is missing, a name that differs
// only in letter case is used instead, as a DOS installation copied to Linux
// expects. fileExists, countFiles and listFiles take DOS wildcards (* and ?)
// in the last part of the name, matched as DOS matches them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"

namespace talvenik::toolbox {

using FileErrorCode = int16_t;

// The English text of a code: 53 "File not found", ...; every code without a
// text (0, 127, negative, 128 and above) gives "Undefined error".
std::string errorText(int code);

// The code for a failure condition of the platform (the condition table), or
// for a device failure (the device-error table).
FileErrorCode codeForError(const platform::FileError& error);

class FileLayer {
 public:
  explicit FileLayer(platform::FileSystem& files) : files_(files) {}

  // Opens an existing file. access: 0 read, 1 write, 2 both; sharing: 0
  // compatibility, 1 deny read and write, 2 deny write, 3 deny read, 4 deny
  // none. Returns the handle, or -1 (82 for a bad access or sharing value, 64
  // for an empty name or one over 64 characters).
  int openFile(const std::string& name, int access, int sharing);

  // One line of at most maxLength bytes. A line ends at CR (the byte after
  // the CR is consumed too, whatever it is) or at a bare LF. A trailing byte
  // 26 is dropped. 62 at the end of the file; 83 when maxLength bytes came
  // without a line end (the bytes are still returned and the next call goes
  // on after them); 83 for maxLength 0.
  std::string readLine(int handle, int maxLength);

  // Fills buffer with exactly buffer.size() bytes; fewer arriving leaves the
  // rest as it was and sets 62. An empty buffer sets 83.
  void readBlock(int handle, std::string& buffer);

  // Writes all of data at the current position; 61 when the disk takes fewer.
  // Empty data sets 83.
  void writeBlock(int handle, std::string_view data);

  // Writes all of data at the end of the file in one indivisible step, so
  // that two processes appending at once never interleave within a block.
  void appendBlock(int handle, std::string_view data);

  // Handles 0 to 4 are never closed (52).
  void closeFile(int handle);

  // The file's size; the position is left where it was. -1 on failure.
  int32_t fileSize(int handle);

  // Moves to a byte offset from the start (0 is the first byte). Handle 0: 52.
  void seekFile(int handle, int32_t position);

  // Creates the file, or empties an existing one, and closes it. A read-only
  // file fails with 87.
  void createFile(const std::string& name);

  void deleteFile(const std::string& name);

  // Writes a whole file through a temporary file beside it, renamed into
  // place, so that a crash never leaves it half written.
  void replaceFile(const std::string& name, std::string_view data);

  // True when at least one regular file matches (directories never do).
  // Leaves lastFileError() alone.
  bool fileExists(const std::string& name);

  // How many regular files match; 0 with no error when none does.
  int countFiles(const std::string& pattern);

  // The names of the matching files (name only, no directory), each padded
  // with blanks to 12 characters, at most capacity of them, in a stable
  // order (by name).
  std::vector<std::string> listFiles(const std::string& pattern, int capacity);

  FileErrorCode lastFileError() const { return lastError_; }
  bool fileFailed() const { return lastError_ != 0; }

 private:
  platform::FileSystem& files_;
  FileErrorCode lastError_ = 0;
};

}  // namespace talvenik::toolbox
