// Line names read into their kind, before anything is opened.
#include "platform/line_name.h"

#include <gtest/gtest.h>

namespace talvenik::platform {
namespace {

// The other fields keep their defaults. LineName's equality compares every field, so a parser that
// fills in one belonging to another kind fails the test.
LineName named(LineKind kind) {
  LineName name;
  name.kind = kind;
  return name;
}
LineName device(std::string path) {
  LineName name = named(LineKind::kDevice);
  name.path = std::move(path);
  return name;
}
LineName inherited(int handle) {
  LineName name = named(LineKind::kInherited);
  name.handle = handle;
  return name;
}
LineName tcp(std::string host, std::string port) {
  LineName name = named(LineKind::kTcp);
  name.host = std::move(host);
  name.port = std::move(port);
  return name;
}
// Takes the name by value, so it can wrap what any helper above returns; without a side it expects
// the door's.
LineName telnet(LineName name, TelnetSide side = TelnetSide::kDoor) {
  name.telnet = side;
  return name;
}

TEST(LineNameTest, EachKindIsReadAndWhatNamesNoLineIsRefused) {
  struct Case {
    const char* text;
    std::optional<LineName> name;
  };
  // The two long descriptors sit on either side of the digit limit: nine digits are read, ten
  // refused. The malformed TCP names lack, in turn, the port's colon, the host and the port.
  const Case cases[] = {
      {"/dev/ttyS0", device("/dev/ttyS0")},
      {"telnetd-pipe", device("telnetd-pipe")},  // a relative path, not a prefix
      {"stdio", named(LineKind::kStdio)},
      {"fd:0", inherited(0)},
      {"fd:123456789", inherited(123456789)},
      {"tcp:bbs.example:23", tcp("bbs.example", "23")},
      {"tcp:[::1]:2323", tcp("::1", "2323")},
      {"telnet:fd:7", telnet(inherited(7))},
      {"telnet:tcp:host:23", telnet(tcp("host", "23"))},
      {"telnet-caller:tcp:host:23", telnet(tcp("host", "23"), TelnetSide::kCaller)},
      {"telnet:/dev/pts/3", telnet(device("/dev/pts/3"))},
      {"", std::nullopt},
      {"fd:", std::nullopt},
      {"fd:x", std::nullopt},
      {"fd:-1", std::nullopt},
      {"fd:1234567890", std::nullopt},  // too long for a descriptor
      {"tcp:nowhere", std::nullopt},
      {"tcp::23", std::nullopt},
      {"tcp:host:", std::nullopt},
      {"telnet:", std::nullopt},
      {"telnet:telnet:fd:7", std::nullopt},
      {"telnet:telnet-caller:fd:7", std::nullopt},
  };
  for (const Case& c : cases) {
    // Adds the name being read to a failure's message, since all cases share one expectation.
    SCOPED_TRACE(c.text);
    // Comparing optionals covers both outcomes: nullopt equals only nullopt, and two names match
    // only when all their fields do.
    EXPECT_EQ(c.name, parseLineName(c.text));
  }
}

}  // namespace
}  // namespace talvenik::platform
