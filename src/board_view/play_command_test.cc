// A command carried out as both sides carry it out: what it does to the
// board, and the screens it lays over the board for the side's own wait.
#include "board_view/play_command.h"

#include <optional>
#include <vector>

#include "board_view/board_view_fixture.h"

namespace talvenik::board_view {
namespace {

class PlayCommandTest : public BoardViewFixture {
 protected:
  using CommandCode = puzzle::CommandCode;
  Turn carryOut(CommandCode code) {
    return carryOutCommand(side_, board_, *puzzle::commandFor(code));
  }

  ScreenImage saved_;
  toolbox::RandomGenerator random_{5};
  std::vector<OverBoard> waits_;
  bool keyComes_ = true;  // what the side's wait for a key answers
  PlaySide side_{.video = video_,
                 .picture = picture_,
                 .playGraphics = graphics_,
                 .saved = saved_,
                 .random = random_,
                 .viewer = puzzle::Viewer::kCaller,
                 .helpInfoLine = [] { return std::string("BOARD: Test Board"); },
                 .waitForKey =
                     [this](OverBoard screen) {
                       waits_.push_back(screen);
                       return keyComes_;
                     }};
};

TEST_F(PlayCommandTest, BoardCommandsSelectSlideSwitchAndQuit) {
  layBoard(19);
  struct Case {
    CommandCode code;
    puzzle::Direction direction;
  };
  const Case selects[] = {{puzzle::kCommandUp, puzzle::Direction::kNorth},
                          {'2', puzzle::Direction::kSouth},  // the digit, as its arrow
                          {puzzle::kCommandLeft, puzzle::Direction::kEast},
                          {puzzle::kCommandRight, puzzle::Direction::kWest}};
  for (const Case& c : selects) {
    EXPECT_EQ(Turn::kGoOn, carryOut(c.code));
    EXPECT_EQ(c.direction, board_.direction) << c.code;
  }
  EXPECT_TRUE(frames_.empty());  // selecting draws nothing

  EXPECT_EQ(Turn::kGoOn, carryOut(puzzle::kCommandClock));
  EXPECT_FALSE(board_.clockShown);
  EXPECT_EQ(Turn::kGoOn, carryOut(puzzle::kCommandClock));
  EXPECT_TRUE(board_.clockShown);

  // A move that leaves the picture unsolved goes on; the one that solves it
  // ends the game.
  EXPECT_EQ(Turn::kGoOn, carryOut(puzzle::kCommandMove));  // West: the tile from 20
  EXPECT_EQ(20, board_.holePosition);
  EXPECT_EQ(5u, frames_.size());
  layBoard(39);
  board_.direction = puzzle::Direction::kWest;
  EXPECT_EQ(Turn::kSolved, carryOut(puzzle::kCommandMove));
  EXPECT_EQ(Turn::kQuit, carryOut(puzzle::kCommandQuit));
  EXPECT_TRUE(waits_.empty());
}

// Where the line cannot carry the steps, a slide is one picture: the tiles
// moved, the new arrow, and the clock in the new hole where it is shown.
TEST_F(PlayCommandTest, ASlideDrawnAtOnceIsOnePictureWithTheArrowAndTheClock) {
  side_.animateSlides = false;
  int clocks = 0;
  side_.drawClock = [&] {
    ++clocks;
    video_.printAt("00:00:07", board_.holeScreenRow + 3, board_.holeScreenColumn + 1, 0x0B);
  };
  for (const bool clockShown : {true, false}) {
    SCOPED_TRACE(clockShown ? "clock shown" : "clock hidden");
    layBoard(19);
    board_.direction = puzzle::Direction::kWest;
    board_.clockShown = clockShown;
    clocks = 0;
    EXPECT_EQ(Turn::kGoOn, carryOut(puzzle::kCommandMove));  // the tile from 20
    EXPECT_EQ(20, board_.holePosition);
    ASSERT_EQ(1u, frames_.size());
    EXPECT_EQ(clockShown ? 1 : 0, clocks);
    const std::string clock =
        text(frames_[0], board_.holeScreenRow + 3, board_.holeScreenColumn + 1, 8);
    EXPECT_EQ(clockShown, clock == "00:00:07") << clock;
    drawArrow(video_, graphics_, board_);
    if (clockShown) side_.drawClock();
    EXPECT_EQ(frames_[0], screen()) << "the picture lacks the arrow or the clock";
  }
}

TEST_F(PlayCommandTest, ScreensOverTheBoardWaitForTheSidesKey) {
  struct Case {
    CommandCode code;
    OverBoard screen;
  };
  const Case cases[] = {{puzzle::kCommandHelp, OverBoard::kHelp},
                        {puzzle::kCommandPicture, OverBoard::kPicture},
                        {puzzle::kCommandNumbers, OverBoard::kNumbers}};
  for (const Case& c : cases) {
    for (const bool keyComes : {true, false}) {
      layBoard(19);
      drawArrow(video_, graphics_, board_);
      const Frame board = screen();
      const puzzle::PuzzleBoard before = board_;
      waits_.clear();
      keyComes_ = keyComes;
      // The key ends the screen and the board comes back; a game that ended
      // in the wait leaves the screen as it was.
      EXPECT_EQ(keyComes ? Turn::kGoOn : Turn::kEnded, carryOut(c.code)) << c.code;
      EXPECT_EQ(std::vector<OverBoard>{c.screen}, waits_) << c.code;
      EXPECT_EQ(keyComes, board == screen()) << c.code;
      EXPECT_EQ(before.tileAt, board_.tileAt);
    }
  }
}

}  // namespace
}  // namespace talvenik::board_view
