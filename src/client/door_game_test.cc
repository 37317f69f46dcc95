// The client's game on the simulated platform, the door's side answered
// word by word on the simulated line.
#include "client/door_game.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/scratch_directory.h"
#include "platform/simulated_line.h"
#include "puzzle/score_file.h"
#include "transfer/transfer_fixture.h"

namespace talvenik::client {
namespace {

const std::string kBoardField = "Test BBS" + std::string(17, ' ');

// The client on a simulated line, its caller's files in a scratch directory.
class DoorGameFilesTest : public testing::Test {
 protected:
  DoorGameFilesTest()
      : peer(platform::SimulatedPeer::attach(platform)), client(platform), serial(client) {
    serial.setPortLine(1, "simulated");
    serial.openPort(ClientPlatform::openString(19200));
  }

  GameServices gameServices() {
    return GameServices{link, files, video, random, protocol, scratch.path(""), {}};
  }

  platform::SimulatedPlatform platform;
  platform::ScratchDirectory scratch;
  std::shared_ptr<platform::SimulatedPeer> peer;
  ClientPlatform client;
  serial::SerialDriver serial;
  toolbox::FileLayer files{platform.files()};
  display::DirectVideo video{platform};
  toolbox::RandomGenerator random;
  const puzzle::ProtocolConstants protocol;
  DoorLink link{client, serial};
};

// A door that hangs up in the middle of a transfer leaves none of the
// transfer's files in the caller's directory.
TEST_F(DoorGameFilesTest, AHangUpInATransferLeavesNoTemporaryFile) {
  GameServices services = gameServices();
  peer->deliver("0.1\xE1");
  peer->answer("ver", kBoardField);
  peer->answer("bbs", "SYNCH");
  peer->answer("send", "rec");  // the client's score file starts, then the line goes
  peer->dropCarrierAt(30'000'000);
  EXPECT_EQ(GameEnd::kLineLost, playDoorGame(services).end);
  for (const auto& entry : std::filesystem::directory_iterator(scratch.dir_)) {
    ADD_FAILURE() << entry.path() << " is left";
  }
}

// The caller's score file goes from memory to the door's block receiver
// as it is kept; a door that hangs up before its answer changes nothing.
TEST_F(DoorGameFilesTest, TheCallersScoresGoToTheDoorsReceiverAsKept) {
  puzzle::ScoreTables tables = puzzle::freshScoreTables();
  tables.table[0] = puzzle::makeScoreRecord(317, "Ann Caller", "Other BBS");
  const std::string kept = puzzle::encodeScoreFile(tables, protocol.scoreKey);
  scratch.writeFile(kCallerScoreFile, kept);
  GameServices services = gameServices();
  peer->deliver("0.1\xE1");
  peer->answer("ver", kBoardField);
  peer->answer("bbs", "SYNCH");
  transfer::ScriptedReceiver door(platform, *peer, transfer::kCrcRequest);
  peer->dropCarrierAt(30'000'000);  // instead of sending its own
  EXPECT_EQ(GameEnd::kLineLost, playDoorGame(services).end);
  EXPECT_EQ(transfer::padded(kept), door.received());
  EXPECT_EQ(1, door.eots());
  EXPECT_EQ(kept, scratch.readFile(kCallerScoreFile));
}

}  // namespace
}  // namespace talvenik::client
