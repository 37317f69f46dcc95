#include "session/file_transfer.h"

#include <gtest/gtest.h>

#include <optional>

#include "platform/simulated_line.h"
#include "puzzle/dialogue.h"
#include "session/door_fixture.h"

namespace talvenik::session {
namespace {

using platform::Micros;
using platform::kSecond;

class SessionFileTransferTest : public DoorFixture {
 public:
  void SetUp() override {
    DoorFixture::SetUp();
    peer_ = platform::SimulatedPeer::attach(platform_);
  }

  // Runs fn on a door whose caller's line is open, and returns how the
  // session ended ("returned" when fn came back with its result in *result).
  template <typename Fn, typename Result>
  SessionEnded run(Fn fn, std::optional<Result>* result) {
    return runDoor([&](Door& door) {
      door.drop.commSpec = "COM1:19200,N,8,1";
      door.config.boardName = "Test Board";
      door.serial.openPort("COM1:19200,N,8,1,RB1024,RTS");
      *result = fn(door);
      throw SessionEnded{"returned"};
    });
  }

  std::shared_ptr<platform::SimulatedPeer> peer_;
};

TEST_F(SessionFileTransferTest, AnnouncementThatNeverComesEndsTheSessionSilently) {
  std::optional<transfer::ReceiveResult> result;
  SessionEnded end = run(
      [&](Door& door) {
        return receiveFile(door, dir_ / "IN.TB", {"Receiving", puzzle::kDialogueStatus});
      },
      &result);
  EXPECT_EQ("", end.message);
  EXPECT_FALSE(result);              // never returned
  EXPECT_EQ("", peer_->sentText());  // nothing, not even a farewell
  EXPECT_GT(platform_.now(), 60 * kSecond);
}

TEST_F(SessionFileTransferTest, CarrierLossWhileSendingEndsTheSessionSilently) {
  writeFile("OUT.TB", std::string(300, 'x'));
  peer_->answer("send", "rec");
  peer_->dropCarrierAt(2 * kSecond);
  std::optional<transfer::SendResult> result;
  SessionEnded end = run(
      [&](Door& door) {
        return sendFile(door, dir_ / "OUT.TB", {"Sending", puzzle::kDialogueStatus});
      },
      &result);
  EXPECT_EQ("", end.message);
  EXPECT_FALSE(result);  // never returned
}

// A receiver that answers "rec" and then keeps the door waiting: the
// caller's time ends the session inside the transfer, the transfer
// cancelled first.
TEST_F(SessionFileTransferTest, OnlineTimeOverInATransferEndsTheSession) {
  writeFile("OUT.TB", std::string(300, 'x'));
  peer_->answer("send", "rec");
  std::optional<transfer::SendResult> result;
  Micros ended = 0;
  SessionEnded end = run(
      [&](Door& door) {
        door.sessionEnd = door.secondsNow() + 20;
        try {
          return sendFile(door, dir_ / "OUT.TB", {"Sending", puzzle::kDialogueStatus});
        } catch (const SessionEnded&) {
          ended = platform_.now();
          throw;
        }
      },
      &result);
  const std::string message = "Your on-line time has expired.  Returning to Test Board";
  EXPECT_EQ(message, end.message);
  EXPECT_FALSE(result);  // never returned
  EXPECT_EQ("send\x18\x18\x18\x18\x18\x1b[23H\x1b[0C" + message, peer_->sentText());
  EXPECT_LT(ended, 23 * kSecond);
}

TEST_F(SessionFileTransferTest, OtherResultsComeBackToTheCaller) {
  // A file that is not there is the transfer's own result: the session goes on.
  peer_->answer("send", "rec");
  std::optional<transfer::SendResult> result;
  SessionEnded end = run(
      [&](Door& door) {
        return sendFile(door, dir_ / "MISSING.TB", {"Sending", puzzle::kDialogueStatus});
      },
      &result);
  EXPECT_EQ("returned", end.message);
  EXPECT_EQ(transfer::SendResult::kNoFile, result);  // no such file, found after the announcement
}

}  // namespace
}  // namespace talvenik::session
