// The client's side of a game against a scripted door on a socket pair: the
// door's own serial driver and block transfer on one end, every word and
// file checked as it arrives.
#include "client/door_game.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <random>

#include "client/board_terminal.h"
#include "client/caller_files.h"
#include "client/client_art.h"
#include "display/screen_image.h"
#include "platform/scratch_directory.h"
#include "puzzle/activation_box.h"
#include "puzzle/saved_puzzle.h"
#include "puzzle/score_file.h"
#include "puzzle/scramble.h"
#include "tests/scripted_door.h"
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
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
      throw std::runtime_error("pair");
    clientFd_ = pair[1];
    host_.setConsoleOptions(headless());
    platform_ = std::make_unique<TestClientPlatform>(host_);
    serial_ = std::make_unique<serial::SerialDriver>(*platform_);
    serial_->setPortLine(1, "fd:" + std::to_string(clientFd_));
    serial_->openPort(ClientPlatform::openString(19200));
    files_ = std::make_unique<toolbox::FileLayer>(platform_->files());
    video_ = std::make_unique<display::DirectVideo>(*platform_);
    link_ = std::make_unique<DoorLink>(*platform_, *serial_);
    door_ = std::make_unique<ScriptedDoor>(pair[0], path("door"));
    writeFile("door/FIG1.PUZ", pictureFile());
  }
  ~DoorGameTest() override {
    door_.reset();
    serial_.reset();
    close(clientFd_);
  }

  // The client's services; the data directory is made when the game first
  // stores a file, as the program does.
  GameServices services() {
    return GameServices{*link_, *files_, *video_, random_, protocol_, path("data"), [this] {
                          std::filesystem::create_directory(path("data"));
                          return true;
                        }};
  }

  GameOutcome play(std::function<void(ScriptedDoor&)> script) {
    door_->run(std::move(script));
    GameServices s = services();
    GameOutcome outcome = playDoorGame(s);
    door_->join();
    return outcome;
  }

  void press(platform::Key key) { platform_->keys().press(key); }

  // The client as the board's terminal while the door's script runs.
  TerminalExit runTerminal(std::function<void(ScriptedDoor&)> script) {
    BoardTerminal terminal(*link_, protocol_);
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
  // A file of the caller's data directory, as a client stored it.
  void keep(const std::string& name, const std::string& bytes) {
    std::filesystem::create_directory(path("data"));
    writeFile("data/" + name, bytes);
  }
  // The caller's saved game for the test's board, as a client stores it.
  void keepSavedGame(int32_t seconds) {
    puzzle::PuzzleBoard board;
    for (int p = 1; p <= 40; ++p)
      board.tileAt[p] = static_cast<int16_t>(p == 1 ? 40 : p == 40 ? 1 : p);
    for (int p = 1; p <= 40; ++p)
      board.pictureOffset[p] = static_cast<int16_t>(puzzle::pictureOffsetOf(board.tileAt[p]));
    puzzle::setHole(board, 1);
    std::string record = puzzle::encodeSavedPuzzle(board, seconds, "FIG1.PUZ");
    toolbox::scrambleText(record, protocol_.puzzleKey);
    keep(boardFileBase(kBoardField) + ".saved", record + pictureFile());
  }
  std::string callerScores() { return readFile(std::string("data/") + kCallerScoreFile); }

  // The door's side up to the score exchange: its file is the merged one.
  void openingAndScores(ScriptedDoor& d, const std::string& merged) {
    d.send("0.1\xE1");
    ASSERT_TRUE(d.waitFor("ver"));
    d.send(kBoardField);
    ASSERT_TRUE(d.waitFor("bbs"));
    d.send("SYNCH");
    ASSERT_EQ(transfer::ReceiveResult::kComplete, d.receiveFile("client.scores"));
    writeFile("door/merged.scores", merged);
    d.sendFile("merged.scores");
  }

  // A new picture named, sent and shown; the first key.
  void newPicture(ScriptedDoor& d) {
    ASSERT_TRUE(d.waitFor("NO"));
    d.send("FIG1.PUZ    ");
    ASSERT_TRUE(d.waitFor("Puz\xFB"));
    ASSERT_EQ(transfer::SendResult::kComplete, d.sendFile("FIG1.PUZ"));
    d.send("SYNCH");
    ASSERT_TRUE(d.waitFor("SYNCH"));
    press(kSpace);
    ASSERT_TRUE(d.waitFor(" "));
  }

  // Position p gets tile 41 - p; the client echoes each position.
  void placeTiles(ScriptedDoor& d) {
    for (int p = 2; p <= 40; ++p) {
      d.send(puzzle::placementText(p, 41 - p));
      ASSERT_TRUE(d.waitFor(puzzle::placementEcho(p)));
    }
  }

  // A saved game one move from solved (tiles 39 and 40 exchanged, West), for
  // the client to offer.
  void keepNearlySolvedGame() {
    puzzle::PuzzleBoard board;
    for (int p = 1; p <= 40; ++p) board.tileAt[p] = static_cast<int16_t>(p);
    std::swap(board.tileAt[39], board.tileAt[40]);
    for (int p = 1; p <= 40; ++p)
      board.pictureOffset[p] = static_cast<int16_t>(puzzle::pictureOffsetOf(board.tileAt[p]));
    puzzle::setHole(board, 39);
    std::string record = puzzle::encodeSavedPuzzle(board, 754, "FIG1.PUZ");
    toolbox::scrambleText(record, protocol_.puzzleKey);
    keep(boardFileBase(kBoardField) + ".saved", record + pictureFile());
  }

  // The door's side of the nearly solved game continued and solved, up to
  // the win's score file: the client is then on its win screen.
  void continueToTheWin(ScriptedDoor& d) {
    openingAndScores(d, mergedFile());
    press({'y', 0});
    ASSERT_TRUE(d.waitFor("OK"));
    ASSERT_EQ(transfer::ReceiveResult::kComplete, d.receiveFile("saved.puz"));
    d.send("SYNCH");
    ASSERT_TRUE(d.waitFor("SYNCH"));
    press(kSpace);
    ASSERT_TRUE(d.waitFor(" "));
    press(kEnter);
    ASSERT_TRUE(d.waitFor("E"));
    d.send("\xFB");
  }

  // Plays with the door's script; once the client's game is over, the line
  // goes, as when the client ends, so that the door's waits end too.
  GameOutcome playAndHangUp(std::function<void(ScriptedDoor&)> script) {
    door_->run(std::move(script));
    GameServices s = services();
    GameOutcome outcome = playDoorGame(s);
    shutdown(clientFd_, SHUT_RDWR);
    door_->join();
    return outcome;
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
  std::unique_ptr<DoorLink> link_;
  std::unique_ptr<ScriptedDoor> door_;
  toolbox::RandomGenerator random_;
  puzzle::ProtocolConstants protocol_;

  int clientFd_ = -1;
};

// The door's box on the line, as the door sends it, with or without the
// offer of terminal play below it.
void sendBox(ScriptedDoor& d, bool offer = false) {
  d.send("\x0c\r\n\r\n");
  for (int n = 0; n < puzzle::kActivationBoxLines; ++n) {
    d.send(puzzle::activationBoxLine(n) + "\r\n");
  }
  if (offer) d.send(puzzle::terminalPlayOfferBytes());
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
  for (char byte = 0; rest.size() < 4 && link_->nextByte(platform_->now() + 1'000'000, &byte) ==
                                             ReadResult::kOk;) {
    rest += byte;
  }
  EXPECT_EQ("0.1\xE1", rest);  // what follows the acknowledgement is left for the game
}

// The line offering terminal play under the box is the door's talk too:
// the word goes out and the acknowledgement behind the line is seen.
TEST_F(DoorGameTest, TheBoxWithTheOfferBelowItIsAnsweredAsWell) {
  const TerminalExit exit = runTerminal([&](ScriptedDoor& d) {
    sendBox(d, true);
    ASSERT_TRUE(d.waitFor("TBOXRUN"));
    d.pause(200'000);
    d.send("\x1b[11H\x1b[17C59TBOXGO0.1\xE1");
    d.pause(200'000);
  });
  EXPECT_EQ(TerminalExit::kDoorAnswered, exit);
  EXPECT_EQ("No Talvenik client?", platform_->keys().text(9, 12, 19));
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
  EXPECT_EQ(merged, callerScores());
  EXPECT_EQ("00:05:17     Ann Caller", platform_->keys().text(5, 7, 23));  // closing screen

  const std::string kept = clientFile(".saved");
  ASSERT_EQ(119u + pictureFile().size(), kept.size());
  std::string record = kept.substr(0, 119);
  toolbox::scrambleText(record, protocol_.puzzleKey);
  std::optional<puzzle::SavedGame> saved = puzzle::readSavedPuzzle(record);
  ASSERT_TRUE(saved);
  EXPECT_EQ(2, saved->board.holePosition);
  EXPECT_EQ(39, saved->board.tileAt[1]);
  EXPECT_EQ(1, saved->board.tileAt[40]);
  EXPECT_EQ("South", saved->board.direction);
  EXPECT_EQ("FIG1.PUZ", saved->pictureName);
  EXPECT_EQ(pictureFile(), kept.substr(119));  // the picture with its game, in one file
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
  keep(boardFileBase(kBoardField) + ".saved", record);  // an older client's two files
  keep(boardFileBase(kBoardField) + ".picture", pictureFile());

  const GameOutcome outcome = play([&](ScriptedDoor& d) {
    openingAndScores(d, mergedFile());
    press({'y', 0});
    ASSERT_TRUE(d.waitFor("OK"));
    ASSERT_EQ(transfer::ReceiveResult::kComplete, d.receiveFile("saved.puz"));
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
  keep(kCallerScoreFile, mine);
  std::string damaged = mine;
  damaged[5] ^= 0x40;  // one byte of the first slot
  const GameOutcome outcome = play([&](ScriptedDoor& d) { openingAndScores(d, damaged); });
  EXPECT_EQ(GameEnd::kLineLost, outcome.end);
  EXPECT_EQ(mine, readFile("door/client.scores").substr(0, 1040));  // the client's own went out
  EXPECT_EQ(mine, callerScores());
}

TEST_F(DoorGameTest, ADoorThatEndsTheSessionEarlyIsHeard) {
  const GameOutcome outcome = play([&](ScriptedDoor& d) {
    d.send("\x1b[23H\x1b[0CTimeOut! Returning to Test BBS");
    d.pause(1'500'000);
  });
  EXPECT_EQ(GameEnd::kSessionOver, outcome.end);
  EXPECT_EQ("TimeOut! Returning to Test BBS", outcome.message);
  EXPECT_FALSE(std::filesystem::exists(path("data")));  // nothing was stored: no directory
}

TEST_F(DoorGameTest, TheCallerSeesTheTitleWithTheVersionAndTheBoardWhileTheDoorStarts) {
  std::string title;
  const GameOutcome outcome = play([&](ScriptedDoor& d) {
    d.send("0.1\xE1");
    ASSERT_TRUE(d.waitFor("ver"));
    d.send(kBoardField);
    ASSERT_TRUE(d.waitFor("bbs"));
    d.pause(300'000);
    title = platform_->keys().screen();
    d.send("\x1b[23H\x1b[0CTimeOut! Returning to Test BBS");
    d.pause(1'500'000);
  });
  EXPECT_EQ(GameEnd::kSessionOver, outcome.end);
  auto text = [&](int row, int column, size_t length) {
    return title.substr(((row - 1) * 80 + column - 1) * 2, length * 2);
  };
  auto characters = [](const std::string& cells) {
    std::string line;
    for (size_t i = 0; i < cells.size(); i += 2) line += cells[i];
    return line;
  };
  const std::string image = std::string(embeddedFile_UTIL4_TB().substr(7));
  EXPECT_EQ(image.substr(0, 160), text(1, 1, 80));  // the title, flown in
  EXPECT_EQ("0.1\xE1", characters(text(9, 48, 4)));
  EXPECT_EQ("Test BBS", characters(text(16, 37, 8)));  // centred in columns 26 to 55
}

TEST_F(DoorGameTest, ASmallTerminalIsToldTheSizeAndTheGameGoesOnOnceItIsLarger) {
  platform_->keys().resize(60, 20);
  std::string told;
  const GameOutcome outcome = play([&](ScriptedDoor& d) {
    d.send("0.1\xE1");
    d.pause(1'000'000);
    told = platform_->keys().text(1, 1, 18) + "|" + platform_->keys().text(3, 1, 25);
    platform_->keys().resize(80, 25);
    ASSERT_TRUE(d.waitFor("ver"));
    d.send("\x1b[23H\x1b[0CTimeOut! Returning to Test BBS");
    d.pause(1'500'000);
  });
  EXPECT_EQ("Talvenik Box needs|this terminal is 60 x 20.", told);
  EXPECT_EQ(GameEnd::kSessionOver, outcome.end) << outcome.message;
}

TEST_F(DoorGameTest, CtrlBracketLeavesASmallTerminalsWait) {
  platform_->keys().resize(80, 24);
  const GameOutcome outcome = play([&](ScriptedDoor& d) {
    d.pause(500'000);
    platform_->keys().press(platform::Key{kLeaveKey, 0});
    d.pause(500'000);
  });
  EXPECT_EQ(GameEnd::kLeft, outcome.end);
}

TEST_F(DoorGameTest, AStepOfTheWallClockMovesNeitherTheClockNorTheSecondsPlayed) {
  keepSavedGame(754);  // 00:12:34
  std::string shown;
  const GameOutcome outcome = play([&](ScriptedDoor& d) {
    openingAndScores(d, mergedFile());
    press({'y', 0});
    ASSERT_TRUE(d.waitFor("OK"));
    ASSERT_EQ(transfer::ReceiveResult::kComplete, d.receiveFile("saved.puz"));
    d.send("SYNCH");
    ASSERT_TRUE(d.waitFor("SYNCH"));
    press(kSpace);
    ASSERT_TRUE(d.waitFor(" "));
    platform_->stepWallClock(-1);  // daylight-saving time ends
    d.pause(1'500'000);
    shown = platform_->keys().text(4, 2, 8);  // the clock in the hole at position 1
    press({'q', 0});
    ASSERT_TRUE(d.waitFor("Q"));
    d.send("\xFB");
    press(kSpace);
    ASSERT_TRUE(d.waitFor(" "));
    d.send("\x1b[23H\x1b[0CReturning to Test BBS");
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

TEST_F(DoorGameTest, TheCallersScoresGoToEveryBoardAndOlderPerBoardFilesAreTakenIn) {
  const std::string elsewhere = puzzle::makeScoreRecord(99, "Ann Caller", "Other BBS");
  puzzle::ScoreTables older = puzzle::freshScoreTables();
  puzzle::insertScore(older.table, elsewhere);
  const std::string olderName = boardFileBase("Other BBS" + std::string(16, ' ')) + ".scores";
  keep(olderName, puzzle::encodeScoreFile(older, protocol_.scoreKey));
  // This door sends back only its own table, as a door that did not merge.
  const std::string doorsOwn = mergedFile();
  play([&](ScriptedDoor& d) { openingAndScores(d, doorsOwn); });

  const puzzle::ScoreTables sent =
      puzzle::readScoreFile(readFile("door/client.scores"), protocol_.scoreKey);
  EXPECT_EQ(elsewhere, sent.table[0]);  // the other board's time went to this one
  const puzzle::ScoreTables kept = puzzle::readScoreFile(callerScores(), protocol_.scoreKey);
  EXPECT_EQ(elsewhere, kept.table[0]);
  EXPECT_EQ(puzzle::makeScoreRecord(317, "Ann Caller", "Test BBS"), kept.table[1]);
  EXPECT_EQ("", readFile("data/" + olderName));  // taken in once
  EXPECT_EQ("", clientFile(".scores"));          // and no per-board file any more
}

TEST_F(DoorGameTest, ADoorLetterAfterEndlessBytesBehindAnEscapeIsStillAcknowledged) {
  const GameOutcome outcome = playAndHangUp([&](ScriptedDoor& d) {
    openingAndScores(d, mergedFile());
    newPicture(d);
    placeTiles(d);
    d.send("\x1b");
    const std::string junk(4096, 'x');
    for (int i = 0; i < 64; ++i) d.send(junk);  // a quarter of a megabyte, no last line
    d.send("D");                                // the sysop selects South
    ASSERT_TRUE(d.waitFor("\xFB"));
    d.send("\x1b[23H\x1b[0CReturning to Test BBS");
    d.pause(1'500'000);
  });
  EXPECT_EQ(GameEnd::kSessionOver, outcome.end) << outcome.message;
  EXPECT_EQ("Returning to Test BBS", outcome.message);
}

// What the board sends once the client has sent its word, and whether the
// caller's keys go to the board again.
struct AfterWord {
  const char* what;
  const char* board;
  bool keysBack;
};

class AfterWordTest : public DoorGameTest, public testing::WithParamInterface<AfterWord> {};

const AfterWord kAfterWords[] = {
    {"the door gave up", "\x1b[23H\x1b[0CReturning to Test BBS", true},
    {"the board talks", "\r\nUnknown command TBOXRUN\r\nMain menu: ", true},
    {"the door counts down", "\x1b[11H\x1b[17C59\x1b[11H\x1b[17C58", false},
};

TEST_P(AfterWordTest, KeysGoToTheBoardOnceNoGameStartedAndEscapeAlways) {
  const AfterWord& c = GetParam();
  std::string heard;
  const TerminalExit exit = runTerminal([&](ScriptedDoor& d) {
    sendBox(d);
    ASSERT_TRUE(d.waitFor("TBOXRUN"));
    d.send(c.board);
    d.pause(300'000);
    press({'a', 0});
    press({27, 0});
    ASSERT_TRUE(d.waitFor("\x1b"));
    heard = d.heard;
    press({kLeaveKey, 0});
    d.pause(300'000);
  });
  EXPECT_EQ(TerminalExit::kLeft, exit);
  EXPECT_EQ(c.keysBack ? "TBOXRUNa\x1b" : "TBOXRUN\x1b", heard);
}

INSTANTIATE_TEST_SUITE_P(Board, AfterWordTest, testing::ValuesIn(kAfterWords),
                         [](const testing::TestParamInfo<AfterWord>& param) {
                           std::string name;
                           for (const char* c = param.param.what; *c; ++c) {
                             if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                           }
                           return name;
                         });

// Where the caller presses Ctrl-]: the door's side up to that stage, after
// which the door is silent.
struct Stage {
  const char* what;
  void (*toStage)(DoorGameTest& test, ScriptedDoor& d);
  bool paced;  // the stage is an animation that must take its time
};

class LeaveTest : public DoorGameTest, public testing::WithParamInterface<Stage> {
 public:
  void opening(ScriptedDoor& d) { openingAndScores(d, mergedFile()); }
  void toPlay(ScriptedDoor& d) {
    openingAndScores(d, mergedFile());
    newPicture(d);
    placeTiles(d);
  }
  void toWin(ScriptedDoor& d) {
    continueToTheWin(d);
    writeFile("door/merged.scores", mergedFile());
    ASSERT_EQ(transfer::SendResult::kComplete, d.sendFile("merged.scores"));
    d.pause(500'000);  // into the show
  }
};

const Stage kStages[] = {
    {"waiting for the door", [](DoorGameTest&, ScriptedDoor&) {}, false},
    {"in the dialogue",
     [](DoorGameTest&, ScriptedDoor& d) {
       d.send("0.1\xE1");
       ASSERT_TRUE(d.waitFor("ver"));
     },
     false},
    {"sending a file",
     [](DoorGameTest&, ScriptedDoor& d) {
       d.send("0.1\xE1");
       ASSERT_TRUE(d.waitFor("ver"));
       d.send(kBoardField);
       ASSERT_TRUE(d.waitFor("bbs"));
       d.send("SYNCH");
       ASSERT_TRUE(d.waitFor("send"));
       d.send("rec");  // and no request follows
     },
     false},
    {"receiving a file",
     [](DoorGameTest& t, ScriptedDoor& d) {
       static_cast<LeaveTest&>(t).opening(d);
       ASSERT_TRUE(d.waitFor("NO"));
       d.send("FIG1.PUZ    ");
       ASSERT_TRUE(d.waitFor("Puz\xFB"));
       d.send("send");
       ASSERT_TRUE(d.waitFor("rec"));
       d.send("\x01\x01\xFE");  // a block begun, never ended
     },
     false},
    {"in play, waiting for the door's acknowledgement",
     [](DoorGameTest& t, ScriptedDoor& d) {
       static_cast<LeaveTest&>(t).toPlay(d);
       t.pressKey(kEnter);
       ASSERT_TRUE(d.waitFor("E"));
     },
     false},
    {"in the win show",
     [](DoorGameTest& t, ScriptedDoor& d) { static_cast<LeaveTest&>(t).toWin(d); }, true},
};

TEST_P(LeaveTest, CtrlBracketLeavesBeforeTheDoorSaysMore) {
  const Stage& stage = GetParam();
  if (stage.paced) keepNearlySolvedGame();
  platform_->setPaced(stage.paced);
  const GameOutcome outcome = playAndHangUp([&](ScriptedDoor& d) {
    stage.toStage(*this, d);
    press({kLeaveKey, 0});
    // A door that speaks again two seconds later finds the caller gone.
    d.pause(2'000'000);
    d.send("\x1b[23H\x1b[0CReturning to Test BBS");
    d.waitFor("the line going");
  });
  EXPECT_EQ(GameEnd::kLeft, outcome.end) << outcome.message;
}

INSTANTIATE_TEST_SUITE_P(EveryStage, LeaveTest, testing::ValuesIn(kStages),
                         [](const testing::TestParamInfo<Stage>& param) {
                           std::string name;
                           for (const char* c = param.param.what; *c; ++c) {
                             if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                           }
                           return name;
                         });

TEST_F(DoorGameTest, AfterTheWinTheCallerSeesTheShowOfThePictureAndTheWinScreen) {
  keepNearlySolvedGame();
  std::string winScreen;
  const GameOutcome outcome = play([&](ScriptedDoor& d) {
    continueToTheWin(d);
    d.pause(300'000);  // the client's win screen is up; it waits for the file
    platform_->keys().record();
    winScreen = platform_->keys().screen();
    writeFile("door/merged.scores", mergedFile());
    ASSERT_EQ(transfer::SendResult::kComplete, d.sendFile("merged.scores"));
    d.pause(300'000);
    d.send("\x1b[23H\x1b[0CReturning to Test BBS");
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
  for (size_t hash : platform_->keys().frames()) {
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
