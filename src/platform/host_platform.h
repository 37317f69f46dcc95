// The real Linux machine.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/file_system_posix.h"
#include "platform/platform.h"

namespace talvenik::platform {

// What the host console is told at start.
struct HostConsoleOptions {
  // Path of the file that mirrors the 4000 bytes of video memory, or empty.
  std::string screenFile;
  // False when the door's terminal may be the caller's line: then the
  // console never draws on it and never reads keys from it.
  bool terminalAllowed = true;
};

// The host's pieces, each in a file of its own.
std::unique_ptr<Console> newHostConsole(const HostConsoleOptions& options);
std::unique_ptr<Line> openHostLine(const std::string& lineName, LineOpenError* error);

class HostPlatform : public Platform {
 public:
  // argv0 is the program's argv[0], from which programPath() is made.
  explicit HostPlatform(std::string argv0);
  ~HostPlatform() override;

  LocalTime localTime() override;
  Micros now() override;
  void wait(Micros deadline) override;
  void waitWritable(Line& line, Micros deadline) override;
  void sleepFor(Micros duration) override;
  FileSystem& files() override { return *files_; }
  Console& console() override;
  std::unique_ptr<Line> openLine(const std::string& lineName, LineOpenError* error) override;
  std::optional<std::string> environment(const std::string& name) override;
  std::string programPath() override { return programPath_; }
  uint32_t entropy() override;
  HandleKind inheritedHandle(int fd) override;

 private:
  class TrackedLine;
  void forget(TrackedLine* line);
  void pollUntil(Micros deadline, Line* writable);

  std::string programPath_;
  std::unique_ptr<FileSystem> files_;
  std::unique_ptr<Console> console_;  // made on first use
  std::vector<TrackedLine*> lines_;
};

}  // namespace talvenik::platform
