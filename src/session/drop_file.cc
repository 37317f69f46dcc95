#include "session/drop_file.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "installation/installation.h"
#include "puzzle/score_file.h"
#include "session/caller_activation.h"
#include "session/return_to_board.h"
#include "toolbox/leading_number.h"
#include "toolbox/text.h"

namespace talvenik::session {

namespace {

constexpr int kUsedLineLength = 80;
// The longest line passed over: lines the door does not use may be long,
// but a drop file is never megabytes of one line.
constexpr int32_t kLongestPassedLine = 32767;

// A whole decimal number and nothing else; nothing for any other text.
std::optional<int64_t> wholeNumber(const std::string& text) {
  size_t i = text.starts_with('-') ? 1 : 0;
  if (i == text.size() || text.size() > 12) return std::nullopt;
  int64_t value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  return text.starts_with('-') ? -value : value;
}

// A drop file read line by line. Every failure ends the run with a tag that
// names the file and the step: "DOOR.SYS (2)".
class DropFileLines {
 public:
  DropFileLines(Door& door, const std::string& name) : door_(door), name_(name) {
    handle_ = door_.files.openFile(name_, 0, 4);
    check(1);
    passLength_ =
        static_cast<int>(std::clamp<int32_t>(door_.files.fileSize(handle_), 1, kLongestPassedLine));
  }

  // The next line, trimmed of blanks.
  std::string used(int step) {
    std::string line = toolbox::trimBlanks(door_.files.readLine(handle_, kUsedLineLength));
    check(step);
    return line;
  }

  // Lines the door has no use for.
  void passOver(int lines) {
    for (int i = 0; i < lines; ++i) {
      door_.files.readLine(handle_, passLength_);
      check(0);
    }
  }

  void close(int step) {
    door_.files.closeFile(handle_);
    check(step);
  }

 private:
  void check(int step) {
    if (door_.files.fileFailed()) {
      logErrorAndExit(door_, name_ + " (" + std::to_string(step) + ")",
                      door_.files.lastFileError());
    }
  }

  Door& door_;
  std::string name_;
  int handle_ = 0;
  int passLength_ = 1;
};

// A caller with too little time left is logged as any refusal, and told
// why in one line on the caller's line, opened for it, before the door
// returns.
[[noreturn]] void refuseShortTime(Door& door) {
  appendErrorLog(door, "Not enough time to play Talvenik Box", 0);
  // The board's name for the message, when the configuration reads; its
  // faults are not this refusal's.
  installation::readConfigurationFile(door.files, door.programDir, &door.config);
  if (door.remote()) {
    // The sysop's screen is never drawn on the caller's line.
    door.platform.setCallerLine(callerLine(door));
    openCallerPort(door);
  }
  returnToBoard(door,
                "Not enough time to play Talvenik Box.  Returning to " + door.config.boardName);
}

// DOOR32.SYS: line 1 the kind of line (0 local, 1 serial, 2 telnet
// socket), 2 its inherited handle, 3 the speed, 6 the caller's real name (7
// the handle when 6 is blank), 9 the minutes left, 11 the node; the others
// are passed over. A value that is no such thing ends the run with a line in
// ERROR.LOG naming the line and the value.
void readDoor32Sys(Door& door) {
  DropFileLines lines(door, "DOOR32.SYS");
  // Every value is checked once the file is closed.
  auto refuse = [&](int line, const std::string& what) {
    logErrorAndExit(door, "DOOR32.SYS line " + std::to_string(line) + ": " + what, 0);
  };

  const std::string type = lines.used(2);
  const std::string handleText = lines.used(3);
  const std::string speedText = lines.used(4);
  lines.passOver(2);
  const std::string realName = lines.used(5);
  const std::string alias = lines.used(6);
  lines.passOver(1);
  const std::string minutesText = lines.used(7);
  lines.passOver(1);
  const std::string nodeText = lines.used(8);
  lines.close(9);

  if (type != "0" && type != "1" && type != "2") {
    refuse(1, "communication type \"" + type + "\" is not 0, 1 or 2");
  }
  const std::optional<int64_t> node = wholeNumber(nodeText);
  if (!node || *node < 1 || *node > 999) refuse(11, "node \"" + nodeText + "\" is not 1 to 999");
  door.drop.nodeTag = ("000" + std::to_string(*node)).substr(std::to_string(*node).size());
  door.drop.callerName = puzzle::cleanCallerName(realName.empty() ? alias : realName);
  const std::optional<int64_t> minutes = wholeNumber(minutesText);
  if (!minutes || *minutes < 0) {
    refuse(9, "minutes left \"" + minutesText + "\" is not a whole number of 0 or more");
  }
  door.drop.secondsLeft = static_cast<int32_t>(std::min<int64_t>(*minutes * 60, INT32_MAX));

  if (type == "0") {
    door.drop.commSpec = "LOCAL";
  } else {
    const std::optional<int64_t> fd = wholeNumber(handleText);
    if (!fd || *fd < 0 || *fd > INT32_MAX)
      refuse(2, "handle \"" + handleText + "\" is not a number");
    const platform::HandleKind kind = door.platform.inheritedHandle(static_cast<int>(*fd));
    if (kind == platform::HandleKind::kNotOpen) refuse(2, "handle " + handleText + " is not open");
    if (type == "2" && kind != platform::HandleKind::kSocket) {
      refuse(2, "handle " + handleText + " is not a socket");
    }
    // A socket has no speed; a serial line's must be one the port can run.
    const std::optional<int64_t> speed = wholeNumber(speedText);
    const bool speedFits = speed && *speed >= 2 && *speed <= 115200;
    if (type == "1" && !speedFits) refuse(3, "speed \"" + speedText + "\" is not 2 to 115200");
    door.drop.commSpec = "COM0:" + (speedFits ? std::to_string(*speed) : "38400") + ",N,8,1";
    door.drop.lineName = (type == "2" ? "telnet:fd:" : "fd:") + handleText;
  }
  if (door.drop.secondsLeft < 180) refuseShortTime(door);
}

}  // namespace

void readDropFile(Door& door) {
  toolbox::FileLayer& files = door.files;
  door.video.clearScreen();
  if (!files.fileExists("DOOR.SYS")) {
    if (files.fileExists("DOOR32.SYS")) return readDoor32Sys(door);
    logErrorAndExit(door, "DOOR.SYS does not exist", 0);
  }

  DropFileLines lines(door, "DOOR.SYS");
  const std::string port = lines.used(2);
  lines.passOver(1);
  const std::string dataBits = lines.used(3);
  const std::string node = lines.used(4);
  door.drop.nodeTag = ("000" + node).substr(("000" + node).size() - 3);
  const std::string speed = lines.used(5);
  door.drop.commSpec = port + speed + (dataBits == "8" ? ",N,8,1" : ",E,7,1");
  lines.passOver(4);
  door.drop.callerName = puzzle::cleanCallerName(lines.used(6));
  lines.passOver(7);
  door.drop.secondsLeft = toolbox::roundToInt32(toolbox::leadingNumber(lines.used(7)));
  lines.close(8);

  const bool portZero = door.drop.commSpec.size() >= 4 && door.drop.commSpec[3] == '0';
  if (portZero && !door.platform.environment("TALVENIK_COM0")) door.drop.commSpec = "LOCAL";
  if (door.drop.secondsLeft < 180) refuseShortTime(door);
}

}  // namespace talvenik::session
