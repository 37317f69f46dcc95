#include "toolbox/file_layer.h"

#include <algorithm>
#include <climits>

#include "toolbox/text.h"

namespace talvenik::toolbox {

namespace {

using platform::DirectoryEntry;
using platform::FileCondition;
using platform::FileError;
using platform::FileStatus;
using platform::FileSystem;
using platform::SeekFrom;

constexpr size_t kMaxName = 64;
constexpr size_t kMaxSearchName = 79;
constexpr int kMaxLine = 32767;  // the longest text the door has
constexpr size_t kListedNameWidth = 12;
// replaceFile's temporary files: ".~0" and, while other writers hold it,
// up to ".~7".
constexpr int kTemporaryNames = 8;

std::string temporaryName(const std::string& target, int i) {
  return target + ".~" + std::to_string(i);
}

struct Message {
  int code;
  const char* text;
};

constexpr Message kMessages[] = {
    {7, "Out of memory"},
    {14, "Out of string space"},
    {25, "Device fault"},
    {27, "Out of paper"},
    {52, "Bad file number"},
    {53, "File not found"},
    {57, "Device I/O error"},
    {58, "File already exists"},
    {61, "Disk is full"},
    {62, "Input past end"},
    {64, "Bad filename"},
    {67, "Directory is full"},
    {68, "Device unavailable"},
    {70, "Write protect violation"},
    {71, "Drive not ready"},
    {72, "Disk media error"},
    {73, "Network not installed"},
    {74, "Rename across disks"},
    {75, "Access denied"},
    {76, "Path not found"},
    {77, "Invalid drive spec"},
    {78, "Too many handles"},
    {79, "Bad FAT image"},
    {80, "Invalid time data"},
    {81, "Invalid date data"},
    {82, "Invalid parameter"},
    {83, "Buffer too small"},
    {84, "Current directory renamed"},
    {85, "Locking conflict"},
    {86, "Sharing conflict"},
    {87, "Read-only conflict"},
    {100, "Insufficient number of elements"},
    // Not a code of the file layer itself: what a screen image loader reports
    // for a file that is not an image, so that its log line says so.
    {54, "Bad file mode"},
};

// Codes of conditions 0 to 33, in order.
constexpr FileErrorCode kConditionCodes[34] = {
    0,  127, 53, 76, 78, 75, 52, 127, 127, 127, 127, 127, 127, 127, 127, 77, 75,
    74, 53,  64, 58, 61, 67, 62, 80,  81,  82,  83,  84,  73,  85,  86,  87, 127,
};

// Codes of device errors 0 to 12, in order.
constexpr FileErrorCode kDeviceCodes[13] = {70, 68, 71, 57, 57, 57, 57, 72, 57, 27, 25, 57, 57};

// The DOS limit holds for the file's own name; the directories in front of
// it are the installation's place on this host and may be as deep as the
// host allows.
constexpr size_t kMaxPath = 4095;

bool validName(const std::string& name, size_t limit) {
  if (name.empty() || name.size() > kMaxPath || name.find('\0') != std::string::npos) return false;
  const size_t slash = name.find_last_of('/');
  const size_t ownLength = slash == std::string::npos ? name.size() : name.size() - slash - 1;
  return ownLength <= limit;
}

bool hasWildcards(std::string_view name) { return name.find_first_of("*?") != name.npos; }

// A path cut before its last component: "dir/" and "NAME", or "" and "NAME".
struct SplitPath {
  std::string directory;  // with its trailing slash, or empty for the current one
  std::string last;
};

SplitPath splitPath(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return {"", path};
  return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

std::string listable(const std::string& directory) { return directory.empty() ? "." : directory; }

// One part of an 8.3 name against its part of a pattern: '*' takes the rest
// of the part, '?' one character or the blank padding after the part's end.
bool partMatches(std::string_view pattern, std::string_view part) {
  const size_t n = std::max(pattern.size(), part.size());
  for (size_t i = 0; i < n; ++i) {
    if (i >= pattern.size()) return false;  // the name goes on past the pattern
    const char p = pattern[i];
    if (p == '*') return true;
    if (p == '?') continue;
    if (i >= part.size() || upperCase(p) != upperCase(part[i])) return false;
  }
  return true;
}

// The part before the last dot and the part after it (empty without a dot).
std::pair<std::string_view, std::string_view> nameAndExtension(std::string_view name) {
  const size_t dot = name.rfind('.');
  if (dot == name.npos) return {name, {}};
  return {name.substr(0, dot), name.substr(dot + 1)};
}

bool dosMatches(std::string_view pattern, std::string_view name) {
  if (!hasWildcards(pattern)) return sameIgnoringCase(pattern, name);
  const auto [patternName, patternExtension] = nameAndExtension(pattern);
  const auto [fileName, fileExtension] = nameAndExtension(name);
  return partMatches(patternName, fileName) && partMatches(patternExtension, fileExtension);
}

}  // namespace

std::string errorText(int code) {
  if (code < 0 || code > 127) code = 127;
  for (const Message& m : kMessages) {
    if (m.code == code) return m.text;
  }
  return "Undefined error";
}

FileErrorCode codeForError(const FileError& error) {
  const int condition = static_cast<int>(error.condition);
  if (error.condition == FileCondition::kDevice) {
    const int device = static_cast<int>(error.device);
    return device >= 0 && device <= 12 ? kDeviceCodes[device] : 127;
  }
  if (condition < 0) return 127;
  return kConditionCodes[std::min(condition, 33)];
}

void FileLayer::fail(const FileError& error) {
  lastError_ = error.failed() ? codeForError(error) : codeForError({FileCondition::kOther});
}

void FileLayer::fail(FileCondition condition) { fail(FileError{condition}); }

// A name as the host spells it: the exact path when it is there, otherwise
// the entry whose name differs only in letter case, directories included.
// Of several, one of the kind the path needs: a file named like a directory
// of the path cannot lead on, and a directory cannot be opened.
std::string FileLayer::resolve(const std::string& path, bool wantDirectory) {
  if (path.empty() || files_.status(path).exists) return path;
  SplitPath split = splitPath(path);
  if (split.last.empty()) return path;
  std::string directory = split.directory;
  if (directory.size() > 1) {
    std::string parent = directory;
    while (parent.size() > 1 && parent.back() == '/') parent.pop_back();
    if (parent != "/" && !files_.status(parent).exists) directory = resolve(parent, true) + "/";
  }
  const std::string exact = directory + split.last;
  if (directory != split.directory && files_.status(exact).exists) return exact;
  std::string best;
  bool bestFits = false;
  for (const DirectoryEntry& entry : files_.list(listable(directory), nullptr)) {
    if (!sameIgnoringCase(entry.name, split.last)) continue;
    const bool fits = wantDirectory ? entry.isDirectory : entry.isRegularFile;
    if (best.empty() || (fits && !bestFits) || (fits == bestFits && entry.name < best)) {
      best = entry.name;
      bestFits = fits;
    }
  }
  return best.empty() ? exact : directory + best;
}

std::vector<std::string> FileLayer::matchingFiles(const std::string& pattern, FileError* error) {
  SplitPath split = splitPath(pattern);
  std::string directory = split.directory;
  if (directory.size() > 1) {
    std::string parent = directory;
    while (parent.size() > 1 && parent.back() == '/') parent.pop_back();
    directory = resolve(parent, true) + "/";
  }
  std::vector<std::string> names;
  for (const DirectoryEntry& entry : files_.list(listable(directory), error)) {
    if (entry.isRegularFile && dosMatches(split.last, entry.name)) names.push_back(entry.name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

int FileLayer::openFile(const std::string& name, int access, int sharing) {
  return open(name, platform::OpenMode{access, sharing, false});
}

int FileLayer::openOrCreateFile(const std::string& name, int access, int sharing) {
  return open(name, platform::OpenMode{access, sharing, true});
}

int FileLayer::openOrCreateOwnFile(const std::string& name, int access, int sharing) {
  lastError_ = 0;
  if (!validName(name, kMaxName)) {
    fail(FileCondition::kBadName);
    return -1;
  }
  FileError error;
  const int handle =
      files_.openRefusingLinks(resolve(name), platform::OpenMode{access, sharing, true}, &error);
  if (handle < 0) fail(error);
  return handle;
}

int FileLayer::waitForTurn(const std::string& name, int64_t timeoutMicros) {
  lastError_ = 0;
  if (!validName(name, kMaxName)) {
    fail(FileCondition::kBadName);
    return -1;
  }
  FileError error;
  const int handle = files_.waitForTurn(resolve(name), timeoutMicros, &error);
  if (handle < 0) fail(error);
  return handle;
}

int FileLayer::open(const std::string& name, platform::OpenMode mode) {
  const int access = mode.access;
  const int sharing = mode.sharing;
  lastError_ = 0;
  if (static_cast<unsigned>(access) > kReadWriteAccess ||
      static_cast<unsigned>(sharing) > kDenyNone) {
    fail(FileCondition::kParameterOutOfRange);
    return -1;
  }
  if (!validName(name, kMaxName)) {
    fail(FileCondition::kBadName);
    return -1;
  }
  FileError error;
  const int handle = files_.open(resolve(name), mode, &error);
  if (handle < 0) {
    fail(error);
    return -1;
  }
  return handle;
}

std::string FileLayer::readLine(int handle, int maxLength) {
  lastError_ = 0;
  if (maxLength <= 0) {
    fail(FileCondition::kBufferTooSmall);
    return "";
  }
  const int wanted = std::min(maxLength, kMaxLine);
  std::string bytes(static_cast<size_t>(wanted), '\0');
  FileError error;
  const int64_t got =
      files_.read(handle, reinterpret_cast<uint8_t*>(bytes.data()), bytes.size(), &error);
  if (got < 0) {
    fail(error);
    return "";
  }
  if (got == 0) {
    fail(FileCondition::kShortRead);
    return "";
  }
  bytes.resize(static_cast<size_t>(got));

  // A CR ends a line and takes the byte after it along (the LF of a CR LF
  // pair); a bare LF, as Linux files end their lines, ends one by itself.
  const size_t end = bytes.find_first_of("\r\n");
  const bool ended = end != std::string::npos;
  std::string line = ended ? bytes.substr(0, end) : bytes;
  if (!line.empty() && line.back() == 26) line.pop_back();
  if (ended) {
    const int64_t consumed = static_cast<int64_t>(end) + (bytes[end] == '\r' ? 2 : 1);
    if (files_.seek(handle, consumed - got, SeekFrom::kCurrent, &error) < 0) {
      fail(error);
      return line;
    }
  } else if (got == wanted) {
    fail(FileCondition::kBufferTooSmall);
  }
  return line;
}

void FileLayer::readBlock(int handle, std::string& buffer) {
  lastError_ = 0;
  if (buffer.empty()) {
    fail(FileCondition::kBufferTooSmall);
    return;
  }
  size_t done = 0;
  while (done < buffer.size()) {
    FileError error;
    const int64_t got = files_.read(handle, reinterpret_cast<uint8_t*>(buffer.data()) + done,
                                    buffer.size() - done, &error);
    if (got < 0) {
      fail(error);
      return;
    }
    if (got == 0) {
      fail(FileCondition::kShortRead);
      return;
    }
    done += static_cast<size_t>(got);
  }
}

void FileLayer::writeBlock(int handle, std::string_view data) {
  putBlock(handle, data, &FileSystem::write);
}

void FileLayer::appendBlock(int handle, std::string_view data) {
  putBlock(handle, data, &FileSystem::append);
}

void FileLayer::putBlock(int handle, std::string_view data, PutCall put) {
  lastError_ = 0;
  if (data.empty()) {
    fail(FileCondition::kBufferTooSmall);
    return;
  }
  FileError error;
  const int64_t written =
      (files_.*put)(handle, reinterpret_cast<const uint8_t*>(data.data()), data.size(), &error);
  if (written < 0) {
    fail(error);
  } else if (static_cast<size_t>(written) < data.size()) {
    fail(error.failed() ? error : FileError{FileCondition::kShortWrite});
  }
}

void FileLayer::closeFile(int handle) {
  lastError_ = 0;
  if (handle <= 4) {
    fail(FileCondition::kInvalidHandle);
    return;
  }
  FileError error;
  if (!files_.close(handle, &error)) fail(error);
}

int32_t FileLayer::fileSize(int handle) {
  lastError_ = 0;
  FileError error;
  const int64_t position = files_.seek(handle, 0, SeekFrom::kCurrent, &error);
  if (position < 0) {
    fail(error);
    return -1;
  }
  const int64_t size = files_.seek(handle, 0, SeekFrom::kEnd, &error);
  if (size < 0 || files_.seek(handle, position, SeekFrom::kStart, &error) < 0) {
    fail(error);
    return -1;
  }
  // The door's files are small; a size past 2 GiB is reported as the most
  // a 32-bit size holds rather than as a negative size.
  return static_cast<int32_t>(std::min<int64_t>(size, INT32_MAX));
}

void FileLayer::seekFile(int handle, int32_t position) {
  lastError_ = 0;
  if (handle == 0) {
    fail(FileCondition::kInvalidHandle);
    return;
  }
  FileError error;
  if (files_.seek(handle, position, SeekFrom::kStart, &error) < 0) fail(error);
}

// Access denied at a create of an existing read-only file is that file's
// fault. A new name the host refuses is refused by the directory's
// permissions, never because the directory is full (a host directory has
// no fixed size): it stays access denied, as the sysop's check reports it.
void FileLayer::failCreate(const std::string& path, const FileError& error) {
  if (error.condition != FileCondition::kAccessDenied) return fail(error);
  const FileStatus status = files_.status(path);
  if (status.exists && status.isRegularFile && status.readOnly) {
    return fail(FileCondition::kReadOnly);
  }
  fail(error);
}

void FileLayer::createFile(const std::string& name) {
  const int handle = createAndOpenFile(name);
  if (handle < 0) return;
  FileError error;
  if (!files_.close(handle, &error)) fail(error);
}

int FileLayer::createAndOpenFile(const std::string& name) {
  lastError_ = 0;
  if (!validName(name, kMaxName)) {
    fail(FileCondition::kBadName);
    return -1;
  }
  const std::string path = resolve(name);
  FileError error;
  const int handle = files_.create(path, &error);
  if (handle >= 0) return handle;
  failCreate(path, error);
  return -1;
}

bool FileLayer::removeForeignEntry(const std::string& path) {
  const FileStatus status = files_.status(path);
  if (!status.isSymlink && (!status.exists || status.isRegularFile)) return true;
  // Removing a symlink removes the link, never what it points at.
  if (!files_.remove(path, nullptr)) return false;
  removedForeign_.push_back(path);
  return true;
}

bool FileLayer::removeUnheldFile(const std::string& path, FileError* why) {
  // A writer at work holds its temporary file with deny write; this open
  // denies all others while the name goes.
  const int handle = files_.openRefusingLinks(
      path, platform::OpenMode{kReadWriteAccess, kDenyReadWrite, false}, why);
  if (handle < 0) return false;
  const bool removed = files_.remove(path, nullptr);
  files_.close(handle, nullptr);
  return removed;
}

std::vector<std::string> FileLayer::takeRemovedForeignEntries() {
  std::vector<std::string> removed;
  removed.swap(removedForeign_);
  return removed;
}

int FileLayer::createScratchFile(const std::string& name) {
  lastError_ = 0;
  if (!validName(name, kMaxName)) {
    fail(FileCondition::kBadName);
    return -1;
  }
  FileError error;
  if (!removeForeignEntry(name)) {
    fail(FileCondition::kAccessDenied);  // a directory, or an entry that will not go
    return -1;
  }
  if (files_.status(name).exists && !files_.remove(name, &error)) {
    fail(error);
    return -1;
  }
  const int handle = files_.createExclusively(name, &error);
  if (handle < 0) failCreate(name, error);
  return handle;
}

void FileLayer::deleteFile(const std::string& name) {
  lastError_ = 0;
  if (!validName(name, kMaxName)) return fail(FileCondition::kBadName);
  FileError error;
  if (!files_.remove(resolve(name), &error)) fail(error);
}

void FileLayer::replaceFile(const std::string& name, std::string_view data) {
  lastError_ = 0;
  if (!validName(name, kMaxName)) return fail(FileCondition::kBadName);
  // Through a symlink the file it points at is replaced, beside itself, and
  // the link stays.
  const std::string target = files_.resolvedPath(resolve(name));
  const FileStatus status = files_.status(target);
  if (status.exists && !status.isRegularFile) return fail(FileCondition::kAccessDenied);
  // A rename would replace a read-only file as readily as any other.
  if (status.exists && status.readOnly) return fail(FileCondition::kReadOnly);

  // The temporary file stays open until it has been renamed into place, so
  // that another door replacing the same file at once meets its sharing
  // lock and takes the next name instead of emptying this one.
  FileError error;
  std::string temporary;
  int handle = -1;
  for (int i = 0; i < kTemporaryNames && handle < 0; ++i) {
    temporary = temporaryName(target, i);
    error = {};
    handle = files_.createExclusively(temporary, &error);
    // A taken name is never written through: what holds it may be another
    // door's file in the writing, or a link out of the directory. A killed
    // writer's file is removed and the name made anew.
    if (handle < 0 && error.condition == FileCondition::kFileExists &&
        removeUnheldFile(temporary)) {
      error = {};
      handle = files_.createExclusively(temporary, &error);
    }
    if (handle < 0 && error.condition != FileCondition::kFileExists) break;
  }
  if (handle < 0) return failCreate(temporary, error);
  if (status.exists) files_.keepAccessOf(target, handle);

  auto abandon = [&](const FileError& why) {
    files_.close(handle, nullptr);
    files_.remove(temporary, nullptr);
    fail(why);
  };
  if (!data.empty()) {
    const int64_t put =
        files_.write(handle, reinterpret_cast<const uint8_t*>(data.data()), data.size(), &error);
    if (put < 0 || static_cast<size_t>(put) < data.size()) {
      return abandon(error.failed() ? error : FileError{FileCondition::kShortWrite});
    }
  }
  if (!files_.sync(handle, &error)) return abandon(error);
  if (!files_.rename(temporary, target, &error)) return abandon(error);
  if (!files_.close(handle, &error)) fail(error);
}

void FileLayer::removeLeftoverTemporaries(const std::string& name) {
  lastError_ = 0;
  if (!validName(name, kMaxName)) return fail(FileCondition::kBadName);
  const std::string target = files_.resolvedPath(resolve(name));
  for (int i = 0; i < kTemporaryNames; ++i) {
    const std::string temporary = temporaryName(target, i);
    // No writer makes a link or a directory here.
    removeForeignEntry(temporary);
    if (!files_.status(temporary).isRegularFile) continue;
    FileError why;
    if (removeUnheldFile(temporary, &why) || why.condition == FileCondition::kSharingViolation)
      continue;
    // One this process may not open goes all the same.
    files_.remove(temporary, nullptr);
  }
}

bool FileLayer::fileExists(const std::string& name) {
  // A longer name cannot be a file the door looks for: not found, rather
  // than cut short to a name that might be another file.
  if (!validName(name, kMaxSearchName)) return false;
  const SplitPath split = splitPath(name);
  if (!hasWildcards(split.last) && files_.status(name).isRegularFile) return true;
  return !matchingFiles(name, nullptr).empty();
}

int FileLayer::countFiles(const std::string& pattern) {
  lastError_ = 0;
  if (!validName(pattern, kMaxName)) {
    fail(FileCondition::kBadName);
    return 0;
  }
  FileError error;
  const std::vector<std::string> names = matchingFiles(pattern, &error);
  if (error.failed()) {
    fail(error);
    return 0;
  }
  return static_cast<int>(std::min<size_t>(names.size(), INT_MAX));
}

std::vector<std::string> FileLayer::listFiles(const std::string& pattern, int capacity) {
  lastError_ = 0;
  if (!validName(pattern, kMaxName)) {
    fail(FileCondition::kBadName);
    return {};
  }
  FileError error;
  std::vector<std::string> names = matchingFiles(pattern, &error);
  if (error.failed()) {
    fail(error);
    return {};
  }
  if (capacity < 0) capacity = 0;
  if (names.size() > static_cast<size_t>(capacity)) names.resize(static_cast<size_t>(capacity));
  for (std::string& name : names) {
    if (name.size() < kListedNameWidth) name.resize(kListedNameWidth, ' ');
  }
  return names;
}

}  // namespace talvenik::toolbox
