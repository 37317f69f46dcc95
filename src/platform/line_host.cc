// Opens the host backend a line name names.
#include "platform/host_platform.h"
#include "platform/line_name.h"
#include "platform/line_posix.h"

namespace talvenik::platform {

namespace {

// Each opener sets error itself. The device case leaves the switch by break, so the return after
// it opens devices and ends the function on every path.
std::unique_ptr<Line> openPlainLine(const LineName& name, LineOpenError* error) {
  switch (name.kind) {
    case LineKind::kStdio:
      return openStdioLine(error);
    case LineKind::kInherited:
      return openInheritedLine(name.handle, error);
    case LineKind::kTcp:
      return openTcpLine(name.host, name.port, error);
    case LineKind::kDevice:
      break;
  }
  return openTerminalLine(name.path, error);
}

}  // namespace

std::unique_ptr<Line> openHostLine(const std::string& lineName, LineOpenError* error) {
  const std::optional<LineName> name = parseLineName(lineName);
  if (!name) {
    // No opener runs on this path, so the error is set here; callers may pass null for it.
    if (error) *error = LineOpenError::kBadSpec;
    return nullptr;
  }
  std::unique_ptr<Line> line = openPlainLine(*name, error);
  // A null line passes through with the error its opener set. For "telnet:fd:7", descriptor 7 is
  // opened first and then handed to the telnet layer.
  if (!line || !name->telnet) return line;
  return wrapTelnet(std::move(line), *name->telnet);
}

}  // namespace talvenik::platform
