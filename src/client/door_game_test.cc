// The client's game on the simulated platform, the door's side answered
// word by word on the simulated line.
#include "client/door_game.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/scratch_directory.h"
#include "platform/simulated_line.h"

namespace talvenik::client {
namespace {

const std::string kBoardField = "Test BBS" + std::string(17, ' ');

// A door that hangs up in the middle of a transfer leaves none of the
// transfer's files in the caller's directory.
TEST(DoorGameFilesTest, AHangUpInATransferLeavesNoTemporaryFile) {
  platform::SimulatedPlatform platform;
  platform::ScratchDirectory scratch;
  auto peer = platform::SimulatedPeer::attach(platform);
  ClientPlatform client(platform);
  serial::SerialDriver serial(client);
  serial.setPortLine(1, "simulated");
  serial.openPort(ClientPlatform::openString(19200));
  toolbox::FileLayer files(platform.files());
  display::DirectVideo video(platform);
  toolbox::RandomGenerator random;
  const puzzle::ProtocolConstants protocol;
  DoorLink link(client, serial);
  GameServices services{link, files, video, random, protocol, scratch.path("")};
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

}  // namespace
}  // namespace talvenik::client
