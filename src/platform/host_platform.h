// The real Linux machine.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_system_posix.h"
#include "platform/platform.h"

namespace talvenik::platform {

// What the host console is told at start.
struct HostConsoleOptions {
  // Path of the file that mirrors the 4000 bytes of video memory, or empty.
  std::string screenFile;
  // Take the door's terminal at once. Otherwise the console stays headless
  // until takeTerminal().
  bool terminalAllowed = true;
  // A terminal device (such as /dev/tty) to draw on and read keys from
  // instead of standard input and output, or empty.
  std::string terminalDevice;
};

// The sysop's console on the host: the video memory, shown on the door's
// terminal (standard input and output) while the console has it.
class HostConsole : public Console {
 public:
  // Takes the terminal: draws what the video memory holds there and reads
  // keys from it from now on. False, and headless as before, when standard
  // input or output is no terminal, the terminal cannot address the cursor,
  // or it was lost before.
  virtual bool takeTerminal() = 0;
  // The terminal hung up, failed or was closed: no more drawing or reading
  // there, for good (terminalLost() is then true).
  virtual void loseTerminal() = 0;
};

// The host's pieces, each in a file of its own.
std::unique_ptr<HostConsole> newHostConsole(const HostConsoleOptions& options);
std::unique_ptr<Line> openHostLine(const std::string& lineName, LineOpenError* error);

// True when the line lineName names (as openLine takes it) would be the
// door's own terminal: the same device or file as standard input, standard
// output or the controlling terminal ("stdio" always is, "/dev/tty" is the
// controlling terminal). A TCP line never is.
bool lineIsOwnTerminal(const std::string& lineName);

// The program file's path as it was started, made absolute without
// resolving symlinks, so that a link to the binary keeps the link's
// directory. argv0 with a slash is that path. A bare name was found by the
// starter: executed, the path the kernel was given (by a shell or a board
// that searched its own PATH, or a board that named the file in full), is
// that path. Without it the bare name is looked up on PATH, a hit counting
// only when it is the program that runs; otherwise the running program's
// own path is taken.
std::string programPathOf(const std::string& argv0, const std::string& executed);

class HostPlatform : public Platform {
 public:
  // argv0 is the program's argv[0], from which programPath() is made
  // (programPathOf, with the path the kernel executed).
  explicit HostPlatform(std::string argv0);
  ~HostPlatform() override;

  // The console console() makes on first use, in place of the one the
  // door's settings (TALVENIK_SCREEN, the caller's line) choose: a program
  // whose terminal is never the line. REQUIRES: no call of console() yet.
  void setConsoleOptions(HostConsoleOptions options) { consoleOptions_ = std::move(options); }

  LocalTime localTime() override;
  Micros now() override;
  void wait(Micros deadline) override;
  void waitForLine(Micros deadline) override;
  void waitWritable(Line& line, Micros deadline) override;
  void sleepFor(Micros duration) override;
  FileSystem& files() override { return *files_; }
  Console& console() override;
  void setCallerLine(const std::optional<std::string>& lineName) override;
  std::unique_ptr<Line> openLine(const std::string& lineName, LineOpenError* error) override;
  std::optional<std::string> environment(const std::string& name) override;
  std::string programPath() override { return programPath_; }
  uint32_t entropy() override;
  HandleKind inheritedHandle(int fd) override;
  bool endSignalled() override;
  // From now on SIGTERM, SIGINT and SIGHUP end the door's session in order
  // (endSignalled, and carrier loss on every line) instead of killing it,
  // in a local session too. For the door only: a tool stays one that
  // Ctrl-C ends.
  void catchEndSignals();
  // At once, unless standard error is a terminal while the console may be
  // drawing on one: then once the console has given the terminal back, as
  // the platform ends, so that the text is not drawn over.
  void writeStandardError(const std::string& text) override;

 private:
  class TrackedLine;
  void forget(TrackedLine* line);
  // keys: whether the keyboard ends the wait.
  void pollUntil(Micros deadline, Line* writable, bool keys);

  std::string programPath_;
  std::unique_ptr<FileSystem> files_;
  std::optional<HostConsoleOptions> consoleOptions_;
  std::unique_ptr<HostConsole> console_;  // made on first use
  bool callerLineKnown_ = false;
  std::vector<TrackedLine*> lines_;
  std::string heldStandardError_;  // for after the console
};

}  // namespace talvenik::platform
