// The client's game on the simulated platform against a scripted door, in
// play and after it: the session clock, the door's letters behind junk,
// Ctrl-] at every stage, and the win show.
#include "client/door_game.h"

#include <gtest/gtest.h>

#include "client/door_game_fixture.h"

namespace talvenik::client {
namespace {

TEST_F(DoorGameTest, AStepOfTheWallClockMovesNeitherTheClockNorTheSecondsPlayed) {
  keepSavedGame(754);  // 00:12:34
  std::string shown;
  const GameOutcome outcome = play([&](DoorScript& d) {
    continueSavedGame(d);
    d.pause(500'000);  // in play
    d.then([&] { platform_.stepWallClock(-3'600'000'000); });  // daylight-saving time ends
    d.pause(1'500'000);
    d.then([&] { shown = text(4, 2, 8); });  // the clock in the hole at position 1
    d.press({'q', 0});
    d.waitFor("Q");
    d.send("\xFB");
    d.press(kSpace);
    d.waitFor(" ");
    d.send(kReturning);
  });
  EXPECT_EQ(GameEnd::kSessionOver, outcome.end) << outcome.message;
  EXPECT_EQ("00:12:3", shown.substr(0, 7));
  std::string record = clientFile(".saved").substr(0, 119);
  toolbox::scrambleText(record, protocol_.puzzleKey);
  const std::optional<puzzle::SavedGame> saved = puzzle::readSavedPuzzle(record);
  ASSERT_TRUE(saved);
  EXPECT_LE(755, saved->secondsPlayed);
  EXPECT_GE(754 + 60, saved->secondsPlayed);  // a loaded machine is slow, not an hour off
}

TEST_F(DoorGameTest, ADoorLetterAfterEndlessBytesBehindAnEscapeIsStillAcknowledged) {
  const GameOutcome outcome = playAndHangUp([&](DoorScript& d) {
    openingAndScores(d, mergedFile());
    newPicture(d);
    placeTiles(d);
    d.send("\x1b");
    const std::string junk(4096, 'x');
    for (int i = 0; i < 64; ++i) d.send(junk);  // a quarter of a megabyte, no last line
    d.send("D");                                // the sysop selects South
    d.waitFor("\xFB");
    d.send(kReturning);
    d.pause(1'500'000);
  });
  EXPECT_EQ(GameEnd::kSessionOver, outcome.end) << outcome.message;
  EXPECT_EQ("Returning to Test BBS", outcome.message);
}

// Where the caller presses Ctrl-]: the door's side up to that stage, after
// which the door is silent. Every animation takes its time on the virtual
// clock, the win show's too.
struct Stage {
  const char* what;
  void (*toStage)(DoorGameTest& test, DoorScript& d);
  bool nearlySolved;  // the stage needs the saved game one move from the win
};

class LeaveTest : public DoorGameTest, public testing::WithParamInterface<Stage> {
 public:
  void opening(DoorScript& d) { openingAndScores(d, mergedFile()); }
  void toPlay(DoorScript& d) {
    openingAndScores(d, mergedFile());
    newPicture(d);
    placeTiles(d);
  }
  void toWin(DoorScript& d) {
    continueToTheWin(d);
    d.sendFile(mergedFile());
    d.pause(500'000);  // into the show
  }
};

const Stage kStages[] = {
    {"waiting for the door", [](DoorGameTest&, DoorScript&) {}, false},
    {"in the dialogue",
     [](DoorGameTest&, DoorScript& d) {
       d.send("0.1\xE1");
       d.waitFor("ver");
     },
     false},
    {"sending a file",
     [](DoorGameTest&, DoorScript& d) {
       d.send("0.1\xE1");
       d.waitFor("ver");
       d.send(kBoardField);
       d.waitFor("bbs");
       d.send("SYNCH");
       d.waitFor("send");
       d.send("rec");  // and no request follows
     },
     false},
    {"receiving a file",
     [](DoorGameTest& t, DoorScript& d) {
       static_cast<LeaveTest&>(t).opening(d);
       d.waitFor("NO");
       d.send("FIG1.PUZ    ");
       d.waitFor("Puz\xFB");
       d.send("send");
       d.waitFor("rec");
       d.send("\x01\x01\xFE");  // a block begun, never ended
     },
     false},
    {"in play, waiting for the door's acknowledgement",
     [](DoorGameTest& t, DoorScript& d) {
       static_cast<LeaveTest&>(t).toPlay(d);
       d.press(kEnter);
       d.waitFor("E");
     },
     false},
    {"in the win show",
     [](DoorGameTest& t, DoorScript& d) { static_cast<LeaveTest&>(t).toWin(d); }, true},
};

TEST_P(LeaveTest, CtrlBracketLeavesBeforeTheDoorSaysMore) {
  const Stage& stage = GetParam();
  if (stage.nearlySolved) keepNearlySolvedGame();
  const GameOutcome outcome = playAndHangUp([&](DoorScript& d) {
    stage.toStage(*this, d);
    d.press(kLeave);
    // A door that speaks again two seconds later finds the caller gone.
    d.pause(2'000'000);
    d.send(kReturning);
  });
  EXPECT_EQ(GameEnd::kLeft, outcome.end) << outcome.message;
}

INSTANTIATE_TEST_SUITE_P(EveryStage, LeaveTest, testing::ValuesIn(kStages),
                         [](const testing::TestParamInfo<Stage>& param) {
                           return testCaseName(param.param.what);
                         });

TEST_F(DoorGameTest, AfterTheWinTheCallerSeesTheShowOfThePictureAndTheWinScreen) {
  keepNearlySolvedGame();
  std::string winScreen;
  const GameOutcome outcome = play([&](DoorScript& d) {
    continueToTheWin(d);
    d.pause(3'000'000);  // the client's win screen is up; it waits for the file
    d.then([&] {
      record();
      winScreen = screen();
    });
    d.sendFile(mergedFile());
    d.pause(300'000);
    d.send(kReturning);
  });
  EXPECT_EQ(GameEnd::kSessionOver, outcome.end) << outcome.message;
  const std::string picture = pictureFile().substr(7);
  const size_t pictureHash = std::hash<std::string_view>{}(picture);
  const size_t winHash = std::hash<std::string_view>{}(winScreen);
  EXPECT_NE(winScreen.substr(0, 160), picture.substr(0, 160));
  // The whole screens the show came to, in order, and how many frames of
  // its effects came between them.
  std::string shown;
  int between = 0;
  for (size_t hash : frames()) {
    if (hash == pictureHash) {
      shown += 'P';
    } else if (hash == winHash) {
      shown += 'W';
    } else {
      ++between;
    }
  }
  EXPECT_EQ("PWPWPWPWPWPW", shown);
  EXPECT_GT(between, 12 * 5);
}

}  // namespace
}  // namespace talvenik::client
