// DOOR32.SYS, read when DOOR.SYS is missing: the caller's line by its
// inherited handle, and each value that is no such thing logged.
#include <gtest/gtest.h>

#include "session/caller_activation.h"
#include "session/door_fixture.h"
#include "session/door_run.h"
#include "session/start_up.h"

namespace talvenik::session {
namespace {

class Door32Test : public DoorFixture {
 protected:
  static std::vector<std::string> door32Lines() {
    // Lines 1..11: type, handle, speed, board software, record, real name,
    // handle, security, minutes left, emulation, node.
    return {"2", "5", "115200", "Some BBS 1.0", "17", "Ann Caller", "annie", "20", "60", "1", "7"};
  }
  void SetUp() override {
    DoorFixture::SetUp();
    platform_.setInheritedHandle(5, platform::HandleKind::kSocket);
    platform_.setInheritedHandle(6, platform::HandleKind::kTerminal);
  }
  // Reads the drop file; returns what ERROR.LOG holds afterwards.
  std::string readAndLog(const std::vector<std::string>& lines) {
    writeLines("door32.sys", lines);
    runDoor([](Door& door) {
      readDropFile(door, dropFileFormats());
      throw SessionEnded{};
    });
    return readFile("ERROR.LOG");
  }
};

TEST_F(Door32Test, SocketHandleBecomesATelnetLine) {
  EXPECT_EQ("", readAndLog(door32Lines()));
  EXPECT_EQ("COM0:115200,N,8,1", door_->drop.commSpec);
  EXPECT_EQ("telnet:fd:5", door_->drop.lineName);
  EXPECT_EQ("007", door_->drop.nodeTag);
  EXPECT_EQ("Ann Caller", door_->drop.callerName);
  EXPECT_EQ(3600, door_->drop.secondsLeft);
  EXPECT_TRUE(door_->remote());
  // The handed line is the caller's, whatever the port settings say.
  platform_.setEnvironment("WCBASEID", "3F8");
  platform_.setEnvironment("WCIRQID", "4");
  EXPECT_FALSE(callerPort(*door_).atBase);
  EXPECT_EQ("telnet:fd:5", callerLine(*door_));
}

// The caller's name reaches the tables and bulletins cleaned, from either
// drop file.
TEST_F(Door32Test, CallersNameIsCleanedAsItIsRead) {
  const std::string hostile = "\x1b[5mEve\x9BK \x82\xA4";
  const std::string kept = "?[5mEvecK e\xA4";
  std::vector<std::string> lines = door32Lines();
  lines[5] = hostile;
  EXPECT_EQ("", readAndLog(lines));
  EXPECT_EQ(kept, door_->drop.callerName);

  std::filesystem::remove(dir_ / "door32.sys");
  std::vector<std::string> drop = dropLines();
  drop[9] = hostile;
  writeLines("DOOR.SYS", drop);
  runDoor([](Door& door) {
    readDropFile(door, dropFileFormats());
    throw SessionEnded{};
  });
  EXPECT_EQ(kept, door_->drop.callerName);
}

TEST_F(Door32Test, OtherKindsOfLine) {
  auto lines = door32Lines();
  lines[0] = "1";
  lines[1] = "6";
  lines[5] = "";  // no real name: the handle
  lines[10] = "999";
  EXPECT_EQ("", readAndLog(lines));
  EXPECT_EQ("fd:6", door_->drop.lineName);
  EXPECT_EQ("annie", door_->drop.callerName);
  EXPECT_EQ("999", door_->drop.nodeTag);

  lines = door32Lines();
  lines[0] = "0";
  lines[1] = "0";
  EXPECT_EQ("", readAndLog(lines));
  EXPECT_EQ("LOCAL", door_->drop.commSpec);
  EXPECT_FALSE(door_->remote());

  // A socket's speed means nothing; one that is no speed is not held against it.
  lines = door32Lines();
  lines[2] = "0";
  EXPECT_EQ("", readAndLog(lines));
  EXPECT_EQ("COM0:38400,N,8,1", door_->drop.commSpec);
}

TEST_F(Door32Test, DoorSysIsReadFirst) {
  writeLines("DOOR.SYS", dropLines());
  EXPECT_EQ("", readAndLog(door32Lines()));
  EXPECT_EQ("COM2:38400,N,8,1", door_->drop.commSpec);
  EXPECT_EQ("", door_->drop.lineName);
}

TEST_F(Door32Test, EachBadValueIsLogged) {
  struct Case {
    int line;  // from 1
    const char* value;
    const char* logged;
  };
  const std::string longName(81, 'n');
  const Case cases[] = {
      {1, "3", "[]: [DOOR32.SYS line 1: communication type \"3\" is not 0, 1 or 2]"},
      {2, "9", "[007]: [DOOR32.SYS line 2: handle 9 is not open]"},
      {2, "6", "[007]: [DOOR32.SYS line 2: handle 6 is not a socket]"},
      {2, "x", "[007]: [DOOR32.SYS line 2: handle \"x\" is not a number]"},
      {9, "-5",
       "[007]: [DOOR32.SYS line 9: minutes left \"-5\" is not a whole number of 0 or more]"},
      {9, "2", "[007]: [Not enough time to play Talvenik Box]"},
      {11, "0", "[]: [DOOR32.SYS line 11: node \"0\" is not 1 to 999]"},
      {11, "1000", "[]: [DOOR32.SYS line 11: node \"1000\" is not 1 to 999]"},
      {11, "", "[]: [DOOR32.SYS line 11: node \"\" is not 1 to 999]"},
      {12, "", "[]: [DOOR32.SYS (8) ] Input past end"},  // a file of 10 lines
      {6, longName.c_str(), "[]: [DOOR32.SYS (5) ] Buffer too small"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.line) + ": " + c.value);
    std::filesystem::remove(dir_ / "ERROR.LOG");
    auto lines = door32Lines();
    if (c.line == 12) {
      lines.resize(10);
    } else {
      lines[c.line - 1] = c.value;
    }
    EXPECT_EQ(std::string("12-22-2026 13:05:10 ") + c.logged + "\r\n", readAndLog(lines));
  }
  // A serial line needs a speed the port can run.
  std::filesystem::remove(dir_ / "ERROR.LOG");
  auto lines = door32Lines();
  lines[0] = "1";
  lines[2] = "0";
  EXPECT_EQ("12-22-2026 13:05:10 [007]: [DOOR32.SYS line 3: speed \"0\" is not 2 to 115200]\r\n",
            readAndLog(lines));
}

}  // namespace
}  // namespace talvenik::session
