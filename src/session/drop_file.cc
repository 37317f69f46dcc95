#include "session/drop_file.h"

#include <algorithm>

#include "session/leading_number.h"
#include "session/return_to_board.h"
#include "toolbox/text.h"

namespace talvenik::session {

namespace {

constexpr int kUsedLineLength = 80;
// The longest line passed over: lines the door does not use may be long,
// but a drop file is never megabytes of one line.
constexpr int32_t kLongestPassedLine = 32767;

}  // namespace

void readDropFile(Door& door) {
  toolbox::FileLayer& files = door.files;
  door.video.clearScreen();
  if (!files.fileExists("DOOR.SYS")) logErrorAndExit(door, "DOOR.SYS does not exist", 0);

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
