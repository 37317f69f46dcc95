// What a line name says, before anything is opened: the one reading of the
// names openLine takes ("stdio", "fd:N", "tcp:HOST:PORT", a device path, any
// of them after "telnet:" or "telnet-caller:"). The host's opener, the
// question whether a line is the door's own terminal, and the installation
// check all read names through this, so a new kind of line is one more case
// here and one more opener.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace talvenik::platform {

enum class LineKind {
  kDevice,     // a terminal device by path
  kStdio,      // standard input and output
  kInherited,  // a descriptor the board left open
  kTcp,        // a TCP connection the door makes
};

// Which side of telnet the line speaks, when it does.
enum class TelnetSide { kDoor, kCaller };

struct LineName {
  LineKind kind = LineKind::kDevice;
  std::optional<TelnetSide> telnet;
  std::string path;  // kDevice
  int handle = -1;   // kInherited
  std::string host;  // kTcp, without the brackets of an IPv6 address
  std::string port;  // kTcp
  bool operator==(const LineName&) const = default;
};

// The name read; nothing when it names no kind of line (empty, "fd:" without
// a number of at most 9 digits, "tcp:" without HOST:PORT, telnet twice).
std::optional<LineName> parseLineName(std::string_view text);

// Whether a line of this kind exists only once a board starts the door (a
// descriptor, stdio) or is a connection made on opening (TCP): such a line
// cannot be tried beforehand.
inline bool existsOnlyInASession(LineKind kind) { return kind != LineKind::kDevice; }

}  // namespace talvenik::platform
