// Placeholder until the POSIX file system lands: every call fails.
#include "platform/file_system_posix.h"

namespace talvenik::platform {

namespace {

class PosixFileSystem : public FileSystem {
 public:
  int open(const std::string&, OpenMode, FileError* e) override { return fail(e), -1; }
  int create(const std::string&, FileError* e) override { return fail(e), -1; }
  int64_t read(int, uint8_t*, size_t, FileError* e) override { return fail(e), -1; }
  int64_t write(int, const uint8_t*, size_t, FileError* e) override { return fail(e), -1; }
  int64_t append(int, const uint8_t*, size_t, FileError* e) override { return fail(e), -1; }
  int64_t seek(int, int64_t, SeekFrom, FileError* e) override { return fail(e), -1; }
  bool sync(int, FileError* e) override { return fail(e), false; }
  bool close(int, FileError* e) override { return fail(e), false; }
  bool remove(const std::string&, FileError* e) override { return fail(e), false; }
  bool rename(const std::string&, const std::string&, FileError* e) override {
    return fail(e), false;
  }
  FileStatus status(const std::string&) override { return {}; }
  std::vector<DirectoryEntry> list(const std::string&, FileError* e) override {
    return fail(e), std::vector<DirectoryEntry>{};
  }

 private:
  static void fail(FileError* e) {
    if (e) e->condition = FileCondition::kInvalidFunction;
  }
};

}  // namespace

std::unique_ptr<FileSystem> newPosixFileSystem() { return std::make_unique<PosixFileSystem>(); }

}  // namespace talvenik::platform
