#include "session/caller_activation.h"

#include <algorithm>
#include <cstdio>

#include "puzzle/activation_box.h"
#include "serial/port_opening.h"
#include "session/caller_waits.h"
#include "toolbox/clock_text.h"
#include "toolbox/text.h"

namespace talvenik::session {

namespace {

constexpr int kActivationSeconds = 60;
constexpr int kBoxAttribute = 15;

std::string twoDigits(int value) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "%02d", std::clamp(value, 0, 99));
  return buffer;
}

}  // namespace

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

std::string introBytes(Charset charset) {
  // Homed first: ANSI.SYS homes on a clear, a VT100 does not.
  std::string bytes = "\x1b[0m\x1b[H\x1b[2J";
  // A VT-style terminal takes a form feed for a line feed.
  if (charset == Charset::kCp437) bytes += "\x0C";
  for (int i = 0; i < 9; ++i) bytes += "\r\n";
  for (int n = 0; n < puzzle::kActivationBoxLines; ++n) {
    bytes += textForTerminal(puzzle::activationBoxLine(n), charset) + "\r\n";
  }
  return bytes + puzzle::terminalPlayOfferBytes();
}

Activation waitForActivation(Door& door) {
  serial::SerialDriver& serial = door.serial;
  // An Enter the board passed on before the box did not choose terminal play.
  puzzle::EnterAtBox enter;
  enter.before(serial.readReceived(serial.bytesWaiting()));
  door.callerTerminalInfo =
      queryTerminal(serial, door.platform, door.platform.environment("TALVENIK_TERMINAL"));
  if (door.callerTerminalInfo.carrierLost) return Activation::kLineLost;
  serial.sendText(introBytes(door.callerTerminalInfo.charset));
  for (int n = 0; n < puzzle::kActivationBoxLines; ++n) {
    door.video.printAt(puzzle::activationBoxLine(n), 11 + n, 1, kBoxAttribute);
  }
  door.video.printAt(puzzle::terminalPlayOfferLine(), puzzle::kTerminalPlayOfferRow, 1,
                     kBoxAttribute);

  const int32_t start = door.secondsNow();
  GrowingText received(std::max<size_t>(door.protocol.activationWord.size(), 1));
  int previous = -1000;  // no countdown shown yet
  for (;;) {
    if (!serial.carrierPresent()) return Activation::kLineLost;
    const int remaining = kActivationSeconds - toolbox::elapsedSince(start, door.secondsNow());
    if (remaining != previous) {
      previous = remaining;
      const std::string countdown = twoDigits(remaining);
      serial.sendText("\x1b[11H\x1b[17C" + countdown);
      door.video.printAt(countdown, 12, 18, kBoxAttribute);
      if (const int waiting = serial.bytesWaiting(); waiting != 0) {
        // A report of the query's that came late is none of the caller's keys.
        const std::string bytes = withoutCursorReports(serial.readReceived(waiting));
        received.append(bytes);
        if (received.contains(door.protocol.activationWord)) return Activation::kClientGame;
        if (enter.feed(bytes)) return Activation::kTerminalGame;
        if (received.contains("\x1b")) return Activation::kGaveUp;
        received.trim();
      }
    }
    if (remaining < 1) return Activation::kGaveUp;
    if (std::optional<platform::Key> key = door.platform.console().readKey()) {
      if (key->character == 27) return Activation::kGaveUp;
    }
    // The caller's bytes are looked at once a second, keys on every pass.
    serial.waitForInput(nextWholeSecond(door.platform), serial::SerialDriver::Keys::kWake);
  }
}

}  // namespace talvenik::session
