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
  kBadSpec,     // the text names no kind of line this host knows
  kNoDevice,    // nothing answers there: missing device, refused connection
  kNoSuchHost,  // the resolver knows no address for the host's name
  kNoLookup,    // the host's name could not be looked up (no name server answered)
  kNotALine,    // it opened but is not a line (a plain file, say)
  kInUse,       // the device is held by another process
  kNoAccess,    // the device is there, but this user may not open it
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

  // The local wall clock: only for what is shown to people or logged.
  virtual LocalTime localTime() = 0;

  // A clock that never jumps, for deadlines.
  virtual Micros now() = 0;

  // The session clock, on which every wait and tick is timed: microseconds
  // since the midnight of the start-up day, taken from the wall clock once
  // (at the first call, which the door makes at start-up) and moved on by
  // now() since. A step of the wall clock (NTP, daylight saving, date -s)
  // does not move it, and it counts on past midnight (86400 s) instead of
  // starting again.
  Micros sessionMicros();
  // sessionMicros() in whole seconds and in PC timer ticks (1573040 a day,
  // about 18.2 a second), both counting on past midnight.
  int32_t sessionSeconds() { return static_cast<int32_t>(sessionMicros() / 1000000); }
  uint32_t sessionTicks();

  // Blocks until the keyboard or an open line has input (or lost its
  // carrier), or until the deadline on now()'s clock. Returns at once when
  // input is already waiting or the deadline has passed. Every waiting loop
  // of the door ends each pass here or in waitForLine: a waiting door uses
  // no CPU. Only a loop that reads the keyboard may wait here: an unread key
  // ends every such wait at once.
  virtual void wait(Micros deadline) = 0;

  // As wait(), except that keys do not end it: they stay with the console
  // until a read takes them. For loops that do not read the keyboard.
  virtual void waitForLine(Micros deadline) = 0;

  // Blocks until one byte can be written to the line, the line's carrier is
  // lost, a line has input or the deadline passes; keys do not end it.
  virtual void waitWritable(Line& line, Micros deadline) = 0;

  // Sleeps for the duration, whatever arrives meanwhile (the paced
  // animations). Input that arrives waits for the next read.
  virtual void sleepFor(Micros duration) = 0;

  virtual FileSystem& files() = 0;
  virtual Console& console() = 0;

  // Names the line the caller will be on (as openLine takes it), or nothing
  // for a local session; once, before the sysop's screen is first to be
  // seen. The host shows the screen on its terminal, and reads keys there,
  // only from then on and only when that terminal is not the caller's line.
  virtual void setCallerLine(const std::optional<std::string>& lineName) = 0;

  // Opens the line that lineName names: a device path, "stdio", "fd:N",
  // "tcp:HOST:PORT", or one of these after "telnet:" (the door's side of
  // telnet) or "telnet-caller:" (the side of a caller's terminal).
  virtual std::unique_ptr<Line> openLine(const std::string& lineName, LineOpenError* error) = 0;

  // A setting of the environment; nothing when it is not set.
  virtual std::optional<std::string> environment(const std::string& name) = 0;

  // The program file's path as it was started (a symlink is not resolved),
  // absolute.
  virtual std::string programPath() = 0;

  // A value that differs from run to run, to seed the pseudo-random generator.
  virtual uint32_t entropy() = 0;

  // Writes text to the program's standard error, which a board keeps in
  // its own log: for what the door could not store in its files. Never
  // fails; a platform without one drops the text.
  virtual void writeStandardError(const std::string& text) { (void)text; }

  // What descriptor fd is, for a drop file that names the caller's line by
  // its inherited handle. Nothing is inherited unless a platform says so.
  virtual HandleKind inheritedHandle(int fd) {
    (void)fd;
    return HandleKind::kNotOpen;
  }

 private:
  bool sessionStarted_ = false;
  Micros sessionStartOfDay_ = 0;  // the wall clock's time of day at the first reading
  Micros sessionStartNow_ = 0;    // now() at that moment
};

}  // namespace talvenik::platform
