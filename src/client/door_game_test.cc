// The client's side of a game against a scripted door on a socket pair: the
// door's own serial driver and block transfer on one end, every word and
// file checked as it arrives.
#include "client/door_game.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>

#include "client/board_terminal.h"
#include "client/scripted_door.h"
#include "display/screen_image.h"
#include "platform/scratch_directory.h"
#include "puzzle/activation_box.h"
#include "puzzle/saved_puzzle.h"
#include "puzzle/score_file.h"
#include "puzzle/scramble.h"
#include "toolbox/text.h"

namespace talvenik::client {
namespace {

const std::string kBoardField = "Test BBS" + std::string(17, ' ');
constexpr platform::Key kSpace{' ', 0};
constexpr platform::Key kEnter{13, 0};

// A picture whose every tile shows its own letter.
std::string pictureFile() {
  std::string cells;
  for (int cell = 0; cell < 2000; ++cell) {
    const int tile = (cell / 80 / 5) * 8 + (cell % 80) / 10 + 1;
    cells += static_cast<char>('A' + tile % 26);
    cells += static_cast<char>(tile % 15 + 1);
  }
  return display::encodeScreenImage(cells);
}

class DoorGameTest : public testing::Test, public platform::ScratchDirectory {
 protected:
  DoorGameTest() {
    std::filesystem::create_directory(path("door"));
    std::filesystem::create_directory(path("data"));
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
      throw std::runtime_error("pair");
    clientFd_ = pair[1];
    host_.setConsoleOptions(headless());
    platform_ = std::make_unique<TestClientPlatform>(host_, "fd:" + std::to_string(clientFd_));
    serial_ = std::make_unique<serial::SerialDriver>(*platform_);
    serial_->openPort(ClientPlatform::openString(19200));
    files_ = std::make_unique<toolbox::FileLayer>(platform_->files());
    video_ = std::make_unique<display::DirectVideo>(*platform_);
    reader_ = std::make_unique<DoorReader>(*platform_, *serial_);
    door_ = std::make_unique<ScriptedDoor>(pair[0], path("door"));
    writeFile("door/FIG1.PUZ", pictureFile());
  }
  ~DoorGameTest() override {
    door_.reset();
    serial_.reset();
    close(clientFd_);
  }

  GameOutcome play(std::function<void(ScriptedDoor&)> script) {
    door_->run(std::move(script));
    GameServices services{*reader_, *files_, *video_, random_, protocol_, path("data")};
    GameOutcome outcome = playDoorGame(services);
    door_->join();
    return outcome;
  }

  void press(platform::Key key) { platform_->keys().press(key); }

  // The client as the board's terminal while the door's script runs.
  TerminalExit runTerminal(std::function<void(ScriptedDoor&)> script) {
    BoardTerminal terminal(*reader_, protocol_);
    door_->run(std::move(script));
    const TerminalExit exit = terminal.run();
    door_->join();
    return exit;
  }

 public:
  void pressKey(platform::Key key) { press(key); }
  using ScratchDirectory::writeFile;

 protected:
  std::string clientFile(const std::string& suffix) {
    return readFile("data/" + boardFileBase(kBoardField) + suffix);
  }

  // The door's side up to the score exchange: its file is the merged one.
  void openingAndScores(ScriptedDoor& d, const std::string& merged) {
    d.send("0.1\xE1");
    ASSERT_TRUE(d.waitFor("ver"));
    d.send(kBoardField);
    ASSERT_TRUE(d.waitFor("bbs"));
    d.send("SYNCH");
    ASSERT_EQ(transfer::kReceiveComplete, d.receiveFile("client.scores"));
    writeFile("door/merged.scores", merged);
    d.sendFile("merged.scores");
  }

  // A new picture named, sent and shown; the first key.
  void newPicture(ScriptedDoor& d) {
    ASSERT_TRUE(d.waitFor("NO"));
    d.send("FIG1.PUZ    ");
    ASSERT_TRUE(d.waitFor("Puz\xFB"));
    ASSERT_EQ(transfer::kSendComplete, d.sendFile("FIG1.PUZ"));
    d.send("SYNCH");
    ASSERT_TRUE(d.waitFor("SYNCH"));
    press(kSpace);
    ASSERT_TRUE(d.waitFor(" "));
  }

  std::string mergedFile() {
    puzzle::ScoreTables tables = puzzle::freshScoreTables();
    puzzle::insertScore(tables.table, puzzle::makeScoreRecord(317, "Ann Caller", "Test BBS"));
    return puzzle::encodeScoreFile(tables, protocol_.scoreKey);
  }

  platform::HostPlatform host_{"talvenik-client"};
  std::unique_ptr<TestClientPlatform> platform_;
  std::unique_ptr<serial::SerialDriver> serial_;
  std::unique_ptr<toolbox::FileLayer> files_;
  std::unique_ptr<display::DirectVideo> video_;
  std::unique_ptr<DoorReader> reader_;
  std::unique_ptr<ScriptedDoor> door_;
  toolbox::RandomGenerator random_;
  puzzle::ProtocolConstants protocol_;

  int clientFd_ = -1;
};

// The door's box on the line, as the door sends it.
void sendBox(ScriptedDoor& d) {
  d.send("\x0c\r\n\r\n");
  for (int n = 0; n < puzzle::kActivationBoxLines; ++n) {
    d.send(puzzle::activationBoxLine(n) + "\r\n");
  }
  d.send("\x1b[11H\x1b[17C60");
}

TEST_F(DoorGameTest, TheTerminalAnswersTheDoorsBoxAndStopsAtItsAcknowledgement) {
  std::string heardBefore;
  const TerminalExit exit = runTerminal([&](ScriptedDoor& d) {
    d.send("Welcome\r\n");
    press({0, 72});  // Up: the board gets its ANSI sequence
    ASSERT_TRUE(d.waitFor("\x1b[A"));
    sendBox(d);
    ASSERT_TRUE(d.waitFor("TBOXRUN"));
    press({0, 72});  // held back now: an ESC would end the door's wait
    d.pause(200'000);
    d.send("\x1b[11H\x1b[17C59TBOXGO0.1\xE1");
    d.pause(200'000);
    heardBefore = d.heard;
  });
  EXPECT_EQ(TerminalExit::kDoorAnswered, exit);
  EXPECT_EQ("\x1b[ATBOXRUN", heardBefore);
  EXPECT_EQ(" You have 60", platform_->keys().text(4, 8, 12));  // after the form feed
  EXPECT_EQ("59", platform_->keys().text(11, 18, 2));  // the countdown, drawn where it goes
  std::string rest;
  EXPECT_EQ(ReadResult::kOk, reader_->take(4, 1'000'000, &rest));
  EXPECT_EQ("0.1\xE1", rest);  // what follows the acknowledgement is left for the game
}

TEST_F(DoorGameTest, F10SendsTheWordByHandAndCtrlBracketLeaves) {
  const TerminalExit exit = runTerminal([&](ScriptedDoor& d) {
    press({0, 68});
    ASSERT_TRUE(d.waitFor("TBOXRUN"));
    press({0x1D, 0});
    d.pause(300'000);
  });
  EXPECT_EQ(TerminalExit::kLeft, exit);
}

TEST_F(DoorGameTest, ANewGameQuitIsKeptWithItsPictureAndTheMergedScores) {
  const std::string merged = mergedFile();
  const GameOutcome outcome = play([&](ScriptedDoor& d) {
    openingAndScores(d, merged);
    newPicture(d);
    // Position p gets tile 41 - p; the client echoes each position.
    for (int p = 2; p <= 40; ++p) {
      d.send(puzzle::placementText(p, 41 - p));
      ASSERT_TRUE(d.waitFor(puzzle::placementEcho(p)));
    }
    press(kEnter);  // West: the tile at position 2 slides into the hole
    ASSERT_TRUE(d.waitFor("E"));
    d.send("\xFB");
    d.send("D");  // the sysop selects South
    ASSERT_TRUE(d.waitFor("\xFB"));
    press({0, 80});  // Down arrow: the same
    ASSERT_TRUE(d.waitFor("D"));
    d.send("\xFB");
    press({'q', 0});
    ASSERT_TRUE(d.waitFor("Q"));
    d.send("\xFB");
    press(kSpace);  // the closing screen's key
    ASSERT_TRUE(d.waitFor(" "));
    d.send("\x1b[23H\x1b[0CReturning to Test BBS");
  });
  EXPECT_EQ(GameEnd::kSessionOver, outcome.end) << outcome.message;
  EXPECT_EQ("Returning to Test BBS", outcome.message);

  // The client sent a fresh score file and keeps the merged one.
  EXPECT_EQ(puzzle::encodeScoreFile(puzzle::freshScoreTables(), protocol_.scoreKey),
            readFile("door/client.scores").substr(0, 1040));
  EXPECT_EQ(merged, clientFile(".scores"));
  EXPECT_EQ("00:05:17     Ann Caller", platform_->keys().text(5, 7, 23));  // closing screen

  std::string record = clientFile(".saved");
  ASSERT_EQ(119u, record.size());
  toolbox::scrambleText(record, protocol_.puzzleKey);
  std::optional<puzzle::SavedGame> saved = puzzle::readSavedPuzzle(record);
  ASSERT_TRUE(saved);
  EXPECT_EQ(2, saved->board.holePosition);
  EXPECT_EQ(39, saved->board.tileAt[1]);
  EXPECT_EQ(1, saved->board.tileAt[40]);
  EXPECT_EQ("South", saved->board.direction);
  EXPECT_EQ("FIG1.PUZ", saved->pictureName);
  EXPECT_EQ(pictureFile(), clientFile(".picture"));
  EXPECT_EQ("", readFile("data/" + boardFileBase(kBoardField) + ".in"));  // no leftovers
}

TEST_F(DoorGameTest, ASavedGameIsOfferedAndSentBack) {
  puzzle::PuzzleBoard board;
  for (int p = 1; p <= 40; ++p)
    board.tileAt[p] = static_cast<int16_t>(p == 1 ? 40 : p == 40 ? 1 : p);
  for (int p = 1; p <= 40; ++p)
    board.pictureOffset[p] = static_cast<int16_t>(puzzle::pictureOffsetOf(board.tileAt[p]));
  puzzle::setHole(board, 1);
  std::string record = puzzle::encodeSavedPuzzle(board, 754, "FIG1.PUZ");
  toolbox::scrambleText(record, protocol_.puzzleKey);
  writeFile("data/" + boardFileBase(kBoardField) + ".saved", record);
  writeFile("data/" + boardFileBase(kBoardField) + ".picture", pictureFile());

  const GameOutcome outcome = play([&](ScriptedDoor& d) {
    openingAndScores(d, mergedFile());
    press({'y', 0});
    ASSERT_TRUE(d.waitFor("OK"));
    ASSERT_EQ(transfer::kReceiveComplete, d.receiveFile("saved.puz"));
    d.send("SYNCH");
    ASSERT_TRUE(d.waitFor("SYNCH"));
    press(kSpace);
    ASSERT_TRUE(d.waitFor(" "));
    press(kEnter);  // West from position 1: tile 2 slides in
    ASSERT_TRUE(d.waitFor("E"));
    d.send("\xFB\x1b[23H\x1b[0CReturning to Test BBS");
  });
  EXPECT_EQ(GameEnd::kSessionOver, outcome.end) << outcome.message;
  EXPECT_EQ(record, readFile("door/saved.puz").substr(0, 119));
  // The board was restored: position 2's tile is drawn in the old hole.
  EXPECT_EQ(std::string(10, static_cast<char>('A' + 2)), platform_->keys().text(1, 1, 10));
}

// What the door sends after the client named its picture ready, and what the
// client says of it.
struct Damage {
  const char* what;
  const char* name;  // the picture name field
  void (*afterName)(DoorGameTest& test, ScriptedDoor& d);
  const char* message;
};

class DoorDamageTest : public DoorGameTest, public testing::WithParamInterface<Damage> {};

const Damage kDamages[] = {
    {"a picture that is not an image", "FIG1.PUZ    ",
     [](DoorGameTest& t, ScriptedDoor& d) {
       ASSERT_TRUE(d.waitFor("Puz\xFB"));
       t.writeFile("door/bad.puz", "not a picture at all");
       d.sendFile("bad.puz");
     },
     "The door's picture FIG1.PUZ is not a screen image."},
    {"a placement out of range", "FIG1.PUZ    ",
     [](DoorGameTest& t, ScriptedDoor& d) {
       ASSERT_TRUE(d.waitFor("Puz\xFB"));
       d.sendFile("FIG1.PUZ");
       d.send("SYNCH");
       ASSERT_TRUE(d.waitFor("SYNCH"));
       t.pressKey(kSpace);
       ASSERT_TRUE(d.waitFor(" "));
       d.send("0241\xFB");
     },
     "The door sent a tile placement no door sends."},
    {"a placement for the wrong position", "FIG1.PUZ    ",
     [](DoorGameTest& t, ScriptedDoor& d) {
       ASSERT_TRUE(d.waitFor("Puz\xFB"));
       d.sendFile("FIG1.PUZ");
       d.send("SYNCH");
       ASSERT_TRUE(d.waitFor("SYNCH"));
       t.pressKey(kSpace);
       ASSERT_TRUE(d.waitFor(" "));
       d.send("0317\xFB");
     },
     "The door sent a tile placement no door sends."},
    {"a picture name with a path", "../../x.puz ", [](DoorGameTest&, ScriptedDoor&) {},
     "The door named no picture file a door sends."},
};

TEST_P(DoorDamageTest, EndsTheGameWithAMessageAndKeepsNothing) {
  const Damage& c = GetParam();
  const GameOutcome outcome = play([&](ScriptedDoor& d) {
    openingAndScores(d, mergedFile());
    ASSERT_TRUE(d.waitFor("NO"));
    d.send(c.name);
    c.afterName(*this, d);
  });
  EXPECT_EQ(GameEnd::kFailed, outcome.end);
  EXPECT_EQ(c.message, outcome.message);
  EXPECT_EQ("", clientFile(".picture"));
  EXPECT_EQ("", clientFile(".saved"));
}

INSTANTIATE_TEST_SUITE_P(Door, DoorDamageTest, testing::ValuesIn(kDamages),
                         [](const testing::TestParamInfo<Damage>& info) {
                           std::string name;
                           for (const char* c = info.param.what; *c; ++c) {
                             if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                           }
                           return name;
                         });

TEST_F(DoorGameTest, ADamagedScoreFileFromTheDoorLeavesTheCallersAsItWas) {
  const std::string mine = mergedFile();
  writeFile("data/" + boardFileBase(kBoardField) + ".scores", mine);
  std::string damaged = mine;
  damaged[5] ^= 0x40;  // one byte of the first slot
  const GameOutcome outcome = play([&](ScriptedDoor& d) { openingAndScores(d, damaged); });
  EXPECT_EQ(GameEnd::kLineLost, outcome.end);
  EXPECT_EQ(mine, readFile("door/client.scores").substr(0, 1040));  // the client's own went out
  EXPECT_EQ(mine, clientFile(".scores"));
}

TEST_F(DoorGameTest, ADoorThatEndsTheSessionEarlyIsHeard) {
  const GameOutcome outcome = play([&](ScriptedDoor& d) {
    d.send("\x1b[23H\x1b[0CTimeOut! Returning to Test BBS");
    d.pause(1'500'000);
  });
  EXPECT_EQ(GameEnd::kSessionOver, outcome.end);
  EXPECT_EQ("TimeOut! Returning to Test BBS", outcome.message);
}

}  // namespace
}  // namespace talvenik::client
