// Local games of the whole door on the simulated platform: the sysop's
// keys, the board kept in "UTIL9.TB" and continued, the win, the screens.
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "display/screen_image.h"
#include "platform/faulty_file_system.h"
#include "platform/file_system_posix.h"
#include "puzzle/saved_puzzle.h"
#include "puzzle/test_boards.h"
#include "session/closing_screen.h"
#include "session/door_fixture.h"
#include "session/door_run.h"
#include "session/win_celebration.h"
#include "toolbox/text.h"

namespace talvenik::session {
namespace {

constexpr platform::Key kEnter{13, 0};
constexpr platform::Key kDown{0, 80};
constexpr platform::Key kRight{0, 77};

// A picture whose every cell holds the number of its tile (1..40), so that
// the screen shows which tile lies where.
std::string numberedPicture() {
  std::string cells;
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      cells += static_cast<char>((row - 1) / 5 * 8 + (column - 1) / 10 + 1);
      cells += '\x07';
    }
  }
  return display::encodeScreenImage(cells);
}

class LocalGameTest : public DoorFixture {
 protected:
  void SetUp() override {
    DoorFixture::SetUp();
    writeInstallation("COM0:");
    writeFile("FIG1.PUZ", numberedPicture());
    console().onPresent([this](const platform::VideoMemory& video) {
      frames_.push_back(text(video, 24));
      // The last screen that waited for a key, before the door cleared it.
      if (text(video, 25).find("Press any key to continue.") != std::string::npos) {
        std::memcpy(prompted_, video.bytes(), sizeof prompted_);
      }
    });
  }

  platform::SimulatedConsole& console() { return platform_.simulatedConsole(); }
  // Clears the fixture's keys and queues these.
  void keys(const std::vector<platform::Key>& list) {
    while (console().readKey()) {
    }
    for (platform::Key key : list) console().pushKey(key);
  }
  static platform::Key key(char c) { return platform::Key{static_cast<uint8_t>(c), 0}; }

  static std::string text(const platform::VideoMemory& video, int row, int column = 1,
                          int length = 80) {
    std::string line;
    for (int i = 0; i < length; ++i) {
      line += static_cast<char>(video.bytes()[((row - 1) * 80 + column - 1 + i) * 2]);
    }
    return line;
  }
  // What the last screen with the prompt line showed.
  std::string promptedText(int row, int column = 1, int length = 80) {
    std::string line;
    for (int i = 0; i < length; ++i)
      line += static_cast<char>(prompted_[((row - 1) * 80 + column - 1 + i) * 2]);
    return line;
  }

  // The saved game, unscrambled.
  std::optional<puzzle::SavedGame> savedGame() {
    std::string record = readFile("UTIL9.TB");
    if (record.size() != 119) return std::nullopt;
    toolbox::scrambleText(record, ProtocolConstants{}.puzzleKey);
    if (record.front() != '\xFB' || record.back() != '\xFB') return std::nullopt;
    return puzzle::readSavedPuzzle(record);
  }

  void writeSavedGame(const puzzle::PuzzleBoard& board, int played) {
    std::string record = puzzle::encodeSavedPuzzle(board, played, "FIG1.PUZ");
    toolbox::scrambleText(record, ProtocolConstants{}.puzzleKey);
    writeFile("UTIL9.TB", record);
  }

  bool questionShown() const {
    for (const std::string& row : frames_) {
      if (row.find("Do you wish to continue the old puzzle ? (Y/n)") != std::string::npos) {
        return true;
      }
    }
    return false;
  }

  std::vector<std::string> frames_;  // row 24 of every frame
  uint8_t prompted_[4000] = {};
};

TEST_F(LocalGameTest, QuitKeepsTheBoardAndTheNextStartContinuesIt) {
  keys({key(' '), kEnter, kDown, kEnter, key('T'), key('Q'), key(' ')});
  SessionEnded end = runDoor([](Door& door) { session::runDoor(door); });
  EXPECT_EQ("Returning to Test Board", end.message);
  EXPECT_FALSE(questionShown());
  const puzzle::PuzzleBoard left = door_->board;
  EXPECT_EQ(10, left.holePosition);  // West, then South
  std::optional<puzzle::SavedGame> saved = savedGame();
  ASSERT_TRUE(saved);
  EXPECT_EQ(left.tileAt, saved->board.tileAt);
  EXPECT_EQ(left.holePosition, saved->board.holePosition);
  EXPECT_EQ(puzzle::Direction::kSouth, saved->board.direction);
  EXPECT_FALSE(saved->board.clockShown);
  EXPECT_EQ("FIG1.PUZ", saved->pictureName);
  EXPECT_EQ("", readFile("ERROR.LOG"));

  // Any key but N continues: the same board, drawn tile by tile.
  keys({kEnter, key(' '), key('Q'), key(' ')});
  frames_.clear();
  runDoor([](Door& door) { session::runDoor(door); });
  EXPECT_TRUE(questionShown());
  EXPECT_EQ(left.tileAt, door_->board.tileAt);
  EXPECT_EQ(puzzle::Direction::kSouth, door_->board.direction);
  EXPECT_GE(savedGame()->secondsPlayed, saved->secondsPlayed);
}

TEST_F(LocalGameTest, AnswerNStartsANewPuzzle) {
  puzzle::PuzzleBoard board = puzzle::oneMoveFromSolved();
  writeSavedGame(board, 754);
  keys({key('n'), key(' '), key('Q'), key(' ')});
  runDoor([](Door& door) { session::runDoor(door); });
  EXPECT_TRUE(questionShown());
  EXPECT_EQ(1, door_->board.holePosition);
  EXPECT_EQ(puzzle::Direction::kWest, door_->board.direction);
}

TEST_F(LocalGameTest, WinningAContinuedGameCountsItsPlayedTimeAndDeletesIt) {
  writeSavedGame(puzzle::oneMoveFromSolved(), 754);
  keys({kEnter, key(' '), kRight, kEnter, key(' ')});
  runDoor([](Door& door) { session::runDoor(door); });
  EXPECT_FALSE(std::filesystem::exists(dir_ / "UTIL9.TB"));
  const std::string& record = door_->scores.localTable[0];
  EXPECT_EQ("Ann Caller", toolbox::trimBlanks(record.substr(9)));
  const int seconds = std::stoi(record.substr(3, 2)) * 60 + std::stoi(record.substr(6, 2));
  EXPECT_GE(seconds, 754);
  EXPECT_LE(seconds, 756);
  EXPECT_EQ(record.substr(0, 8) + std::string(5, ' ') + "Ann Caller",
            toolbox::trimBlanks(door_->scores.table[0].substr(0, 43)));
  // The show ends on the win screen: the year and the time in big digits.
  const display::ScreenImage& win = door_->savedScreen;
  auto cells = [&](int row, int column) {
    return std::string(reinterpret_cast<const char*>(win.cell(row, column)), 6);
  };
  EXPECT_EQ("\xDF\x1D\xDF\x1D\xDB\x1D", cells(13, 9));   // 2 of 2026
  EXPECT_EQ("\xDB\x1D\xDF\x1D\xDB\x1D", cells(13, 51));  // 0 of 00:12:3x
  EXPECT_EQ("\xFE\x1D", cells(13, 59).substr(0, 2));
  EXPECT_EQ("\xFE\x1D", cells(13, 69).substr(0, 2));
  EXPECT_EQ("\xDF\x1D\xDF\x1D\xDB\x1D", cells(13, 71));  // 3
}

// The win screen fails to load: the failure is logged, and the time is
// entered and published all the same.
TEST_F(LocalGameTest, AWinIsPublishedWhateverScreenFailsToShow) {
  std::filesystem::remove(dir_ / "UTIL2.TB");
  writeSavedGame(puzzle::oneMoveFromSolved(), 754);
  keys({kEnter, key(' '), kRight, kEnter, key(' ')});
  SessionEnded end = runDoor([](Door& door) { session::runDoor(door); });
  EXPECT_EQ("Returning to Test Board", end.message);
  EXPECT_NE(std::string::npos, readFile("ERROR.LOG").find(" [001]: [UTIL2.TB ] File not found\r\n"))
      << readFile("ERROR.LOG");
  const puzzle::ScoreTables published =
      puzzle::readScoreFile(readFile("UTIL5.TB"), ProtocolConstants{}.scoreKey);
  EXPECT_EQ("Ann Caller", toolbox::trimBlanks(published.localTable[0].substr(9)));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "UTIL9.TB"));
}

// Links planted at the names of the door's own temporary files and its
// lock, each pointing out of the installation: nothing is made or written
// there. The temporary files' links are removed and logged and the game is
// kept and published; the lock's link is refused and the publishing logged.
TEST_F(LocalGameTest, LinksPlantedAtTheDoorsOwnNamesAreNeverFollowed) {
  const std::filesystem::path outside = dir_ / "outside";
  std::filesystem::create_directory(outside);
  const std::vector<std::string> names = {"UTIL5.TB.~0", "B1.ANS.~0", "B3.TXT.~0", "UTIL9.TB.~0"};
  for (const std::string& name : names)
    std::filesystem::create_symlink(outside / name, dir_ / name);
  SessionEnded end = runDoor([](Door& door) { session::runDoor(door); });
  EXPECT_EQ("Returning to Test Board", end.message);
  EXPECT_TRUE(std::filesystem::is_empty(outside));
  const std::string log = readFile("ERROR.LOG");
  for (const std::string& name : names) {
    EXPECT_FALSE(std::filesystem::is_symlink(dir_ / name)) << name;
    EXPECT_NE(std::string::npos, log.find(name + " was a link or no file of the door's: removed"))
        << name << " in " << log;
  }
  EXPECT_TRUE(savedGame());
  EXPECT_NE(std::string::npos, readFile("B1.ANS").find("Open01"));

  removeTemporariesAndLog();
  std::filesystem::remove(dir_ / "UTIL5.LCK");
  std::filesystem::create_symlink(outside / "UTIL5.LCK", dir_ / "UTIL5.LCK");
  keys({kEnter, key(' '), key('Q'), key(' ')});
  end = runDoor([](Door& door) { session::runDoor(door); });
  EXPECT_EQ("Returning to Test Board", end.message);
  EXPECT_TRUE(std::filesystem::is_empty(outside));
  EXPECT_TRUE(readFile("ERROR.LOG").ends_with(" [001]: [UTIL5.TB (4) ] Access denied\r\n"))
      << readFile("ERROR.LOG");
}

TEST_F(LocalGameTest, SavedGameThatCannotBeWrittenKeepsTheOldOneAndIsLogged) {
  // Temporary files of "UTIL9.TB" cannot be made; everything else works.
  struct NoTemporaryGame : platform::FaultyFileSystem {
    using FaultyFileSystem::FaultyFileSystem;
    int createExclusively(const std::string& path, platform::FileError* error) override {
      if (path.find("UTIL9.TB.~") == std::string::npos)
        return FaultyFileSystem::createExclusively(path, error);
      *error = {platform::FileCondition::kShortWrite};
      return -1;
    }
  };
  platform_.setFileSystem(std::make_unique<NoTemporaryGame>(platform::newPosixFileSystem()));
  writeSavedGame(puzzle::oneMoveFromSolved(), 754);
  const std::string old = readFile("UTIL9.TB");
  keys({key('n'), key(' '), key('Q'), key(' ')});
  SessionEnded end = runDoor([](Door& door) { session::runDoor(door); });
  EXPECT_EQ(old, readFile("UTIL9.TB"));
  EXPECT_TRUE(readFile("ERROR.LOG").ends_with(" [001]: [UTIL9.TB (3) ] Disk is full\r\n"))
      << readFile("ERROR.LOG");
  EXPECT_EQ("Returning to Test Board", end.message);  // the scores were published
}

// Call n from the save of a quit game on fails (a full disk), or the door
// is killed there. For n = 1, 2, ... until the quit makes fewer calls: the
// saved game is the old one or the new one, the score file and the
// bulletins are whole, and after a kill the next quit leaves no temporary
// file behind.
TEST_F(LocalGameTest, AFailureOrAKillAtAnyCallOfTheQuitLeavesEveryFileOldOrNew) {
  // Counts from the first taking of the writers' lock: the save's.
  struct FromTheLock : platform::FaultyFileSystem {
    using FaultyFileSystem::FaultyFileSystem;
    void arm(const std::string& path) {
      if (armAt > 0 && path.ends_with("UTIL5.LCK")) {
        failCall(armAt, {platform::FileCondition::kShortWrite}, persistence);
        armAt = 0;
      }
    }
    // A writer waits its turn at the lock first, then opens it refusing a
    // link at its name.
    int waitForTurn(const std::string& path, int64_t timeoutMicros,
                    platform::FileError* error) override {
      arm(path);
      return FaultyFileSystem::waitForTurn(path, timeoutMicros, error);
    }
    int openRefusingLinks(const std::string& path, platform::OpenMode mode,
                          platform::FileError* error) override {
      arm(path);
      return FaultyFileSystem::openRefusingLinks(path, mode, error);
    }
    int armAt = 0;
    Persistence persistence = Persistence::kOnce;
  };
  auto owned = std::make_unique<FromTheLock>(platform::newPosixFileSystem());
  FromTheLock& faulty = *owned;
  platform_.setFileSystem(std::move(owned));
  const std::vector<std::string> names = {"UTIL9.TB", "UTIL5.TB", "B1.ANS", "B2.TXT", "B3.TXT"};
  writeSavedGame(puzzle::oneMoveFromSolved(), 754);
  std::map<std::string, std::string> old;
  for (const std::string& name : names) old[name] = name == "UTIL9.TB" ? readFile(name) : "old\r\n";
  auto arrange = [&] {
    removeTemporariesAndLog();
    for (const auto& [name, bytes] : old) writeFile(name, bytes);
    writeFile("UTIL5.TB",
              puzzle::encodeScoreFile(puzzle::freshScoreTables(), ProtocolConstants{}.scoreKey));
    old["UTIL5.TB"] = readFile("UTIL5.TB");
    keys({key('n'), key(' '), key('Q'), key(' ')});
  };
  auto quit = [&] { return runDoor([](Door& door) { session::runDoor(door); }).message; };
  arrange();
  ASSERT_EQ("Returning to Test Board", quit());
  std::map<std::string, std::string> fresh;
  for (const std::string& name : names) fresh[name] = readFile(name);
  ASSERT_NE(old["UTIL9.TB"], fresh["UTIL9.TB"]);
  ASSERT_TRUE(savedGame());

  for (const auto persistence : {platform::FaultyFileSystem::Persistence::kOnce,
                                 platform::FaultyFileSystem::Persistence::kFromThenOn}) {
    const bool killed = persistence == platform::FaultyFileSystem::Persistence::kFromThenOn;
    for (int n = 1;; ++n) {
      arrange();
      faulty.armAt = n;
      faulty.persistence = persistence;
      quit();
      const bool faulted = faulty.faulted();
      faulty.heal();
      // The clock has moved on since the first run: a new file is whole when
      // it is as long as that run's (the tables' records and the stamp have
      // fixed widths) and, for the saved game, reads as one.
      for (const std::string& name : names) {
        const std::string now = readFile(name);
        EXPECT_TRUE(now == old[name] || (now.size() == fresh[name].size() &&
                                         (name != "UTIL9.TB" || savedGame().has_value())))
            << (killed ? "killed" : "fails") << " at call " << n << ": " << name << " holds "
            << now.size();
      }
      if (killed) {
        arrange();
        ASSERT_EQ("Returning to Test Board", quit()) << n;
        for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
          EXPECT_EQ(std::string::npos, entry.path().filename().string().find(".~"))
              << entry.path() << " after a kill at call " << n;
        }
      }
      if (!faulted) {
        EXPECT_GT(n, 10) << "the quit made too few calls: was the lock taken?";
        break;
      }
    }
  }
}

// A sysop's terminal too small for the screen is told what the game needs
// until it is made larger; keys pressed meanwhile play nothing, and the game
// then goes on from its first screen.
TEST_F(LocalGameTest, ATerminalSmallerThanTheScreenIsToldWhatTheGameNeeds) {
  keys({});
  std::vector<std::string> notices;
  console().onPresent([&](const platform::VideoMemory& video) {
    if (text(video, 1).starts_with("Talvenik Box needs")) {
      notices.push_back(text(video, 2, 1, 16) + "|" + text(video, 3, 1, 25) + "|" +
                        text(video, 4, 1, 15));
    }
  });
  console().setTerminalSize(platform::TerminalSize{60, 20});
  platform_.after(2 * 1'000'000, [&] {
    console().pushText("Q");  // dropped: the game cannot be seen
    console().setTerminalSize(platform::TerminalSize{79, 25});
  });
  platform_.after(4 * 1'000'000, [&] {
    console().setTerminalSize(platform::TerminalSize{100, 30});
    console().pushText(" Q ");
  });
  const SessionEnded end = runDoor([](Door& door) { session::runDoor(door); });
  EXPECT_EQ((std::vector<std::string>{
                "80 x 25 to play;|this terminal is 60 x 20.|Make it larger.",
                "80 x 25 to play;|this terminal is 79 x 25.|Make it larger.",
            }),
            notices);
  EXPECT_EQ("Returning to Test Board", end.message);
  EXPECT_TRUE(savedGame()) << "the game was played and quit after the resize";
}

TEST_F(LocalGameTest, ASysopsTerminalThatHangsUpWhileTooSmallEndsTheSession) {
  keys({});
  console().setTerminalSize(platform::TerminalSize{40, 12});
  platform_.after(1'000'000, [&] { console().hangUp(); });
  EXPECT_EQ("", runDoor([](Door& door) { session::runDoor(door); }).message);
}

// Told to end (SIGTERM, SIGINT, SIGHUP) while it waits for a larger
// terminal, a local session ends at once as in any other wait.
TEST_F(LocalGameTest, AnEndSignalledWhileTooSmallEndsTheSessionAtOnce) {
  keys({});
  console().setTerminalSize(platform::TerminalSize{40, 12});
  const platform::Micros when = platform_.now() + 1'000'000;
  platform_.signalEndAt(when);
  EXPECT_EQ("", runDoor([](Door& door) { session::runDoor(door); }).message);
  EXPECT_LT(platform_.now() - when, 1'100'000);
  EXPECT_FALSE(savedGame());
}

// Call n from the solve on fails (a full disk), or the door is killed
// there, for n = 1, 2, ... until the win makes fewer calls: the won game
// stays until the time is kept or published, and the next start publishes a
// kept time, so that either the caller's game or the caller's time is
// there; after the next start nothing kept or temporary is left.
TEST_F(LocalGameTest, AFailureOrAKillAtAnyCallOfTheWinLosesNeitherTheGameNorTheTime) {
  // Counts from the first file made or removed: the solve's.
  struct FromTheSolve : platform::FaultyFileSystem {
    using FaultyFileSystem::FaultyFileSystem;
    void arm() {
      if (armAt > 0) failCall(armAt, {platform::FileCondition::kShortWrite}, persistence);
      armAt = 0;
    }
    int create(const std::string& path, platform::FileError* error) override {
      arm();
      return FaultyFileSystem::create(path, error);
    }
    int createExclusively(const std::string& path, platform::FileError* error) override {
      arm();
      return FaultyFileSystem::createExclusively(path, error);
    }
    bool remove(const std::string& path, platform::FileError* error) override {
      arm();
      return FaultyFileSystem::remove(path, error);
    }
    int armAt = 0;
    Persistence persistence = Persistence::kOnce;
  };
  auto owned = std::make_unique<FromTheSolve>(platform::newPosixFileSystem());
  FromTheSolve& faulty = *owned;
  platform_.setFileSystem(std::move(owned));
  const std::string scoreKey = ProtocolConstants{}.scoreKey;
  auto arrange = [&] {
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
      if (entry.path().filename().string().starts_with("WIN-")) std::filesystem::remove(entry);
    }
    removeTemporariesAndLog();
    writeFile("UTIL5.TB", puzzle::encodeScoreFile(puzzle::freshScoreTables(), scoreKey));
    writeSavedGame(puzzle::oneMoveFromSolved(), 754);
  };
  // The time of this test's win: 754 seconds played and a moment more.
  auto published = [&] {
    return readFile("UTIL5.TB").size() == 1040 &&
           puzzle::readScoreFile(readFile("UTIL5.TB"), scoreKey)
               .localTable[0]
               .starts_with("00:12:3");
  };
  auto kept = [&] {
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with("WIN-") && !name.ends_with(".~0") &&
          puzzle::readScoreFile(readFile(name), scoreKey).localTable[0].starts_with("00:12:3")) {
        return true;
      }
    }
    return false;
  };
  auto win = [&] {
    keys({kEnter, key(' '), kRight, kEnter, key(' ')});
    return runDoor([](Door& door) { session::runDoor(door); }).message;
  };
  arrange();
  ASSERT_EQ("Returning to Test Board", win());
  ASSERT_TRUE(published());
  ASSERT_FALSE(savedGame());
  ASSERT_FALSE(kept());

  for (const auto persistence : {platform::FaultyFileSystem::Persistence::kOnce,
                                 platform::FaultyFileSystem::Persistence::kFromThenOn}) {
    const char* mode =
        persistence == platform::FaultyFileSystem::Persistence::kOnce ? "fails" : "killed";
    for (int n = 1;; ++n) {
      arrange();
      faulty.armAt = n;
      faulty.persistence = persistence;
      win();
      const bool faulted = faulty.faulted();
      faulty.heal();
      const bool gameThere = savedGame() && savedGame()->secondsPlayed == 754;
      EXPECT_TRUE(gameThere || kept() || published()) << mode << " at call " << n;

      // The next start: a new game quit at once (the old one declined).
      keys(gameThere ? std::vector<platform::Key>{key('n'), key(' '), key('Q'), key(' ')}
                     : std::vector<platform::Key>{key(' '), key('Q'), key(' ')});
      EXPECT_EQ("Returning to Test Board",
                runDoor([](Door& door) { session::runDoor(door); }).message)
          << mode << " at call " << n;
      EXPECT_TRUE(gameThere || published()) << mode << " at call " << n << ": the time is lost";
      for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
        const std::string name = entry.path().filename().string();
        EXPECT_FALSE(name.starts_with("WIN-") || name.find(".~") != std::string::npos)
            << name << " left after the next start, " << mode << " at call " << n;
      }
      if (!faulted) break;
    }
  }
}

TEST_F(LocalGameTest, KeyWaitsEndAnUnattendedSession) {
  writeSavedGame(puzzle::oneMoveFromSolved(), 754);
  keys({});
  SessionEnded end = runDoor([](Door& door) { session::runDoor(door); });
  EXPECT_EQ("Keyboard timeout. Returning to Test Board", end.message);
  EXPECT_TRUE(questionShown());
}

// Told to end from outside (SIGTERM, SIGINT, SIGHUP on the host), a local
// session ends at once as a remote one does on carrier loss: in the title's
// animation, in the wait for the picture's key, during play.
TEST_F(LocalGameTest, AnEndSignalledEndsTheSessionAtOnce) {
  for (const platform::Micros after : {200'000, 20'000'000, 60'000'000}) {
    SCOPED_TRACE(after);
    // The last case takes the picture's key and waits in play.
    keys(after > 20'000'000 ? std::vector<platform::Key>{key(' ')} : std::vector<platform::Key>{});
    const platform::Micros when = platform_.now() + after;
    platform_.signalEndAt(when);
    const SessionEnded end = runDoor([](Door& door) { session::runDoor(door); });
    EXPECT_EQ("", end.message);
    EXPECT_LT(platform_.now() - when, 1'100'000);
    platform_.signalEndAt(INT64_MAX);
  }
}

TEST_F(LocalGameTest, TitleCarriesYearVersionAndTheBoardCutToItsField) {
  std::vector<std::string> config = configLines();
  config[0] = "A Board Name Of Forty Characters Exactly";
  writeLines("TALVENIK.CFG", config);
  std::vector<std::string> titles;
  console().onPresent([&](const platform::VideoMemory& video) {
    if (text(video, 16, 26, 1) == "A") titles.push_back(text(video, 16) + text(video, 11));
  });
  keys({key(' '), key('Q'), key(' ')});
  runDoor([](Door& door) { session::runDoor(door); });
  ASSERT_FALSE(titles.empty());
  const std::string& title = titles.front();
  EXPECT_EQ("A Board Name Of Forty Characte", title.substr(25, 30));
  EXPECT_EQ("T", title.substr(55, 1));  // the title image goes on after the field
  EXPECT_EQ("2026", title.substr(80 + 45, 4));
}

// The installation's screens load into one buffer in turn: a screen file
// shorter than a whole screen keeps the rest of the screen before it.
TEST_F(LocalGameTest, AShortScreenFileKeepsTheRestOfTheScreenBefore) {
  std::string closing;  // 40 cells: half of row 1
  for (int cell = 0; cell < 40; ++cell) closing += "Z\x1B";
  writeFile("UTIL3.TB", display::encodeScreenImage(closing));
  keys({key(' '), key('Q'), key(' ')});
  runDoor([](Door& door) { session::runDoor(door); });
  // The closing screen after a quit, over the play graphics ("A").
  EXPECT_EQ(std::string(40, 'Z') + std::string(40, 'A'), promptedText(1));
  EXPECT_EQ(std::string(80, 'A'), promptedText(2));
}

TEST_F(LocalGameTest, ClosingScreenShowsDateBoardTimeAndBothTables) {
  const std::string long79(79, 'B');
  struct Case {
    std::string board;
    int column;
  };
  for (const Case& c : {Case{"Twenty Character BBS", 30}, Case{long79, 1}, Case{long79 + "C", 1}}) {
    SessionEnded end = runDoor([&](Door& door) {
      door.drop.commSpec = "LOCAL";
      door.config.boardName = c.board;
      door.scores = puzzle::freshScoreTables();
      door.scores.localTable[7] = puzzle::makeLocalScoreRecord(61, "Eve Local");
      console().pushKey(key(' '));
      showClosingScreen(door);
      throw SessionEnded{"closed after the key"};
    });
    EXPECT_EQ("closed after the key", end.message);
    if (c.column > 1) {
      EXPECT_EQ("12-22-26", promptedText(17, 9, 8));
      EXPECT_EQ(c.board, promptedText(17, c.column, static_cast<int>(c.board.size())));
      EXPECT_EQ("13:05:10", promptedText(17, 71, 8));
    } else {
      // Written after the date, the name covers it; the time comes last.
      EXPECT_EQ(c.board.substr(0, 70), promptedText(17, 1, 70)) << c.board;
      EXPECT_EQ(":", promptedText(17, 73, 1));
    }
    EXPECT_EQ(puzzle::placeholderRecord(1), promptedText(5, 7, 68));
    EXPECT_EQ(puzzle::placeholderRecord(10), promptedText(14, 7, 68));
    EXPECT_EQ(door_->scores.localTable[0], promptedText(19, 5, 34));
    EXPECT_EQ(door_->scores.localTable[4], promptedText(23, 5, 34));
    EXPECT_EQ("00:01:01 Eve Local", toolbox::trimBlanks(promptedText(21, 42, 34)));
    EXPECT_NE(std::string::npos, promptedText(25).find("Press any key to continue."));
  }
}

}  // namespace
}  // namespace talvenik::session
