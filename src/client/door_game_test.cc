// The client's game on the simulated platform against a scripted door, from
// the door's acknowledgement to the picture: the dialogue, the score
// exchange, the saved game, what the door may send wrong, the terminal's
// size, and the caller's files the game leaves.
#include "client/door_game.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "client/client_art.h"
#include "client/door_game_fixture.h"
#include "display/screen_image.h"
#include "platform/scratch_directory.h"
#include "platform/simulated_line.h"
#include "puzzle/score_file.h"
#include "transfer/transfer_fixture.h"

namespace talvenik::client {
namespace {

// A door that hangs up in the middle of a transfer leaves none of the
// transfer's files in the caller's directory.
TEST_F(DoorGameTest, AHangUpInATransferLeavesNoTemporaryFile) {
  GameServices s = services();
  peer_->deliver("0.1\xE1");
  peer_->answer("ver", kBoardField);
  peer_->answer("bbs", "SYNCH");
  peer_->answer("send", "rec");  // the client's score file starts, then the line goes
  peer_->dropCarrierAt(30'000'000);
  EXPECT_EQ(GameEnd::kLineLost, playDoorGame(s).end);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_)) {
    ADD_FAILURE() << entry.path() << " is left";
  }
}

// The caller's score file goes from memory to the door's block receiver
// as it is kept; a door that hangs up before its answer changes nothing.
TEST_F(DoorGameTest, TheCallersScoresGoToTheDoorsReceiverAsKept) {
  puzzle::ScoreTables tables = puzzle::freshScoreTables();
  tables.table[0] = puzzle::makeScoreRecord(317, "Ann Caller", "Other BBS");
  const std::string kept = puzzle::encodeScoreFile(tables, protocol_.scoreKey);
  keep(kCallerScoreFile, kept);
  GameServices s = services();
  peer_->deliver("0.1\xE1");
  peer_->answer("ver", kBoardField);
  peer_->answer("bbs", "SYNCH");
  transfer::ScriptedReceiver door(platform_, *peer_, transfer::kCrcRequest);
  peer_->dropCarrierAt(30'000'000);  // instead of sending its own
  EXPECT_EQ(GameEnd::kLineLost, playDoorGame(s).end);
  EXPECT_EQ(transfer::padded(kept), door.received());
  EXPECT_EQ(1, door.eots());
  EXPECT_EQ(kept, callerScores());
}

TEST_F(DoorGameTest, ANewGameQuitIsKeptWithItsPictureAndTheMergedScores) {
  const std::string merged = mergedFile();
  const GameOutcome outcome = play([&](DoorScript& d) {
    openingAndScores(d, merged);
    newPicture(d);
    placeTiles(d);
    d.press(kEnter);  // West: the tile at position 2 slides into the hole
    d.waitFor("E");
    d.send("\xFB");
    d.send("D");  // the sysop selects South
    d.waitFor("\xFB");
    d.press({0, 80});  // Down arrow: the same
    d.waitFor("D");
    d.send("\xFB");
    d.press({'q', 0});
    d.waitFor("Q");
    d.send("\xFB");
    d.press(kSpace);  // the closing screen's key
    d.waitFor(" ");
    d.send(kReturning);
  });
  EXPECT_EQ(GameEnd::kSessionOver, outcome.end) << outcome.message;
  EXPECT_EQ("Returning to Test BBS", outcome.message);

  // The client sent a fresh score file and keeps the merged one.
  EXPECT_EQ(puzzle::encodeScoreFile(puzzle::freshScoreTables(), protocol_.scoreKey),
            door_.received("client.scores").substr(0, 1040));
  EXPECT_EQ(merged, callerScores());
  EXPECT_EQ("00:05:17     Ann Caller", text(5, 7, 23));  // closing screen

  const std::string kept = clientFile(".saved");
  ASSERT_EQ(119u + pictureFile().size(), kept.size());
  std::string record = kept.substr(0, 119);
  toolbox::scrambleText(record, protocol_.puzzleKey);
  std::optional<puzzle::SavedGame> saved = puzzle::readSavedPuzzle(record);
  ASSERT_TRUE(saved);
  EXPECT_EQ(2, saved->board.holePosition);
  EXPECT_EQ(39, saved->board.tileAt[1]);
  EXPECT_EQ(1, saved->board.tileAt[40]);
  EXPECT_EQ(puzzle::Direction::kSouth, saved->board.direction);
  EXPECT_EQ("FIG1.PUZ", saved->pictureName);
  EXPECT_EQ(pictureFile(), kept.substr(119));  // the picture with its game, in one file
  EXPECT_EQ("", readFile("data/" + boardFileBase(kBoardField) + ".in"));  // no leftovers
}

TEST_F(DoorGameTest, ASavedGameIsOfferedAndSentBack) {
  const std::string record = savedGameRecord(754);
  keep(boardFileBase(kBoardField) + ".saved", record);  // an older client's two files
  keep(boardFileBase(kBoardField) + ".picture", pictureFile());

  const GameOutcome outcome = play([&](DoorScript& d) {
    continueSavedGame(d);
    d.press(kEnter);  // West from position 1: tile 2 slides in
    d.waitFor("E");
    d.send("\xFB" + kReturning);
  });
  EXPECT_EQ(GameEnd::kSessionOver, outcome.end) << outcome.message;
  EXPECT_EQ(record, door_.received("saved.puz").substr(0, 119));
  // The board was restored: position 2's tile is drawn in the old hole.
  EXPECT_EQ(std::string(10, static_cast<char>('A' + 2)), text(1, 1, 10));
}

// What the door sends after the client named its picture ready, and what the
// client says of it.
struct Damage {
  const char* what;
  const char* name;  // the picture name field
  void (*afterName)(DoorScript& d);
  const char* message;
};

class DoorDamageTest : public DoorGameTest, public testing::WithParamInterface<Damage> {};

// The picture sent and shown, the first key, then the damaged placement.
void pictureThenPlacement(DoorScript& d, const std::string& placement) {
  pictureSentAndShown(d);
  d.send(placement);
}

const Damage kDamages[] = {
    {"a picture that is not an image", "FIG1.PUZ    ",
     [](DoorScript& d) {
       d.waitFor("Puz\xFB");
       d.sendFile("not a picture at all");
     },
     "The door's picture FIG1.PUZ is not a screen image."},
    {"a placement out of range", "FIG1.PUZ    ",
     [](DoorScript& d) { pictureThenPlacement(d, "0241\xFB"); },
     "The door sent a tile placement no door sends."},
    {"a placement for the wrong position", "FIG1.PUZ    ",
     [](DoorScript& d) { pictureThenPlacement(d, "0317\xFB"); },
     "The door sent a tile placement no door sends."},
    {"a picture name with a path", "../../x.puz ", [](DoorScript&) {},
     "The door named no picture file a door sends."},
};

TEST_P(DoorDamageTest, EndsTheGameWithAMessageAndKeepsNothing) {
  const Damage& c = GetParam();
  const GameOutcome outcome = play([&](DoorScript& d) {
    openingAndScores(d, mergedFile());
    d.waitFor("NO");
    d.send(c.name);
    c.afterName(d);
  });
  EXPECT_EQ(GameEnd::kFailed, outcome.end);
  EXPECT_EQ(c.message, outcome.message);
  EXPECT_EQ("", clientFile(".picture"));
  EXPECT_EQ("", clientFile(".saved"));
}

INSTANTIATE_TEST_SUITE_P(Door, DoorDamageTest, testing::ValuesIn(kDamages),
                         [](const testing::TestParamInfo<Damage>& param) {
                           return testCaseName(param.param.what);
                         });

TEST_F(DoorGameTest, ADamagedScoreFileFromTheDoorLeavesTheCallersAsItWas) {
  const std::string mine = mergedFile();
  keep(kCallerScoreFile, mine);
  std::string damaged = mine;
  damaged[5] ^= 0x40;  // one byte of the first slot
  const GameOutcome outcome = play([&](DoorScript& d) { openingAndScores(d, damaged); });
  EXPECT_EQ(GameEnd::kLineLost, outcome.end);
  EXPECT_EQ(mine, door_.received("client.scores").substr(0, 1040));  // the client's own went out
  EXPECT_EQ(mine, callerScores());
}

TEST_F(DoorGameTest, ADoorThatEndsTheSessionEarlyIsHeard) {
  const GameOutcome outcome = play([&](DoorScript& d) {
    d.send("\x1b[23H\x1b[0CTimeOut! Returning to Test BBS");
    d.pause(1'500'000);
  });
  EXPECT_EQ(GameEnd::kSessionOver, outcome.end);
  EXPECT_EQ("TimeOut! Returning to Test BBS", outcome.message);
  EXPECT_FALSE(std::filesystem::exists(path("data")));  // nothing was stored: no directory
}

TEST_F(DoorGameTest, TheCallerSeesTheTitleWithTheVersionAndTheBoardWhileTheDoorStarts) {
  std::string title;
  const GameOutcome outcome = play([&](DoorScript& d) {
    d.send("0.1\xE1");
    d.waitFor("ver");
    d.send(kBoardField);
    d.waitFor("bbs");
    d.pause(300'000);
    d.then([&] { title = screen(); });
    d.send("\x1b[23H\x1b[0CTimeOut! Returning to Test BBS");
    d.pause(1'500'000);
  });
  EXPECT_EQ(GameEnd::kSessionOver, outcome.end);
  auto cellsAt = [&](int row, int column, size_t length) {
    return title.substr(((row - 1) * 80 + column - 1) * 2, length * 2);
  };
  auto characters = [](const std::string& cells) {
    std::string line;
    for (size_t i = 0; i < cells.size(); i += 2) line += cells[i];
    return line;
  };
  const std::string image = std::string(embeddedScreen(installation::Screen::kTitle).substr(7));
  EXPECT_EQ(image.substr(0, 160), cellsAt(1, 1, 80));  // the title, flown in
  EXPECT_EQ("0.1\xE1", characters(cellsAt(9, 48, 4)));
  EXPECT_EQ("Test BBS", characters(cellsAt(16, 37, 8)));  // centred in columns 26 to 55
}

// Every screen of the installation's table is built into the client whole,
// so that a screen added there is never missing from the caller's program.
TEST(ClientArtTest, EveryScreenOfTheInstallationIsBuiltInWhole) {
  for (const installation::ScreenFile& screen : installation::kScreenFiles) {
    const display::DecodedScreenImage image =
        display::decodeScreenImage(embeddedScreen(screen.screen));
    EXPECT_TRUE(image.ok()) << screen.name;
    EXPECT_EQ(4000, image.length) << screen.name;
  }
  EXPECT_TRUE(embeddedFile(installation::kScoreFile).empty());
}

TEST_F(DoorGameTest, ASmallTerminalIsToldTheSizeAndTheGameGoesOnOnceItIsLarger) {
  platform::SimulatedConsole& console = platform_.simulatedConsole();
  console.setTerminalSize(platform::TerminalSize{60, 20});
  std::string told;
  const GameOutcome outcome = play([&](DoorScript& d) {
    d.send("0.1\xE1");
    d.pause(1'000'000);
    d.then([&] {
      told = text(1, 1, 18) + "|" + text(3, 1, 25);
      console.setTerminalSize(platform::TerminalSize{80, 25});
    });
    d.waitFor("ver");
    d.send("\x1b[23H\x1b[0CTimeOut! Returning to Test BBS");
    d.pause(1'500'000);
  });
  EXPECT_EQ("Talvenik Box needs|this terminal is 60 x 20.", told);
  EXPECT_EQ(GameEnd::kSessionOver, outcome.end) << outcome.message;
}

TEST_F(DoorGameTest, CtrlBracketLeavesASmallTerminalsWait) {
  platform_.simulatedConsole().setTerminalSize(platform::TerminalSize{80, 24});
  const GameOutcome outcome = play([&](DoorScript& d) {
    d.pause(500'000);
    d.press(kLeave);
    d.pause(500'000);
  });
  EXPECT_EQ(GameEnd::kLeft, outcome.end);
}

TEST_F(DoorGameTest, TheCallersScoresGoToEveryBoardAndOlderPerBoardFilesAreTakenIn) {
  const std::string elsewhere = puzzle::makeScoreRecord(99, "Ann Caller", "Other BBS");
  puzzle::ScoreTables older = puzzle::freshScoreTables();
  puzzle::insertScore(older.table, elsewhere);
  const std::string olderName = boardFileBase("Other BBS" + std::string(16, ' ')) + ".scores";
  keep(olderName, puzzle::encodeScoreFile(older, protocol_.scoreKey));
  // This door sends back only its own table, as a door that did not merge.
  const std::string doorsOwn = mergedFile();
  play([&](DoorScript& d) { openingAndScores(d, doorsOwn); });

  const puzzle::ScoreTables sent =
      puzzle::readScoreFile(door_.received("client.scores"), protocol_.scoreKey);
  EXPECT_EQ(elsewhere, sent.table[0]);  // the other board's time went to this one
  const puzzle::ScoreTables kept = puzzle::readScoreFile(callerScores(), protocol_.scoreKey);
  EXPECT_EQ(elsewhere, kept.table[0]);
  EXPECT_EQ(puzzle::makeScoreRecord(317, "Ann Caller", "Test BBS"), kept.table[1]);
  EXPECT_EQ("", readFile("data/" + olderName));  // taken in once
  EXPECT_EQ("", clientFile(".scores"));          // and no per-board file any more
}

}  // namespace
}  // namespace talvenik::client
