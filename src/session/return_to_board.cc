#include "session/return_to_board.h"

#include <algorithm>

#include "installation/installation_files.h"
#include "platform/clock.h"
#include "session/online_time.h"
#include "terminal_play/terminal_caller.h"

namespace talvenik::session {

namespace {

// How long the last frame of terminal play may take to reach the caller: a
// whole screen at 9600 bps, with room.
constexpr platform::Micros kLastFrameWait = 30'000'000;
// How long past the end of the caller's on-line time the last frame may
// still take.
constexpr platform::Micros kLastFrameGrace = 2'000'000;

}  // namespace

std::string errorLogMessage(const std::string& tag, toolbox::FileErrorCode code) {
  if (code == 0) return "[" + tag + "]";
  return "[" + tag + " ] " + toolbox::errorText(code);
}

void returnToBoard(Door& door, const std::string& given) {
  const int32_t endedAt = door.secondsNow();
  std::string message = given;
  // A line the door gave up on is no hang-up: the sysop learns why.
  if (message.empty() && door.remote()) {
    if (const std::string why = door.serial.lineLossReason(); !why.empty()) {
      appendErrorLog(door, "Caller's line given up: " + why, 0);
      message = "Returning to " + door.config.boardName;
    }
  }
  // What the file layer found and removed at the names of the door's own
  // files during the run: the sysop learns of it.
  for (const std::string& path : door.files.takeRemovedForeignEntries()) {
    appendErrorLog(door, path + " was a link or no file of the door's: removed", 0);
  }
  if (door.remote()) {
    terminal_play::TerminalOutput* const terminal = door.terminal().mirror.attached();
    if (door.serial.carrierPresent()) {
      // The caller's terminal gets the last frame whole and its cursor back
      // before the last line.
      // Not past the caller's on-line time, but for a moment to finish a
      // frame. A caller who takes no more bytes gets none: neither the end
      // of play nor the last line could reach them.
      bool taking = true;
      if (terminal) {
        const platform::Micros deadline =
            std::min(door.platform.now() + kLastFrameWait, onlineTimeEnd(door) + kLastFrameGrace);
        taking = terminal->flush(deadline);
        if (taking) terminal->end(deadline);
      }
      if (!message.empty() && taking) {
        door.serial.sendText("\x1b[23H\x1b[0C" + message + (terminal ? "\r\n" : ""));
      }
      // The wait lets what was sent last, the message too, reach the caller
      // before the port closes; the caller reads the message at once.
      door.video.waitTicks(30);
    }
    // Nothing more goes to the caller's terminal, not even the screen cleared
    // below.
    door.terminal().mirror.attach(nullptr);
    door.serial.flushReceive();
    door.serial.closePort();
  }
  door.video.clearScreen();
  door.video.setCursor(true, 1, 1);
  throw SessionEnded{message, endedAt};
}

bool sessionLost(Door& door) {
  // A remote session's lines are taken down by the same signals.
  return door.remote() ? !door.serial.carrierPresent() : door.platform.endSignalled();
}

void endIfCarrierLost(Door& door) {
  if (sessionLost(door)) returnToBoard(door, "");
}

std::function<bool()> whileCallerOnLine(Door& door) {
  return [&door] { return !sessionLost(door); };
}

void appendErrorLog(Door& door, const std::string& tag, toolbox::FileErrorCode code) {
  const platform::LocalTime now = door.platform.localTime();
  const std::string text = platform::dateText(now) + " " + platform::timeText(now) + " [" +
                           door.drop.nodeTag + "]: " + errorLogMessage(tag, code);
  const std::string log = door.programDir + installation::kErrorLog;
  toolbox::FileLayer& files = door.files;
  // Logging never logs about itself: a failure here goes to standard error
  // with the line. The log is made when missing in the same step as it is
  // opened: a separate create could empty a line another node had just
  // appended.
  const bool existed = files.fileExists(log);
  const int handle = files.openOrCreateFile(log, toolbox::kReadWriteAccess, toolbox::kDenyNone);
  toolbox::FileErrorCode failure = files.lastFileError();
  if (handle >= 0) {
    // One indivisible append in place of size, seek and write: two nodes
    // logging at once would otherwise write over each other's line.
    files.appendBlock(handle, text + "\r\n");
    failure = files.lastFileError();
    // A log made here for a line that did not go in is not left empty.
    if (failure != 0 && !existed && files.fileSize(handle) == 0) files.deleteFile(log);
    files.closeFile(handle);
    if (failure == 0) failure = files.lastFileError();
  }
  if (failure != 0) {
    door.platform.writeStandardError(
        "talvenik: " + text + " (not stored in ERROR.LOG: " + toolbox::errorText(failure) + ")\n");
  }
}

void logErrorAndExit(Door& door, const std::string& tag, toolbox::FileErrorCode code) {
  appendErrorLog(door, tag, code);
  returnToBoard(door, "Returning to " + door.config.boardName);
}

}  // namespace talvenik::session
