#include "session/drop_file.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "session/leading_number.h"
#include "session/return_to_board.h"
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

// DOOR32.SYS: line 1 the kind of line (0 local, 1 serial, 2 telnet
// socket), 2 its inherited handle, 3 the speed, 6 the caller's real name (7
// the handle when 6 is blank), 9 the minutes left, 11 the node; the others
// are passed over. A value that is no such thing ends the run with a line in
// ERROR.LOG naming the line and the value.
void readDoor32Sys(Door& door) {
  toolbox::FileLayer& files = door.files;
  const int handle = files.openFile("DOOR32.SYS", 0, 4);
  auto check = [&](const char* tag) {
    if (files.fileFailed()) logErrorAndExit(door, tag, files.lastFileError());
  };
  check("DOOR32.SYS (1)");
  const int passLength =
      static_cast<int>(std::clamp<int32_t>(files.fileSize(handle), 1, kLongestPassedLine));
  auto used = [&](const char* tag) {
    std::string line = toolbox::trimBlanks(files.readLine(handle, kUsedLineLength));
    check(tag);
    return line;
  };
  auto passOver = [&](int lines) {
    for (int i = 0; i < lines; ++i) {
      files.readLine(handle, passLength);
      check("DOOR32.SYS (0)");
    }
  };
  auto refuse = [&](int line, const std::string& what) {
    files.closeFile(handle);
    logErrorAndExit(door, "DOOR32.SYS line " + std::to_string(line) + ": " + what, 0);
  };

  const std::string type = used("DOOR32.SYS (2)");
  const std::string handleText = used("DOOR32.SYS (3)");
  const std::string speedText = used("DOOR32.SYS (4)");
  passOver(2);
  const std::string realName = used("DOOR32.SYS (5)");
  const std::string alias = used("DOOR32.SYS (6)");
  passOver(1);
  const std::string minutesText = used("DOOR32.SYS (7)");
  passOver(1);
  const std::string nodeText = used("DOOR32.SYS (8)");
  files.closeFile(handle);
  check("DOOR32.SYS (9)");

  if (type != "0" && type != "1" && type != "2") {
    refuse(1, "communication type \"" + type + "\" is not 0, 1 or 2");
  }
  const std::optional<int64_t> node = wholeNumber(nodeText);
  if (!node || *node < 1 || *node > 999) refuse(11, "node \"" + nodeText + "\" is not 1 to 999");
  door.drop.nodeTag = ("000" + std::to_string(*node)).substr(std::to_string(*node).size());
  door.drop.callerName = realName.empty() ? alias : realName;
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
  if (door.drop.secondsLeft < 180) logErrorAndExit(door, "Not enough time to play Talvenik Box", 0);
}

}  // namespace

void readDropFile(Door& door) {
  toolbox::FileLayer& files = door.files;
  door.video.clearScreen();
  if (!files.fileExists("DOOR.SYS")) {
    if (files.fileExists("DOOR32.SYS")) return readDoor32Sys(door);
    logErrorAndExit(door, "DOOR.SYS does not exist", 0);
  }

  const int handle = files.openFile("DOOR.SYS", 0, 4);
  auto check = [&](const char* tag) {
    if (files.fileFailed()) logErrorAndExit(door, tag, files.lastFileError());
  };
  check("DOOR.SYS (1)");
  const int passLength =
      static_cast<int>(std::clamp<int32_t>(files.fileSize(handle), 1, kLongestPassedLine));

  auto used = [&](const char* tag) {
    std::string line = toolbox::trimBlanks(files.readLine(handle, kUsedLineLength));
    check(tag);
    return line;
  };
  auto passOver = [&](int lines) {
    for (int i = 0; i < lines; ++i) {
      files.readLine(handle, passLength);
      check("DOOR.SYS (0)");
    }
  };

  const std::string port = used("DOOR.SYS (2)");
  passOver(1);
  const std::string dataBits = used("DOOR.SYS (3)");
  const std::string node = used("DOOR.SYS (4)");
  door.drop.nodeTag = ("000" + node).substr(("000" + node).size() - 3);
  const std::string speed = used("DOOR.SYS (5)");
  door.drop.commSpec = port + speed + (dataBits == "8" ? ",N,8,1" : ",E,7,1");
  passOver(4);
  door.drop.callerName = used("DOOR.SYS (6)");
  passOver(7);
  door.drop.secondsLeft = roundToInt32(leadingNumber(used("DOOR.SYS (7)")));
  files.closeFile(handle);
  check("DOOR.SYS (8)");

  const bool portZero = door.drop.commSpec.size() >= 4 && door.drop.commSpec[3] == '0';
  if (portZero && !door.platform.environment("TALVENIK_COM0")) door.drop.commSpec = "LOCAL";
  if (door.drop.secondsLeft < 180) logErrorAndExit(door, "Not enough time to play Talvenik Box", 0);
}

}  // namespace talvenik::session
