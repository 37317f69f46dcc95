#include "session/caller_activation.h"

#include <algorithm>
#include <cstdio>

#include "puzzle/activation_box.h"
#include "serial/port_opening.h"
#include "session/caller_waits.h"
#include "session/command_input.h"
#include "session/online_time.h"
#include "terminal_play/terminal_caller.h"
#include "toolbox/clock_text.h"
#include "toolbox/text.h"

namespace talvenik::session {

namespace {

constexpr int kActivationSeconds = 60;
constexpr int kBoxAttribute = 15;
// How long the start of a cursor report waits for the rest of it.
constexpr platform::Micros kReportRest = 100'000;

// Keeps the countdown two characters wide, so that each number fully covers the one before: 9
// becomes 09, and a value below 0 shows as 00.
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

bool openCallerPort(Door& door) {
  const CallerPort port = callerPort(door);
  if (port.atBase) {
    door.serial.openPortAt(port.base, port.irq);
    door.serial.setFlowControl("RTS");
  } else {
    // A line the drop file named itself opens as COM0:, whatever the settings.
    if (!door.drop.lineName.empty()) door.serial.setPortZeroLine(door.drop.lineName);
    door.serial.openPort(port.openString);
  }
  return door.serial.lastSerialError() == serial::kSerialOk;
}

std::string introBytes(terminal_play::Charset charset) {
  // Homed first: ANSI.SYS homes on a clear, a VT100 does not.
  std::string bytes = "\x1b[0m\x1b[H\x1b[2J";
  // A VT-style terminal takes a form feed for a line feed.
  if (charset == terminal_play::Charset::kCp437) bytes += "\x0C";
  for (int i = 0; i < 9; ++i) bytes += "\r\n";
  for (int n = 0; n < puzzle::kActivationBoxLines; ++n) {
    bytes += terminal_play::textForTerminal(puzzle::activationBoxLine(n), charset) + "\r\n";
  }
  return bytes + puzzle::terminalPlayOfferBytes();
}

Activation waitForActivation(Door& door) {
  serial::SerialDriver& serial = door.serial;
  // An Enter the board passed on before the box did not choose terminal play.
  puzzle::EnterAtBox enter;
  enter.before(serial.readReceived(serial.bytesWaiting()));
  door.terminal().info =
      terminal_play::queryTerminal(serial, door.platform, door.platform.environment("TALVENIK_TERMINAL"));
  if (door.terminal().info.carrierLost) return Activation::kLineLost;
  serial.sendText(introBytes(door.terminal().info.charset));
  for (int n = 0; n < puzzle::kActivationBoxLines; ++n) {
    door.video.printAt(puzzle::activationBoxLine(n), 11 + n, 1, kBoxAttribute);
  }
  door.video.printAt(puzzle::terminalPlayOfferLine(), puzzle::kTerminalPlayOfferRow, 1,
                     kBoxAttribute);

  const int32_t start = door.secondsNow();
  GrowingText received(std::max<size_t>(door.protocol.activationWord.size(), 1));
  int previous = -1000;  // no countdown shown yet
  // The start of a late cursor report, held back until its end comes or
  // kReportRest passes (then it is the caller's: a lone ESC gives up).
  std::string held;
  platform::Micros heldUntil = 0;
  for (;;) {
    if (!serial.carrierPresent()) return Activation::kLineLost;
    const int remaining = kActivationSeconds - toolbox::elapsedSince(start, door.secondsNow());
    if (remaining != previous) {
      previous = remaining;
      const std::string countdown = twoDigits(remaining);
      serial.sendText("\x1b[11H\x1b[17C" + countdown);
      door.video.printAt(countdown, 12, 18, kBoxAttribute);
    }
    // The caller's bytes are looked at as they come, not at the next second:
    // an ESC or Enter is answered at once.
    const int waiting = serial.bytesWaiting();
    if (waiting != 0 || (!held.empty() && door.platform.now() >= heldUntil)) {
      // A report of the query's that came late is none of the caller's keys.
      std::string bytes = terminal_play::withoutCursorReports(held + serial.readReceived(waiting));
      held.clear();
      if (const size_t unfinished = terminal_play::unfinishedCursorReport(bytes);
          waiting != 0 && unfinished != 0) {
        held = bytes.substr(bytes.size() - unfinished);
        bytes.resize(bytes.size() - unfinished);
        heldUntil = door.platform.now() + kReportRest;
      }
      received.append(bytes);
      if (received.contains(door.protocol.activationWord)) return Activation::kClientGame;
      if (enter.feed(bytes)) return Activation::kTerminalGame;
      if (received.contains("\x1b")) return Activation::kGaveUp;
      received.trim();
    }
    if (remaining < 1) return Activation::kGaveUp;
    if (onlineTimeExpired(door)) return Activation::kOnlineTimeOver;
    if (std::optional<platform::Key> key = door.platform.console().readKey()) {
      if (key->character == 27) return Activation::kGaveUp;
    }
    platform::Micros wake = nextWholeSecond(door.platform);
    if (!held.empty()) wake = std::min(wake, heldUntil);
    serial.waitForInput(wake, serial::SerialDriver::Keys::kWake);
  }
}

}  // namespace talvenik::session
