// The built door started as boards that hand a door its caller's socket
// start it: DOOR32.SYS naming an inherited connected socket, the test on the
// other end as the caller's remote client.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/door_process.h"

namespace talvenik::tests {
namespace {

using namespace std::chrono_literals;

// Each test writes a drop file with door32(), starts the door with a descriptor at this number,
// then talks to it as the caller or waits for it to end. The first two tests follow working
// sessions: they wait for the intro's marker before sending anything, then check the reply and the
// exit status. The last feeds in bad drop files and reads ERROR.LOG once the door has ended.
constexpr int kHandle = 7;

std::string door32(const std::string& type, const std::string& handle,
                   const std::string& minutes = "60", const std::string& node = "3",
                   int lines = 11) {
  const std::string all[] = {type,    handle, "38400", "Some BBS", "17", "Ann Caller",
                             "annie", "20",   minutes, "1",        node};
  std::string text;
  for (int i = 0; i < lines; ++i) text += all[i] + "\r\n";
  return text;
}

std::string boardName(const DoorProcess& door) {
  const std::string config = door.readFile("TALVENIK.CFG");
  // Without a line end the whole text is the name. Trailing blanks go, since the farewell is
  // compared up to the name's last character.
  std::string name = config.substr(0, config.find_first_of("\r\n"));
  while (!name.empty() && name.back() == ' ') name.pop_back();
  return name;
}

TEST(Door32PtyTest, ActivationAndAcknowledgementOverTheInheritedSocket) {
  DoorProcess door;
  // Lower case here and upper case in the other tests, so both spellings of the file name are
  // exercised.
  door.writeFile("door32.sys", door32("2", std::to_string(kHandle)));
  door.startWithHandle(kHandle);
  const std::string intro = door.readUntil("\x1b[11H\x1b[17C60", 5s);
  ASSERT_TRUE(intro.ends_with("\x1b[11H\x1b[17C60")) << intro;
  // Telnet on the socket: its commands are not part of the word.
  door.send(std::string("TBOX\xff\xfb\x01RUN", 10));
  const std::string ack = door.readUntil("TBOXGO", 3s);
  EXPECT_TRUE(ack.ends_with("TBOXGO")) << ack;
  door.hangUp();
  // A caller who hangs up is a normal end: status 0 and nothing logged.
  EXPECT_EQ(0, door.waitForExit(5s));
  EXPECT_EQ("", door.readFile("ERROR.LOG"));
}

TEST(Door32PtyTest, EscapeFromTheClientReturnsToTheBoard) {
  DoorProcess door;
  door.writeFile("DOOR32.SYS", door32("2", std::to_string(kHandle)));
  door.startWithHandle(kHandle);
  ASSERT_TRUE(door.readUntil("\x1b[17C60", 5s).ends_with("\x1b[17C60"));
  door.send("\x1b");
  const std::string farewell = "\x1b[23H\x1b[0CReturning to " + boardName(door);
  const std::string got = door.readUntil(farewell, 5s);
  EXPECT_TRUE(got.ends_with(farewell)) << got;
  EXPECT_EQ(0, door.waitForExit(3s));
}

TEST(Door32PtyTest, EachBadValueLeavesItsLineInTheErrorLog) {
  struct Case {
    const char* what;
    std::string file;
    bool connected;  // the handle a socket; else a pipe
    const char* logged;
  };
  // In the first case the socket is at 7 while the file names 9.
  const Case cases[] = {
      {"handle not open", door32("2", "9"), true,
       "[003]: [DOOR32.SYS line 2: handle 9 is not open]"},
      {"handle not a socket", door32("2", std::to_string(kHandle)), false,
       "[003]: [DOOR32.SYS line 2: handle 7 is not a socket]"},
      {"negative minutes", door32("2", "7", "-1"), true,
       "[003]: [DOOR32.SYS line 9: minutes left \"-1\" is not a whole number of 0 or more]"},
      {"node 0", door32("2", "7", "60", "0"), true,
       "[]: [DOOR32.SYS line 11: node \"0\" is not 1 to 999]"},
      {"node 1000", door32("2", "7", "60", "1000"), true,
       "[]: [DOOR32.SYS line 11: node \"1000\" is not 1 to 999]"},
      {"ten lines", door32("2", "7", "60", "3", 10), true, "[]: [DOOR32.SYS (8) ] Input past end"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DoorProcess door;
    door.writeFile("DOOR32.SYS", c.file);
    door.startWithHandle(kHandle, c.connected);
    EXPECT_EQ(0, door.waitForExit(5s));
    const std::string log = door.readFile("ERROR.LOG");
    EXPECT_TRUE(log.ends_with(std::string(c.logged) + "\r\n")) << log;
    // The tail alone would also match after earlier messages; one newline proves it is the sole
    // entry.
    EXPECT_EQ(1, std::count(log.begin(), log.end(), '\n')) << log;
  }
}

}  // namespace
}  // namespace talvenik::tests
