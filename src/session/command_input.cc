#include "session/command_input.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>

#include "session/caller_waits.h"
#include "session/online_time.h"
#include "session/return_to_board.h"
#include "terminal_play/terminal_caller.h"
#include "toolbox/clock_text.h"

namespace talvenik::session {

namespace {

constexpr int kCautionAfter = 240;
constexpr int kTimeoutAfter = 300;
constexpr int kCautionAttribute = 0x8C;
constexpr int kClockAttribute = 0x0B;
constexpr int kTimeLeftAttribute = 0x1B;
constexpr int kTimeLeftRow = 18;
constexpr int kTimeLeftColumn = 48;

constexpr char kCaution[] =
    "CAUTION! Talvenik Box will be terminated if you don't continue within 60 seconds";

// Row 25 as it was when the wait began, given back once the caution has
// covered it, on whatever way the wait returns.
class BottomRow {
 public:
  explicit BottomRow(Door& door) : door_(door) {
    door_.video.getBlock(25, 1, 25, 80, cells_.data());
  }
  ~BottomRow() {
    if (covered_) door_.video.putBlock(25, 1, 25, 80, 80, cells_.data());
  }
  BottomRow(const BottomRow&) = delete;
  BottomRow& operator=(const BottomRow&) = delete;

  void cover(const std::string& text) {
    covered_ = true;
    door_.video.printAt(text, 25, 1, kCautionAttribute);
  }
  // The session ends with the text on the row: it is not given back.
  void keep() { covered_ = false; }

 private:
  Door& door_;
  std::array<uint8_t, 160> cells_{};
  bool covered_ = false;
};

// The next key of a terminal caller that ends the wait, as its code: a
// command letter among validKeys, a printable key whose capital is among
// them (a question's answer), or with validKeys empty any key at all. Other
// keys are passed over. Ctrl-L draws the caller's screen again and ends no
// wait.
std::optional<puzzle::CommandCode> terminalCommand(Door& door, platform::Micros now,
                                                   std::string_view validKeys) {
  while (const std::optional<terminal_play::TerminalKey> key = door.terminal().keys.next(now)) {
    if (key->kind == terminal_play::TerminalKey::Kind::kRedraw) {
      if (terminal_play::TerminalOutput* const output = door.terminal().mirror.attached()) output->repaint();
      continue;
    }
    if (validKeys.empty()) return puzzle::kCommandNone;
    if (key->letter == 0 || key->kind == terminal_play::TerminalKey::Kind::kEscape) continue;
    if (key->kind == terminal_play::TerminalKey::Kind::kCommand) {
      if (validKeys.find(key->letter) == std::string_view::npos) continue;
      if (const std::optional<puzzle::CommandCode> code = puzzle::codeForClientLetter(key->letter))
        return *code;
      continue;
    }
    // The capital of a command letter typed as a plain key is not that command.
    const char capital = static_cast<char>(std::toupper(static_cast<unsigned char>(key->letter)));
    if (puzzle::codeForClientLetter(capital)) continue;
    if (validKeys.find(capital) != std::string_view::npos) return puzzle::CommandCode{capital};
  }
  return std::nullopt;
}

// A terminal caller's window resized (a size report the line gives, such as
// telnet's) leaves the terminal's screen garbled: it is drawn again whole,
// for the new size. The first size seen is only noted.
void redrawOnNewWindowSize(Door& door) {
  const std::optional<platform::WindowSize> size = door.serial.windowSize();
  if (!size || size == door.terminal().window) return;
  const bool resized = door.terminal().window.has_value();
  door.terminal().window = size;
  terminal_play::TerminalOutput* const output = door.terminal().mirror.attached();
  if (resized && output) output->resize(size->rows, size->columns);
}

}  // namespace

void discardTypedAhead(Door& door) {
  if (!door.remote() || !door.callerTerminal) return;
  door.serial.flushReceive();
  door.terminal().keys = terminal_play::TerminalKeys{};
}

void waitForCaller(Door& door, platform::Micros deadline) {
  // Bytes the driver holds are taken one a pass: the next pass comes at once.
  if (door.remote() && door.serial.bytesWaiting() > 0) return;
  if (door.keyboard.hasKey()) return;
  if (door.remote()) {
    door.serial.waitForInput(deadline, serial::SerialDriver::Keys::kWake);
  } else {
    door.platform.wait(deadline);
  }
}

void showPlayClock(Door& door) {
  const puzzle::PuzzleBoard& board = door.board;
  door.video.printAt(
      toolbox::secondsToClock(toolbox::elapsedSince(board.gameStart, door.secondsNow())),
      board.holeScreenRow + 3, board.holeScreenColumn + 1, kClockAttribute);
}

puzzle::CommandCode commandInput(Door& door, const bool& showClock, std::string_view validKeys,
                                 bool showTimeLeft) {
  serial::SerialDriver& serial = door.serial;
  const bool remote = door.remote();
  const bool terminal = remote && door.callerTerminal;
  terminal_play::TerminalKeys& keys = door.terminal().keys;
  bool cautionArmed = true;
  BottomRow bottomRow(door);
  const int32_t waitStart = door.secondsNow();
  // What the client sent before the wait answered an earlier screen. A
  // terminal caller's keys typed ahead are moves: they are played in order.
  if (remote && !terminal) serial.flushReceive();

  for (;;) {
    // A terminal caller who hung up is gone at once: the sysop's keys typed
    // ahead play no more on the dead line.
    if (terminal) endIfCarrierLost(door);
    const int32_t now = door.secondsNow();
    if (showClock) {
      showPlayClock(door);
    } else if (showTimeLeft) {
      const int32_t left = std::max(door.sessionEnd - now, 0);
      door.video.printAt("TIME LEFT: " + toolbox::secondsToClock(left), kTimeLeftRow,
                         kTimeLeftColumn, kTimeLeftAttribute);
    }

    bool keyEnded = false;
    if (terminal) redrawOnNewWindowSize(door);
    if (terminal) {
      if (serial.bytesWaiting() != 0) {
        keys.feed(serial.readReceived(serial.bytesWaiting()), door.platform.now());
      }
      if (const std::optional<puzzle::CommandCode> code =
              terminalCommand(door, door.platform.now(), validKeys)) {
        return *code;
      }
    }
    if (!terminal && remote && serial.bytesWaiting() != 0) {
      const std::string byte = serial.readReceived(1);
      if (validKeys.empty()) return puzzle::kCommandNone;
      const char c = byte.empty() ? '\0' : byte[0];
      const std::optional<puzzle::CommandCode> code = puzzle::codeForClientLetter(c);
      if (code && validKeys.find(c) != std::string_view::npos) {
        serial.sendText(std::string(1, puzzle::kAcknowledgement));
        return *code;
      }
    } else if (std::optional<platform::Key> key = door.keyboard.readKey()) {
      if (validKeys.empty()) {
        if (remote && !terminal) serial.sendText(std::string(1, puzzle::kLocalKeyEndedWait));
        return puzzle::kCommandNone;
      }
      const puzzle::CommandCode code = puzzle::codeForKey(*key);
      // A sysop's key in a terminal game is the caller's: nothing to send.
      if (!remote || terminal) return code;
      if (const std::optional<char> letter = puzzle::clientLetterFor(code)) {
        serial.sendText(std::string(1, *letter));
        waitForReply(door, std::string(1, puzzle::kAcknowledgement));
        return code;
      }
      keyEnded = true;  // no letter for it: the wait ends with nothing
    }

    // A local session whose sysop's terminal hung up ends as on a lost line.
    if (sessionLost(door) || (!remote && door.platform.console().terminalLost())) {
      returnToBoard(door, "");
    }
    const int32_t waited = toolbox::elapsedSince(waitStart, door.secondsNow());
    if (waited > kCautionAfter && cautionArmed) {
      cautionArmed = false;
      bottomRow.cover(kCaution);
    }
    if (waited > kTimeoutAfter) {
      const std::string text = "Keyboard timeout. Returning to " + door.config.boardName;
      bottomRow.cover(text);
      bottomRow.keep();
      returnToBoard(door, text);
    } else if (onlineTimeExpired(door)) {
      if (remote && !terminal) serial.sendText(std::string(1, puzzle::kOnlineTimeOver));
      const std::string text =
          "Your on-line time has expired.  Returning to " + door.config.boardName;
      bottomRow.cover(text);
      bottomRow.keep();
      returnToBoard(door, text);
    }
    if (keyEnded) return puzzle::kCommandNone;
    platform::Micros deadline = nextWholeSecond(door.platform);
    // A lone ESC becomes the Escape key at its own deadline.
    if (terminal) deadline = std::min(deadline, keys.escapeDeadline().value_or(deadline));
    waitForCaller(door, deadline);
  }
}

}  // namespace talvenik::session
