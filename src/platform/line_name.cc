/*
 * Turns the text of a line name into a LineName without touching the host. An outer step takes off
 * at most one telnet prefix and records its side; the rest is read as stdio, a descriptor, a TCP
 * address or, failing those, a device path. Bad text gives nullopt.
 */
#include "platform/line_name.h"

namespace talvenik::platform {

namespace {

// Nine digits at most keep the value within int (999999999 < 2147483647), so the std::stoi that
// follows cannot throw.
bool allDigits(std::string_view text) {
  if (text.empty() || text.size() > 9) return false;
  return text.find_first_not_of("0123456789") == std::string_view::npos;
}

// The name below any telnet prefix.
std::optional<LineName> parsePlainName(std::string_view text) {
  LineName name;
  if (text.empty()) return std::nullopt;
  if (text == "stdio") {
    name.kind = LineKind::kStdio;
  } else if (text.starts_with("fd:")) {
    const std::string_view number = text.substr(3);
    if (!allDigits(number)) return std::nullopt;
    name.kind = LineKind::kInherited;
    name.handle = std::stoi(std::string(number));
  } else if (text.starts_with("tcp:")) {
    // HOST:PORT, the host in brackets when it is an IPv6 address.
    const std::string_view rest = text.substr(4);
    // The last colon divides host from port, so "[::1]:2323" gives "[::1]" and "2323" despite the
    // colons in the address.
    const size_t colon = rest.rfind(':');
    if (colon == std::string_view::npos || colon == 0 || colon + 1 == rest.size()) {
      return std::nullopt;
    }
    std::string_view host = rest.substr(0, colon);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
      host = host.substr(1, host.size() - 2);
    }
    name.kind = LineKind::kTcp;
    name.host = std::string(host);
    name.port = std::string(rest.substr(colon + 1));
  } else {
    name.kind = LineKind::kDevice;
    name.path = std::string(text);
  }
  return name;
}

}  // namespace

std::optional<LineName> parseLineName(std::string_view text) {
  for (const auto& [prefix, side] : {std::pair{std::string_view("telnet:"), TelnetSide::kDoor},
                                     std::pair{std::string_view("telnet-caller:"),
                                               TelnetSide::kCaller}}) {
    // The order of the prefixes does not matter: "telnet-caller:" has '-' where "telnet:" has its
    // colon.
    if (!text.starts_with(prefix)) continue;
    const std::string_view inner = text.substr(prefix.size());
    if (inner.starts_with("telnet")) return std::nullopt;  // telnet once only
    std::optional<LineName> name = parsePlainName(inner);
    if (name) name->telnet = side;
    return name;
  }
  return parsePlainName(text);
}

}  // namespace talvenik::platform
