// The door's only way to the machine it runs on. Two implementations: the
// host (the real Linux machine) and the simulated platform of the tests,
// whose clock is virtual and whose line and keyboard are scripted.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/file_system.h"
#include "platform/line.h"

namespace talvenik::platform {

// Why a line could not be opened.
enum class LineOpenError {
  kNone,
  kBadSpec,   // the text names no kind of line this host knows
  kNoDevice,  // nothing answers there: missing device, refused connection
  kNotALine,  // it opened but is not a line (a plain file, say)
  kInUse,     // the device is held by another process
};

// What a descriptor that the door inherited from its starter is.
enum class HandleKind {
  kNotOpen,
  kSocket,
  kTerminal,
  kOther,  // a pipe, a plain file, ...
};

class Platform {
 public:
  virtual ~Platform() = default;

  // The local wall clock.
  virtual LocalTime localTime() = 0;

  // A clock that never jumps, for deadlines.
  virtual Micros now() = 0;

  // Blocks until the keyboard or an open line has input (or lost its
  // carrier), or until the deadline on now()'s clock. Returns at once when
  // input is already waiting or the deadline has passed. Every waiting loop
  // of the door ends each pass here: a waiting door uses no CPU.
  virtual void wait(Micros deadline) = 0;

  // Blocks until one byte can be written to the line, the line's carrier is
  // lost, input arrives or the deadline passes.
  virtual void waitWritable(Line& line, Micros deadline) = 0;

  // Sleeps for the duration, whatever arrives meanwhile (the paced
  // animations). Input that arrives waits for the next read.
  virtual void sleepFor(Micros duration) = 0;

  virtual FileSystem& files() = 0;
  virtual Console& console() = 0;

  // Opens the line that lineName names: a device path, "stdio", "fd:N",
  // "tcp:HOST:PORT", or one of these after "telnet:".
  virtual std::unique_ptr<Line> openLine(const std::string& lineName, LineOpenError* error) = 0;

  // A setting of the environment; nothing when it is not set.
  virtual std::optional<std::string> environment(const std::string& name) = 0;

  // The program file's path as it was started (a symlink is not resolved),
  // absolute.
  virtual std::string programPath() = 0;

  // A value that differs from run to run, to seed the pseudo-random generator.
  virtual uint32_t entropy() = 0;

  // What descriptor fd is, for a drop file that names the caller's line by
  // its inherited handle. Nothing is inherited unless a platform says so.
  virtual HandleKind inheritedHandle(int fd) {
    (void)fd;
    return HandleKind::kNotOpen;
  }
};

}  // namespace talvenik::platform
