// The play loop on the simulated platform: the help and tile-number screens
// come and go with a key, the win enters the time and ends on the win screen.
#include "session/play_loop.h"

#include <gtest/gtest.h>

#include <cstring>

#include "board_view/board_view_fixture.h"
#include "session/door_fixture.h"
#include "session/puzzle_setup.h"
#include "session/win_celebration.h"

namespace talvenik::session {
namespace {

using Screen = std::vector<uint8_t>;

class PlayLoopTest : public DoorFixture {
 protected:
  void SetUp() override {
    DoorFixture::SetUp();
    platform_.simulatedConsole().onPresent([this](const platform::VideoMemory& video) {
      frames_.emplace_back(video.bytes(), video.bytes() + 4000);
    });
  }

  // A door with a picture whose every cell holds its tile's number and the
  // board solved but for the hole at `hole` (the hole's tile at 40).
  template <typename Fn>
  SessionEnded withBoard(int hole, Fn fn) {
    return runDoor([&](Door& door) {
      door.drop.commSpec = "LOCAL";
      door.drop.callerName = "Ann Caller";
      door.config.boardName = "Test Board";
      door.pictureImage = board_view::numberedPicture();
      for (int cell = 0; cell < 2000; ++cell) {
        door.playGraphics().bytes[cell * 2] = 'w';
        door.playGraphics().bytes[cell * 2 + 1] = 0x1E;
      }
      door.board = board_view::solvedButForHole(hole);
      board_view::drawBoard(door.video, door.pictureImage, door.board);
      frames_.clear();
      fn(door);
      throw SessionEnded{"done"};
    });
  }

  static uint8_t character(const Screen& screen, int row, int column) {
    return screen[((row - 1) * 80 + column - 1) * 2];
  }

  std::vector<Screen> frames_;
};

TEST_F(PlayLoopTest, HelpAndTileNumbersComeAndGoWithAKey) {
  writeInstallation("COM0:");
  platform::SimulatedConsole& console = platform_.simulatedConsole();
  while (console.readKey()) {
  }
  // Help (F1) and its key, tile numbers and their key, quit, the closing key.
  console.pushKey(platform::Key{0, 59});
  console.pushText(" C Q ");
  withBoard(19, [&](Door& door) {
    door.sessionEnd = door.secondsNow() + 754;
    playPuzzle(door);
  });
  auto text = [](const Screen& screen, int row, int column, int length) {
    std::string line;
    for (int i = 0; i < length; ++i) line += static_cast<char>(character(screen, row, column + i));
    return line;
  };
  const Screen* help = nullptr;
  const Screen* numbers = nullptr;
  size_t numbersAt = 0;
  for (size_t i = 0; i < frames_.size(); ++i) {
    if (!help && text(frames_[i], 18, 48, 10) == "TIME LEFT:") help = &frames_[i];
    if (!numbers && text(frames_[i], 3, 5, 2) == "01") numbers = &frames_[i], numbersAt = i;
  }
  ASSERT_TRUE(help);
  EXPECT_EQ("USER: Ann Caller" + std::string(17, ' ') + "TIME LEFT: 00:12:34",
            text(*help, 18, 15, 52));
  EXPECT_EQ(0x1B, (*help)[((18 - 1) * 80 + 14) * 2 + 1]);
  EXPECT_EQ('w', character(*help, 6, 11));  // the help box from the play graphics
  ASSERT_TRUE(numbers);
  EXPECT_EQ("19", text(*numbers, 23, 75, 2));  // position 40 holds tile 19
  EXPECT_EQ("w", text(*numbers, 13, 25, 1));   // the hole keeps its arrow
  EXPECT_EQ(0x0F, (*numbers)[((3 - 1) * 80 + 4) * 2 + 1]);
  // The key gives the screen back as it was.
  ASSERT_LT(numbersAt + 1, frames_.size());
  EXPECT_EQ(1, character(frames_[numbersAt + 1], 3, 5));
}

TEST_F(PlayLoopTest, WinEntersTheTimeAndTheShowEndsOnTheWinScreen) {
  writeInstallation("COM0:");
  Screen last;
  withBoard(40, [&](Door& door) {
    door.config.bulletinFiles = {"B1.ANS", "B2.TXT", "B3.TXT"};
    door.scores = puzzle::freshScoreTables();
    door.board.gameStart = door.secondsNow() - 4321;  // 01:12:01
    for (int cell = 0; cell < 2000; ++cell) door.winScreen().bytes[cell * 2] = 'W';
    showWinCelebration(door, WonIn{solvingTime(door.board.gameStart, door.secondsNow())});
    last.assign(platform_.simulatedConsole().video().bytes(),
                platform_.simulatedConsole().video().bytes() + 4000);
  });
  const Door& door = *door_;
  EXPECT_EQ(Screen(door.savedScreen.bytes.begin(), door.savedScreen.bytes.begin() + 4000), last);
  EXPECT_EQ("01:12:01 Ann Caller", door.scores.localTable[0].substr(0, 19));
  EXPECT_EQ(puzzle::makeScoreRecord(4321, "Ann Caller", "Test Board"), door.scores.table[0]);
  EXPECT_NE(std::string::npos, readFile("B2.TXT").find("01:12:01"));
  // The time's second digit, a 1, in big digits at column 55.
  EXPECT_EQ(" \xDB ", std::string({static_cast<char>(character(last, 13, 55)),
                                   static_cast<char>(character(last, 13, 56)),
                                   static_cast<char>(character(last, 13, 57))}));
  // Some step of the show had the picture on the screen.
  bool pictureShown = false;
  for (const Screen& frame : frames_) pictureShown = pictureShown || character(frame, 1, 1) == 1;
  EXPECT_TRUE(pictureShown);
}

TEST_F(PlayLoopTest, SolvingTimeIsNeverNegativeAndCrossesMidnight) {
  EXPECT_EQ(500, solvingTime(86000, 86500));
  EXPECT_EQ(764, solvingTime(10 - 754, 20));  // continued at 10, 754 s played before
  EXPECT_EQ(0, solvingTime(100, 50));
}

}  // namespace
}  // namespace talvenik::session
