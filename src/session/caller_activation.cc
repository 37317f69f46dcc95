#include "session/caller_activation.h"

#include <algorithm>
#include <cstdio>

#include "puzzle/activation_box.h"
#include "serial/port_opening.h"
#include "session/return_to_board.h"
#include "session/session_dialogue.h"
#include "toolbox/clock_text.h"
#include "toolbox/text.h"

namespace talvenik::session {

namespace {

constexpr int kActivationSeconds = 60;
constexpr int kReplySeconds = 60;
constexpr int kBoxAttribute = 15;

std::string twoDigits(int value) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "%02d", std::clamp(value, 0, 99));
  return buffer;
}

// Received text is searched as it grows; only its tail can still begin a
// match, so no more than that is kept and scanned again.
class GrowingText {
 public:
  explicit GrowingText(size_t longestPattern)
      : keep_(longestPattern > 0 ? longestPattern - 1 : 0) {}

  void append(const std::string& bytes) {
    searchFrom_ = text_.size();
    text_ += bytes;
  }

  bool contains(const std::string& pattern) const {
    const size_t overlap = pattern.empty() ? 0 : pattern.size() - 1;
    const size_t from = searchFrom_ > overlap ? searchFrom_ - overlap : 0;
    return toolbox::findText(static_cast<int>(from) + 1, text_, pattern) != 0;
  }

  // Drops what can no longer be part of a match.
  void trim() {
    if (text_.size() > keep_) text_.erase(0, text_.size() - keep_);
    searchFrom_ = text_.size();
  }

 private:
  size_t keep_;
  std::string text_;
  size_t searchFrom_ = 0;
};

}  // namespace

platform::Micros nextWholeSecond(platform::Platform& platform) {
  return platform.now() + (1000000 - platform.sessionMicros() % 1000000);
}

CallerPort callerPort(Door& door) {
  const std::string base = toolbox::trimBlanks(door.platform.environment("WCBASEID").value_or(""));
  const std::string irq = toolbox::trimBlanks(door.platform.environment("WCIRQID").value_or(""));
  CallerPort port;
  if (!door.drop.lineName.empty() || base.empty() || irq.empty()) {
    port.openString = door.drop.commSpec + ",RB1024,RTS";
  } else {
    port.atBase = true;
    port.base = installation::baseFromSetting(base);
    port.irq = installation::irqFromSetting(irq);
  }
  return port;
}

std::optional<std::string> callerLine(Door& door) {
  if (!door.remote()) return std::nullopt;
  if (!door.drop.lineName.empty()) return door.drop.lineName;
  const CallerPort port = callerPort(door);
  if (port.atBase) return serial::deviceAtBase(door.platform, port.base & 0xFFFF);
  return serial::deviceForOpenString(door.platform, port.openString);
}

void setUpCallerLine(Door& door) {
  openCallerPort(door);
  waitForActivation(door);
}

void openCallerPort(Door& door) {
  const CallerPort port = callerPort(door);
  if (port.atBase) {
    door.serial.openPortAt(port.base, port.irq);
    door.serial.setFlowControl("RTS");
  } else {
    // A line the drop file named itself opens as COM0:, whatever the settings.
    if (!door.drop.lineName.empty()) door.serial.setPortZeroLine(door.drop.lineName);
    door.serial.openPort(port.openString);
  }
}

void waitForActivation(Door& door) {
  serial::SerialDriver& serial = door.serial;
  const std::string returning = "Returning to " + door.config.boardName;

  serial.sendText("\x0C");
  for (int i = 0; i < 9; ++i) serial.sendText("\r\n");
  for (int n = 0; n < puzzle::kActivationBoxLines; ++n) {
    serial.sendText(puzzle::activationBoxLine(n) + "\r\n");
    door.video.printAt(puzzle::activationBoxLine(n), 11 + n, 1, kBoxAttribute);
  }

  const int32_t start = door.secondsNow();
  GrowingText received(std::max<size_t>(door.protocol.activationWord.size(), 1));
  int previous = -1000;  // no countdown shown yet
  for (;;) {
    if (!serial.carrierPresent()) returnToBoard(door, "");
    const int remaining = kActivationSeconds - toolbox::elapsedSince(start, door.secondsNow());
    if (remaining != previous) {
      previous = remaining;
      const std::string countdown = twoDigits(remaining);
      serial.sendText("\x1b[11H\x1b[17C" + countdown);
      door.video.printAt(countdown, 12, 18, kBoxAttribute);
      if (const int waiting = serial.bytesWaiting(); waiting != 0) {
        received.append(serial.readReceived(waiting));
        if (received.contains(door.protocol.activationWord)) runSessionDialogue(door, true);
        if (received.contains("\x1b")) returnToBoard(door, returning);
        received.trim();
      }
    }
    if (remaining < 1) returnToBoard(door, returning);
    if (std::optional<platform::Key> key = door.platform.console().readKey()) {
      if (key->character == 27) returnToBoard(door, returning);
    }
    // The caller's bytes are looked at once a second, keys on every pass.
    serial.waitForInput(nextWholeSecond(door.platform), serial::SerialDriver::Keys::kWake);
  }
}

void waitForReply(Door& door, const std::string& expected) {
  serial::SerialDriver& serial = door.serial;
  const int32_t start = door.secondsNow();
  GrowingText reply(std::max<size_t>(expected.size(), 1));
  for (;;) {
    if (const int waiting = serial.bytesWaiting(); waiting != 0) {
      reply.append(serial.readReceived(waiting));
      if (reply.contains(expected)) return;
      reply.trim();
    }
    if (!serial.carrierPresent()) returnToBoard(door, "");
    if (toolbox::elapsedSince(start, door.secondsNow()) > kReplySeconds) {
      returnToBoard(door, "TimeOut! Returning to " + door.config.boardName);
    }
    // No key is read here: keys wait with the console.
    serial.waitForInput(nextWholeSecond(door.platform));
  }
}

}  // namespace talvenik::session
