#include "session/drop_file.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "installation/installation.h"
#include "puzzle/score_file.h"
#include "toolbox/leading_number.h"
#include "toolbox/text.h"

namespace talvenik::session {

namespace {

// A longer line that is used fails its step instead of being cut: a name of 81 characters ends the
// read with "Buffer too small".
constexpr int kUsedLineLength = 80;
// The longest line passed over: lines the door does not use may be long,
// but a drop file is never megabytes of one line.
constexpr int32_t kLongestPassedLine = 32767;

// A whole decimal number and nothing else; nothing for any other text.
std::optional<int64_t> wholeNumber(const std::string& text) {
  size_t i = text.starts_with('-') ? 1 : 0;
  // Refuses "" and a lone "-", where no digit follows. With at most 12 characters the value stays
  // below 10^12, so neither the loop nor a later multiplication by 60 can overflow.
  if (i == text.size() || text.size() > 12) return std::nullopt;
  int64_t value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  return text.starts_with('-') ? -value : value;
}

// A drop file read line by line. The first failure is kept as the fault,
// with a tag that names the file and the step ("DOOR.SYS (2)"); each step
// returns whether the file still reads.
class DropFileLines {
 public:
  DropFileLines(toolbox::FileLayer& files, const std::string& name) : files_(files), name_(name) {
    handle_ = files_.openFile(name_, toolbox::kReadAccess, toolbox::kDenyNone);
    if (!check(1)) return;
    open_ = true;
    passLength_ =
        static_cast<int>(std::clamp<int32_t>(files_.fileSize(handle_), 1, kLongestPassedLine));
  }
  ~DropFileLines() {
    if (open_) files_.closeFile(handle_);
  }
  DropFileLines(const DropFileLines&) = delete;
  DropFileLines& operator=(const DropFileLines&) = delete;

  bool opened() const { return open_; }

  // The next line, trimmed of blanks.
  bool used(int step, std::string* line) {
    *line = toolbox::trimBlanks(files_.readLine(handle_, kUsedLineLength));
    return check(step);
  }

  // A line read as one passed over (any length up to the pass-over limit,
  // the same tag), trimmed, for a value the door may do without.
  bool passedOver(std::string* line) {
    *line = toolbox::trimBlanks(files_.readLine(handle_, passLength_));
    return check(0);
  }

  // Lines the door has no use for.
  bool passOver(int lines) {
    for (int i = 0; i < lines; ++i) {
      files_.readLine(handle_, passLength_);
      // A failure in a passed line is tagged "(0)", whichever line it was.
      if (!check(0)) return false;
    }
    return true;
  }

  bool close(int step) {
    // Cleared before closing, so that the destructor does not close the handle a second time even
    // if this close fails.
    open_ = false;
    files_.closeFile(handle_);
    return check(step);
  }

  const std::optional<installation::ReadFault>& fault() const { return fault_; }

 private:
  bool check(int step) {
    if (!files_.fileFailed()) return true;
    fault_ = installation::ReadFault::atStep(name_, step, files_.lastFileError());
    return false;
  }

  toolbox::FileLayer& files_;
  std::string name_;
  int handle_ = 0;
  bool open_ = false;
  int passLength_ = 1;
  std::optional<installation::ReadFault> fault_;
};

}  // namespace

std::optional<installation::ReadFault> readDoor32Sys(toolbox::FileLayer& files, platform::Platform& host,
                                       const std::string& name, DropFileInfo* drop) {
  DropFileLines lines(files, name);
  std::string type, handleText, speedText, realName, alias, minutesText, nodeText;
  if (!lines.opened() || !lines.used(2, &type) || !lines.used(3, &handleText) ||
      !lines.used(4, &speedText) || !lines.passOver(2) || !lines.used(5, &realName) ||
      !lines.used(6, &alias) || !lines.passOver(1) || !lines.used(7, &minutesText) ||
      !lines.passOver(1) || !lines.used(8, &nodeText) || !lines.close(9)) {
    return lines.fault();
  }
  // Every value is checked once the file is closed.
  auto refused = [](int line, const std::string& what) {
    return installation::ReadFault{"DOOR32.SYS line " + std::to_string(line) + ": " + what, 0};
  };

  if (type != "0" && type != "1" && type != "2") {
    return refused(1, "communication type \"" + type + "\" is not 0, 1 or 2");
  }
  // Checked ahead of the lines before it in the file, because the faults below are logged with the
  // node tag.
  const std::optional<int64_t> node = wholeNumber(nodeText);
  if (!node || *node < 1 || *node > 999) {
    return refused(11, "node \"" + nodeText + "\" is not 1 to 999");
  }
  // Drops as many leading characters as the number has digits, leaving three: 7 makes "0007" and
  // then "007".
  drop->nodeTag = ("000" + std::to_string(*node)).substr(std::to_string(*node).size());
  drop->callerName = puzzle::cleanCallerName(realName.empty() ? alias : realName);
  const std::optional<int64_t> minutes = wholeNumber(minutesText);
  if (!minutes || *minutes < 0) {
    return refused(9, "minutes left \"" + minutesText + "\" is not a whole number of 0 or more");
  }
  // Capped from 35791395 minutes on, where the seconds no longer fit in 32 bits.
  drop->secondsLeft = static_cast<int32_t>(std::min<int64_t>(*minutes * 60, INT32_MAX));

  // A local caller has no line, so handle and speed are not checked.
  if (type == "0") {
    drop->commSpec = "LOCAL";
    return std::nullopt;
  }
  const std::optional<int64_t> fd = wholeNumber(handleText);
  if (!fd || *fd < 0 || *fd > INT32_MAX) {
    return refused(2, "handle \"" + handleText + "\" is not a number");
  }
  const platform::HandleKind kind = host.inheritedHandle(static_cast<int>(*fd));
  if (kind == platform::HandleKind::kNotOpen) {
    return refused(2, "handle " + handleText + " is not open");
  }
  // Type 1 takes any open handle; only type 2 insists on a socket.
  if (type == "2" && kind != platform::HandleKind::kSocket) {
    return refused(2, "handle " + handleText + " is not a socket");
  }
  // A socket has no speed; a serial line's must be one the port can run.
  const std::optional<int64_t> speed = wholeNumber(speedText);
  const bool speedFits = speed && *speed >= 2 && *speed <= 115200;
  if (type == "1" && !speedFits)
    return refused(3, "speed \"" + speedText + "\" is not 2 to 115200");
  // A socket with speed "0" gets "COM0:38400,N,8,1"; the line itself is named by lineName.
  drop->commSpec = "COM0:" + (speedFits ? std::to_string(*speed) : "38400") + ",N,8,1";
  drop->lineName = (type == "2" ? "telnet:fd:" : "fd:") + handleText;
  return std::nullopt;
}

std::optional<installation::ReadFault> readDoorSys(toolbox::FileLayer& files, platform::Platform& host,
                                     const std::string& name, DropFileInfo* drop) {
  DropFileLines lines(files, name);
  std::string port, callerRate, dataBits, node, speed, callerName, secondsText;
  if (!lines.opened() || !lines.used(2, &port) || !lines.passedOver(&callerRate) ||
      !lines.used(3, &dataBits) || !lines.used(4, &node)) {
    return lines.fault();
  }
  // Line 2 is the caller's connection; a board may write 0 or words there.
  const double rate = toolbox::leadingNumber(callerRate);
  drop->callerBitsPerSecond = rate >= 1 ? toolbox::roundToInt32(rate) : 0;
  drop->nodeTag = ("000" + node).substr(("000" + node).size() - 3);
  if (!lines.used(5, &speed)) return lines.fault();
  drop->commSpec = port + speed + (dataBits == "8" ? ",N,8,1" : ",E,7,1");
  if (!lines.passOver(4) || !lines.used(6, &callerName)) return lines.fault();
  drop->callerName = puzzle::cleanCallerName(callerName);
  if (!lines.passOver(7) || !lines.used(7, &secondsText)) return lines.fault();
  drop->secondsLeft = toolbox::roundToInt32(toolbox::leadingNumber(secondsText));
  if (!lines.close(8)) return lines.fault();

  const bool portZero = drop->commSpec.size() >= 4 && drop->commSpec[3] == '0';
  if (portZero && !host.environment("TALVENIK_COM0")) drop->commSpec = "LOCAL";
  return std::nullopt;
}

}  // namespace talvenik::session
