// Picks the host backend a line text names.
#include <cctype>

#include "platform/host_platform.h"
#include "platform/line_posix.h"

namespace talvenik::platform {

namespace {

bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

bool allDigits(const std::string& text) {
  if (text.empty() || text.size() > 9) return false;
  for (char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

std::unique_ptr<Line> bad(LineOpenError* error) {
  if (error) *error = LineOpenError::kBadSpec;
  return nullptr;
}

}  // namespace

std::unique_ptr<Line> openHostLine(const std::string& lineName, LineOpenError* error) {
  for (const auto& [prefix, side] : {std::pair{"telnet:", TelnetSide::kDoor},
                                     std::pair{"telnet-caller:", TelnetSide::kCaller}}) {
    if (!startsWith(lineName, prefix)) continue;
    const std::string inner = lineName.substr(std::char_traits<char>::length(prefix));
    if (startsWith(inner, "telnet")) return bad(error);
    std::unique_ptr<Line> line = openHostLine(inner, error);
    if (!line) return nullptr;
    return wrapTelnet(std::move(line), side);
  }
  if (lineName == "stdio") return openStdioLine(error);
  if (startsWith(lineName, "fd:")) {
    const std::string number = lineName.substr(3);
    if (!allDigits(number)) return bad(error);
    return openInheritedLine(std::stoi(number), error);
  }
  if (startsWith(lineName, "tcp:")) {
    // HOST:PORT, the host in brackets when it is an IPv6 address.
    const std::string rest = lineName.substr(4);
    const size_t colon = rest.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == rest.size()) return bad(error);
    std::string host = rest.substr(0, colon);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
      host = host.substr(1, host.size() - 2);
    }
    return openTcpLine(host, rest.substr(colon + 1), error);
  }
  if (lineName.empty()) return bad(error);
  return openTerminalLine(lineName, error);
}

}  // namespace talvenik::platform
