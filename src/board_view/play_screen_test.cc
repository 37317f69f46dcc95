// The board as both sides draw it: the slide step by step, the refused move,
// the arrow, and the screens laid over the board.
#include "board_view/play_screen.h"

#include <cstring>

#include "board_view/board_view_fixture.h"
#include "toolbox/text.h"

namespace talvenik::board_view {
namespace {

using PlayScreenTest = BoardViewFixture;

TEST_F(PlayScreenTest, SlideDrawsFiveStepsAndBlanksTheStripLeftBehind) {
  // The hole at position 19: row 3, column 3 (screen row 11, column 21).
  struct Case {
    puzzle::Direction direction;
    int source;
    // The first step: where the tile is drawn and the strip blanked.
    int tileTop, tileLeft, stripTop, stripLeft, stripBottom, stripRight;
  };
  const Case cases[] = {
      {puzzle::Direction::kNorth, 11, 7, 21, 6, 21, 6, 30},     // k = 4: from above
      {puzzle::Direction::kSouth, 27, 15, 21, 20, 21, 20, 30},  // from below
      {puzzle::Direction::kEast, 18, 11, 13, 11, 11, 15, 12},   // k = 8: from the left
      {puzzle::Direction::kWest, 20, 11, 29, 11, 39, 15, 40},   // from the right
  };
  for (const Case& c : cases) {
    layBoard(19);
    board_.direction = c.direction;
    const std::string_view name = puzzle::directionWord(c.direction);
    const platform::Micros before = host_.now();
    ASSERT_TRUE(slideTile(video_, picture_, board_)) << name;
    // One present a step, each step a tick's pause.
    ASSERT_EQ(5u, frames_.size()) << name;
    EXPECT_GE(host_.now() - before, 4 * 54'000) << name;
    EXPECT_TRUE(shows(frames_[0], c.tileTop, c.tileLeft, c.tileTop + 4, c.tileLeft + 9, c.source))
        << name;
    EXPECT_TRUE(shows(frames_[0], c.stripTop, c.stripLeft, c.stripBottom, c.stripRight, 0)) << name;
    // The tile lies in the old hole, its own place is blank.
    EXPECT_TRUE(shows(frames_[4], 11, 21, 15, 30, c.source)) << name;
    const int top = puzzle::screenRowOf(c.source), left = puzzle::screenColumnOf(c.source);
    EXPECT_TRUE(shows(frames_[4], top, left, top + 4, left + 9, 0)) << name;
    EXPECT_EQ(c.source, board_.holePosition);
    EXPECT_EQ(c.source, board_.tileAt[19]);
  }
}

// For a line that cannot carry the steps: one present of the last step at
// once, the screen and the board as after the animated slide.
TEST_F(PlayScreenTest, ASlideNotAnimatedIsItsLastStepAtOnce) {
  using puzzle::Direction;
  for (const Direction direction :
       {Direction::kNorth, Direction::kSouth, Direction::kEast, Direction::kWest}) {
    SCOPED_TRACE(puzzle::directionWord(direction));
    layBoard(19);
    board_.direction = direction;
    ASSERT_TRUE(slideTile(video_, picture_, board_));
    const Frame animated = screen();
    const puzzle::PuzzleBoard animatedBoard = board_;

    layBoard(19);
    board_.direction = direction;
    const platform::Micros before = host_.now();
    ASSERT_TRUE(slideTile(video_, picture_, board_, false));
    EXPECT_EQ(1u, frames_.size());
    EXPECT_EQ(before, host_.now());
    EXPECT_TRUE(animated == screen());
    EXPECT_EQ(animatedBoard.holePosition, board_.holePosition);
    EXPECT_TRUE(animatedBoard.tileAt == board_.tileAt);
  }
}

TEST_F(PlayScreenTest, MoveAgainstTheEdgeDrawsNothing) {
  layBoard(1);
  board_.direction = puzzle::Direction::kNorth;
  EXPECT_FALSE(slideTile(video_, picture_, board_));
  EXPECT_TRUE(frames_.empty());
  EXPECT_EQ(1, board_.holePosition);
}

TEST_F(PlayScreenTest, ArrowOfEachDirectionComesFromItsColumnOfThePlayGraphics) {
  const std::pair<puzzle::Direction, int> cases[] = {{puzzle::Direction::kNorth, 1},
                                                     {puzzle::Direction::kSouth, 11},
                                                     {puzzle::Direction::kWest, 21},
                                                     {puzzle::Direction::kEast, 31}};
  for (const auto& [direction, column] : cases) {
    layBoard(19);
    graphics_.bytes[(column - 1) * 2] = 'A';  // the arrow's corner cell
    board_.direction = direction;
    drawArrow(video_, graphics_, board_);
    EXPECT_EQ('A', character(screen(), 11, 21)) << puzzle::directionWord(direction);
    graphics_.bytes[(column - 1) * 2] = 'w';
  }
}

TEST_F(PlayScreenTest, TileNumbersAtEachPlaceAndTheScreenComesBack) {
  layBoard(19);
  drawArrow(video_, graphics_, board_);
  const Frame board = screen();
  frames_.clear();
  ScreenImage saved;
  openTileNumbers(video_, board_, saved);
  ASSERT_EQ(1u, frames_.size());  // presented once
  const Frame numbers = screen();
  EXPECT_EQ("01", text(numbers, 3, 5, 2));
  EXPECT_EQ("19", text(numbers, 23, 75, 2));  // position 40 holds tile 19
  EXPECT_EQ("w", text(numbers, 13, 25, 1));   // the hole keeps its arrow
  EXPECT_EQ(0x0F, attribute(numbers, 3, 5));
  EXPECT_NE(std::string::npos, text(numbers, 25, 1, 80).find("Press any key to continue."));
  restoreScreen(video_, saved);
  EXPECT_EQ(board, screen());
}

TEST_F(PlayScreenTest, EachSidesHelpListsItsOwnKeysOverTheCommonBox) {
  struct Case {
    puzzle::Viewer side;
    const char* info;
    std::string quit;
    std::string thirdKey;
    bool note;  // the caller's letters, which only the sysop needs
  };
  const Case cases[] = {
      {puzzle::Viewer::kSysop, "USER: Ann Caller", "quit (a local game is saved)", "Esc", true},
      {puzzle::Viewer::kCaller, "BOARD: Test Board", "quit (kept for next time)", "Ctrl-]", false},
      {puzzle::Viewer::kTerminal, "USER: Ann Caller", "quit (kept for next time)", "Ctrl-L", false},
  };
  for (const Case& c : cases) {
    layBoard(19);
    const Frame board = screen();
    graphics_.bytes[((6 - 1) * 80) * 2] = 'h';  // the box's corner, row 6 column 1
    frames_.clear();
    ScreenImage saved;
    openHelp(video_, graphics_, c.side, c.info, saved);
    EXPECT_EQ(1u, frames_.size());
    const Frame help = screen();
    EXPECT_EQ('h', character(help, 6, 11));
    EXPECT_EQ("F1, H or ?", text(help, 14, 14, 10));
    EXPECT_EQ(0x1E, attribute(help, 14, 14));
    EXPECT_EQ(c.quit, text(help, 15, 35, static_cast<int>(c.quit.size())));
    EXPECT_EQ(c.thirdKey, text(help, 16, 14, static_cast<int>(c.thirdKey.size())));
    EXPECT_EQ(c.note, text(help, 17, 17, 47) == "The caller's program sends U D L R E S C T H Q.");
    EXPECT_EQ(std::string(c.info) + std::string(52 - std::strlen(c.info), ' '),
              text(help, 18, 15, 52));
    EXPECT_EQ(0x1B, attribute(help, 18, 15));
    EXPECT_EQ(board, Frame(saved.bytes.begin(), saved.bytes.begin() + 4000));
    closeHelp(video_, picture_, saved, 1);
    EXPECT_EQ(board, screen());
  }
}

TEST_F(PlayScreenTest, WholePictureComesAndGoesWithTheSameEffect) {
  layBoard(19);
  const Frame board = screen();
  ScreenImage saved;
  openWholePicture(video_, picture_, saved, 3);
  EXPECT_EQ(19, character(screen(), 11, 21));  // the hole's place shows its tile
  closeWholePicture(video_, picture_, saved, 3);
  EXPECT_EQ(board, screen());
}

TEST_F(PlayScreenTest, StartPromptNamesTheHelpKey) {
  showStartPrompt(video_);
  const std::string row = text(screen(), 25, 1, 80);
  EXPECT_EQ(std::string(kStartPrompt), toolbox::trimBlanks(row));
  EXPECT_NE(std::string::npos, row.find("F1 or H"));
  EXPECT_EQ(0x04, attribute(screen(), 25, 1));
}

TEST_F(PlayScreenTest, EffectsAreChosenFromOneToTheCount) {
  toolbox::RandomGenerator random(1234);
  std::vector<int> seen(13, 0);
  for (int i = 0; i < 2000; ++i) ++seen[chooseEffect(random, kPictureEffects)];
  EXPECT_EQ(0, seen[0]);
  for (int effect = 1; effect <= 12; ++effect) EXPECT_LT(0, seen[effect]) << effect;
}

}  // namespace
}  // namespace talvenik::board_view
