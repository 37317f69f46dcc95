/*
 * Runs the two set-up routes against a simulated platform and checks the board, the screen, the
 * bytes sent and the clock. The fixture builds a seeded door whose picture cells carry tile
 * numbers, so a test can read back from video memory which tile was drawn where. A simulated peer
 * plays the client and answers placements only when a test asks it to. Time is the platform's own,
 * so long waits can be checked by its clock.
 */
#include "session/puzzle_setup.h"

#include <gtest/gtest.h>

#include "platform/simulated_line.h"
#include "puzzle/saved_puzzle.h"
#include "puzzle/scramble.h"
#include "session/command_input.h"
#include "session/door_fixture.h"

namespace talvenik::session {
namespace {

using platform::kSecond;

class PuzzleSetUpTest : public DoorFixture {
 public:
  // The peer is attached for local games too, so that those tests can show that nothing was sent.
  void SetUp() override {
    DoorFixture::SetUp();
    peer_ = platform::SimulatedPeer::attach(platform_);
  }

  // Each call replaces door_, so a reference from an earlier call must not be used afterwards. The
  // seed fixes the arrangement, which lets a test draw the same one itself.
  Door& door(bool remote, uint32_t seed) {
    door_ = std::make_unique<Door>(platform_);
    door_->config.boardName = "Test Board";
    door_->drop.commSpec = remote ? "COM1:19200,N,8,1" : "LOCAL";
    if (remote) door_->serial.openPort("COM1:19200,N,8,1,RB1024,RTS");
    door_->random.seed(seed);
    // Every cell of the picture names its tile, so a drawn tile shows which it is.
    for (int cell = 0; cell < 2000; ++cell) {
      const int row = cell / 80, column = cell % 80;
      // Tiles are 5 rows by 10 columns, 8 to a picture row, numbered from 1. Cell row 12, column
      // 34 gives 1 + 2 * 8 + 3 = 20.
      door_->pictureImage.bytes[cell * 2] = static_cast<uint8_t>(1 + (row / 5) * 8 + column / 10);
      door_->pictureImage.bytes[cell * 2 + 1] = 0x1E;
    }
    return *door_;
  }

  // The tile shown at position p, read from the screen's top-left cell of it.
  int tileOnScreen(int p) {
    // Screen rows and columns count from 1 and video cells from 0, hence both subtractions.
    const int cell = (puzzle::screenRowOf(p) - 1) * 80 + puzzle::screenColumnOf(p) - 1;
    return platform_.simulatedConsole().video().character(cell);
  }

  // A client that echoes each placement once it is complete, behind noise.
  void echoPlacements(platform::Micros delay = 0) {
    peer_->onTransmit([this, delay](uint8_t byte) {
      pending_ += static_cast<char>(byte);
      // Bytes gather until 0xFB closes the placement. "0723\xFB" is then answered with "z07y": the
      // position alone, between two stray letters.
      if (byte != 0xFB) return;
      const std::string echo = "z" + pending_.substr(0, 2) + "y";
      pending_.clear();
      if (delay == 0) {
        peer_->deliver(echo);
      } else {
        peer_->deliverAt(platform_.now() + delay, echo);
      }
    });
  }

  std::shared_ptr<platform::SimulatedPeer> peer_;
  std::string pending_;
};

// A seed whose arrangement puts tile 23 at position 7.
uint32_t seedWithTile23At7() {
  // The loop has no upper bound and ends only when a seed fits.
  for (uint32_t seed = 1;; ++seed) {
    toolbox::RandomGenerator random(seed);
    if (puzzle::drawArrangement(random)[7] == 23) return seed;
  }
}

TEST_F(PuzzleSetUpTest, NewPuzzleIsToldToTheClientPlaceByPlace) {
  const uint32_t seed = seedWithTile23At7();
  Door& d = door(true, seed);
  echoPlacements(30 * kSecond);  // late, but within the minute
  setUpNewPuzzle(d);

  // A second generator with the same seed repeats the door's draw, which holds only while set-up
  // takes nothing from door.random before drawing the arrangement.
  toolbox::RandomGenerator random(seed);
  const puzzle::TileArray expected = puzzle::drawArrangement(random);
  std::string placements;
  for (int p = 2; p <= 40; ++p) placements += puzzle::placementText(p, expected[p]);
  EXPECT_EQ(placements, peer_->sentText());
  EXPECT_NE(std::string::npos, placements.find("0723\xFB"));
  EXPECT_EQ(expected, d.board.tileAt);
  for (int p = 2; p <= 40; ++p) EXPECT_EQ(expected[p], tileOnScreen(p)) << p;
  EXPECT_EQ(' ', tileOnScreen(1));  // the hole stays blank
  EXPECT_EQ(1, d.board.holePosition);
  EXPECT_EQ(1, d.board.holeScreenRow);
  EXPECT_EQ(1, d.board.holeScreenColumn);
  EXPECT_EQ(puzzle::Direction::kWest, d.board.direction);
  EXPECT_TRUE(d.board.clockShown);
  // The echoes took many minutes, so this fails if the start is taken before the placements.
  EXPECT_EQ(d.secondsNow(), d.board.gameStart);
  // 39 placements at 30 seconds each make at least 1170 simulated seconds.
  EXPECT_GE(platform_.now(), 39 * 30 * kSecond);
}

TEST_F(PuzzleSetUpTest, LocalNewPuzzleSendsNothing) {
  Door& d = door(false, 5);
  // Row 25 as the sysop sees it before the bottom tiles cover it.
  std::string row25;
  int attribute = -1;
  platform_.simulatedConsole().onPresent([&](const platform::VideoMemory& video) {
    // Once a frame has been kept, later ones are ignored. A frame whose cell at column 30, inside
    // the message, lacks attribute 4 is dropped and the next one tried.
    if (attribute >= 0) return;
    for (int c = 0; c < 80; ++c) row25 += static_cast<char>(video.character(24 * 80 + c));
    attribute = video.attribute(24 * 80 + 30);
    if (attribute != 4) row25.clear(), attribute = -1;
  });
  setUpNewPuzzle(d);
  EXPECT_EQ("", peer_->sentText());
  EXPECT_EQ(0, platform_.now());
  EXPECT_TRUE(puzzle::isSolvable(d.board.tileAt));
  EXPECT_EQ(std::string(22, ' ') + "Scrambling picture file.  Please wait" + std::string(21, ' '),
            row25);
}

// No echo is set up, so the wait after the first placement, for position 2, runs out and throws.
TEST_F(PuzzleSetUpTest, MissingEchoEndsTheSession) {
  Door& d = door(true, 5);
  try {
    setUpNewPuzzle(d);
    ADD_FAILURE() << "returned";
  } catch (const SessionEnded& end) {
    EXPECT_EQ("TimeOut! Returning to Test Board", end.message);
  }
  EXPECT_EQ(0u, peer_->sentText().find("02"));
}

TEST_F(PuzzleSetUpTest, SavedGameIsRestoredWithItsClock) {
  Door& d = door(false, 5);
  puzzle::PuzzleBoard saved;
  saved.tileAt[1] = 40;
  // Tiles run downwards from 40 at position 1 to 1 at position 40. No picture offsets are set
  // here, so the right tiles appear only if encoding or reading the text supplies them.
  for (int p = 2; p <= 40; ++p) saved.tileAt[p] = static_cast<int16_t>(41 - p);
  puzzle::setHole(saved, 1);
  saved.direction = puzzle::Direction::kEast;
  saved.clockShown = false;
  restorePuzzle(d, puzzle::encodeSavedPuzzle(saved, 754, "FIG2.PUZ"));
  EXPECT_EQ(saved.tileAt, d.board.tileAt);
  EXPECT_EQ(puzzle::Direction::kEast, d.board.direction);
  EXPECT_FALSE(d.board.clockShown);
  for (int p = 1; p <= 40; ++p) EXPECT_EQ(saved.tileAt[p], tileOnScreen(p)) << p;
  EXPECT_EQ(d.secondsNow() - 754, d.board.gameStart);
  EXPECT_EQ("", peer_->sentText());
  // The clock goes on from the time played.
  int16_t clock = -1;
  // Queued beforehand, so that commandInput has a key to take.
  platform_.simulatedConsole().pushKey({13, 0});
  commandInput(d, clock, "UDLRCEHSTQ", false);
  std::string shown;
  for (int c = 0; c < 8; ++c) {
    shown += static_cast<char>(platform_.simulatedConsole().video().character(3 * 80 + 1 + c));
  }
  // 754 seconds are 12 minutes and 34 seconds.
  EXPECT_EQ("00:12:34", shown);
}

TEST_F(PuzzleSetUpTest, RefusedSavedGameScramblesANewPuzzle) {
  Door& d = door(false, 5);
  std::string text(119, ' ');
  restorePuzzle(d, text);
  // The blank text holds no arrangement, so tile 40 at the hole's place comes from the new
  // scramble.
  EXPECT_EQ(40, d.board.tileAt[1]);
  EXPECT_TRUE(puzzle::isPermutation(d.board.tileAt));
  EXPECT_EQ(puzzle::Direction::kWest, d.board.direction);
}

}  // namespace
}  // namespace talvenik::session
