// The platform as the client sees it: the host, with no door settings of
// the caller's environment in the way. The board's line is the serial
// driver's port 1, told with SerialDriver::setPortLine (openString).
//
// Every wait and sleep also watches the caller's keyboard: keys that come
// meanwhile are queued for the next readKey, in order, and Ctrl-] marks the
// client as leaving. Once it is leaving, waits and sleeps return at once, so
// that every loop of the client (the block transfers included) comes round
// to its leave check within a fraction of a second, whatever the board does.
#pragma once

#include <deque>
#include <string>

#include "platform/platform_wrapper.h"

namespace talvenik::client {

inline constexpr uint8_t kLeaveKey = 0x1D;  // Ctrl-]

class ClientPlatform : public platform::PlatformWrapper {
 public:
  explicit ClientPlatform(platform::Platform& base) : PlatformWrapper(base), keys_(*this) {}

  std::optional<std::string> environment(const std::string& name) override {
    if (name.rfind("TALVENIK_", 0) == 0 || name == "WCBASEID" || name == "WCIRQID") {
      return std::nullopt;
    }
    return PlatformWrapper::environment(name);
  }

  // Opens the line as the host does, and keeps why it failed.
  std::unique_ptr<platform::Line> openLine(const std::string& name,
                                           platform::LineOpenError* error) override {
    platform::LineOpenError why = platform::LineOpenError::kNone;
    std::unique_ptr<platform::Line> line = PlatformWrapper::openLine(name, &why);
    lastOpenError_ = why;
    if (error) *error = why;
    return line;
  }
  // Why the last openLine failed; kNone after one that opened.
  platform::LineOpenError lastOpenError() const { return lastOpenError_; }

  // The serial driver's open string for the board's line (port 1) at this
  // speed.
  static std::string openString(int32_t speed) {
    return "COM1:" + std::to_string(speed) + ",N,8,1,RB8192,RTS";
  }

  platform::Console& console() override { return keys_; }
  void wait(platform::Micros deadline) override;
  // A new key ends it too (and is queued for its loop); keys already queued
  // do not.
  void waitForLine(platform::Micros deadline) override;
  void sleepFor(platform::Micros duration) override;

  // True once the caller has pressed Ctrl-] (it stays queued as a key too).
  bool leaving() {
    takeKeys();
    return leaving_;
  }

 private:
  // The base's console, with the queued keys read first.
  class QueuedConsole : public platform::ConsoleWrapper {
   public:
    explicit QueuedConsole(ClientPlatform& owner)
        : ConsoleWrapper(owner.base()), owner_(owner) {}
    std::optional<platform::Key> readKey() override;

   private:
    ClientPlatform& owner_;
  };

  // Moves the keys pressed so far into the queue.
  void takeKeys();

  QueuedConsole keys_;
  std::deque<platform::Key> queued_;
  bool leaving_ = false;
  platform::LineOpenError lastOpenError_ = platform::LineOpenError::kNone;
};

}  // namespace talvenik::client
