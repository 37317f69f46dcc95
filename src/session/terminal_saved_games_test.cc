// The saved games of terminal callers in a temporary installation: one file
// a caller, named safely whatever the name holds, written whole or not at all.
#include "session/terminal_saved_games.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "platform/faulty_file_system.h"
#include "platform/file_system_posix.h"
#include "puzzle/saved_puzzle.h"
#include "puzzle/test_boards.h"
#include "session/door_fixture.h"

namespace talvenik::session {
namespace {

// Runs each test on a Door over a freshly written installation; files() lists the directory, so a
// test can compare it before and after.
class TerminalSavedGamesTest : public DoorFixture {
 protected:
  void SetUp() override {
    DoorFixture::SetUp();
    writeInstallation();
    door_ = std::make_unique<Door>(platform_);
    door_->drop.nodeTag = "001";
  }

  // The board is the same in each save, so the seconds are what tells one save from another.
  bool keep(std::string_view caller, int32_t seconds) {
    return keepTerminalGame(*door_, caller, puzzle::oneMoveFromSolved(), seconds, "FIG1.PUZ");
  }
  // The seconds played of the caller's game, or -1 for none.
  int32_t loaded(std::string_view caller) {
    const std::string text = loadTerminalGame(*door_, caller);
    if (text.empty()) return -1;
    return puzzle::readSavedPuzzle(text)->secondsPlayed;
  }

  std::set<std::string> files() const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_))
      names.insert(entry.path().filename().string());
    return names;
  }
};

TEST_F(TerminalSavedGamesTest, AnyNameGivesAPlainFileInTheInstallation) {
  // The short form may have no characters at all: "*?<>|\"" and ".." hold no letter or digit.
  const std::regex plain("CALLER-[A-Z0-9]{0,12}-[0-9A-F]{16}\\.TB");
  const std::string hostile[] = {
      "Ann Caller",
      "../../etc/passwd",
      "/tmp/x",
      "a/../b",
      "C:\\DOS\\UTIL9.TB",
      "UTIL9.TB",
      "\x01\x1b[2J\x7f",
      "*?<>|\"",
      std::string(5000, 'z'),
      "\xFF\xFE name",
      "..",
      "-rf .",
  };
  const std::set<std::string> before = files();
  std::set<std::string> made;
  // Counts up before each save, from 101 to 112 over the twelve names, so each load must return
  // the game just kept.
  int32_t seconds = 100;
  for (const std::string& name : hostile) {
    const std::optional<std::string> file = terminalSavedGameFile(name);
    ASSERT_TRUE(file) << name;
    EXPECT_TRUE(std::regex_match(*file, plain)) << *file;
    made.insert(*file);
    EXPECT_TRUE(keep(name, ++seconds)) << name;
    EXPECT_EQ(seconds, loaded(name)) << name;
  }
  EXPECT_EQ(std::size(hostile), made.size());  // no two share a file
  // Only those files were made, beside the others, and UTIL9.TB is not one.
  std::set<std::string> after = files();
  // The writers' lock file stays behind after a save, so it is taken out before the comparison.
  after.erase("UTIL5.LCK");
  // erase returns 1 only for a name that was there, so this both proves the file exists and takes
  // it off the list. A leftover temporary file would then show in the comparison below.
  for (const std::string& file : made) EXPECT_EQ(1u, after.erase(file)) << file;
  EXPECT_EQ(before, after);
  // 17 is "CALLER-" (7), "ANNCALLER" (9) and the dash; the blank inside the name is dropped.
  // Below, 5000 letters are cut to 12, so the prefix is 20 long.
  EXPECT_EQ("CALLER-ANNCALLER-", terminalSavedGameFile("Ann Caller")->substr(0, 17));
  EXPECT_EQ("CALLER-ZZZZZZZZZZZZ-", terminalSavedGameFile(std::string(5000, 'z'))->substr(0, 20));
}

TEST_F(TerminalSavedGamesTest, ABlankNameKeepsNoGame) {
  const std::set<std::string> before = files();
  for (const std::string name : {"", "   "}) {
    EXPECT_FALSE(terminalSavedGameFile(name));
    EXPECT_FALSE(keep(name, 100));
    EXPECT_EQ(-1, loaded(name));
    removeTerminalGame(*door_, name);
  }
  // Equal listings show that not even the lock file was made for a blank name.
  EXPECT_EQ(before, files());
}

TEST_F(TerminalSavedGamesTest, EachCallerKeepsOneGameAndAWinRemovesOnlyThatOne) {
  EXPECT_EQ(-1, loaded("Ann Caller"));
  EXPECT_TRUE(keep("Ann Caller", 754));
  EXPECT_TRUE(keep("Bob Caller", 31));
  EXPECT_EQ(754, loaded("Ann Caller"));
  EXPECT_EQ(754, loaded("  ANN CALLER "));  // the same caller to a board
  EXPECT_EQ(31, loaded("Bob Caller"));
  // A third spelling reaches the same file, so 800 takes the place of 754 while Bob's game keeps
  // its 31.
  EXPECT_TRUE(keep("ann caller", 800));  // the next quit replaces it
  EXPECT_EQ(800, loaded("Ann Caller"));
  removeTerminalGame(*door_, "Ann Caller");
  EXPECT_EQ(-1, loaded("Ann Caller"));
  EXPECT_EQ(31, loaded("Bob Caller"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "UTIL9.TB"));
}

TEST_F(TerminalSavedGamesTest, ADamagedGameIsRemovedAsTheSysopsWouldBe) {
  const std::string file = *terminalSavedGameFile("Ann Caller");
  // The length is that of a real record, so it is the content that makes it damaged.
  writeFile(file, std::string(puzzle::kSavedPuzzleLength, 'x'));
  EXPECT_EQ(-1, loaded("Ann Caller"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / file));
}

TEST_F(TerminalSavedGamesTest, AFailedWriteKeepsTheOldGameAndIsLogged) {
  ASSERT_TRUE(keep("Ann Caller", 754));
  const std::string file = *terminalSavedGameFile("Ann Caller");
  struct NoTemporary : platform::FaultyFileSystem {
    using FaultyFileSystem::FaultyFileSystem;
    int createExclusively(const std::string& path, platform::FileError* error) override {
      if (path.find(".TB.~") == std::string::npos)
        return FaultyFileSystem::createExclusively(path, error);
      *error = {platform::FileCondition::kShortWrite};
      return -1;
    }
  };
  platform_.setFileSystem(std::make_unique<NoTemporary>(platform::newPosixFileSystem()));
  door_ = std::make_unique<Door>(platform_);
  door_->drop.nodeTag = "001";
  EXPECT_FALSE(keep("Ann Caller", 900));
  EXPECT_EQ(754, loaded("Ann Caller"));
  EXPECT_TRUE(readFile("ERROR.LOG").ends_with(" [001]: [" + file + " (3) ] Disk is full\r\n"))
      << readFile("ERROR.LOG");
  for (const std::string& name : files()) EXPECT_EQ(std::string::npos, name.find(".~")) << name;
}

// A link planted at the caller's temporary name, out of the installation:
// the game is kept all the same and nothing is made where the link points.
TEST_F(TerminalSavedGamesTest, ALinkAtTheTemporaryNameIsNeverFollowed) {
  const std::string file = *terminalSavedGameFile("Ann Caller");
  std::filesystem::create_directory(dir_ / "outside");
  std::filesystem::create_symlink(dir_ / "outside" / "game", dir_ / (file + ".~0"));
  ASSERT_TRUE(keep("Ann Caller", 754));
  EXPECT_EQ(754, loaded("Ann Caller"));
  EXPECT_TRUE(std::filesystem::is_empty(dir_ / "outside"));
  EXPECT_FALSE(std::filesystem::is_symlink(dir_ / (file + ".~0")));
}

// A won game whose file will not go would be offered again next call: the
// sysop reads why in the log.
TEST_F(TerminalSavedGamesTest, AWonGameThatCannotBeRemovedIsLogged) {
  ASSERT_TRUE(keep("Ann Caller", 754));
  const std::string file = *terminalSavedGameFile("Ann Caller");
  auto faulty = std::make_unique<platform::FaultyFileSystem>(platform::newPosixFileSystem());
  platform::FaultyFileSystem& files = *faulty;
  platform_.setFileSystem(std::move(faulty));
  door_ = std::make_unique<Door>(platform_);
  door_->drop.nodeTag = "001";
  files.failCall(1, {platform::FileCondition::kAccessDenied});  // the removal, the only call
  removeTerminalGame(*door_, "Ann Caller");
  EXPECT_TRUE(files.faulted());
  EXPECT_TRUE(std::filesystem::exists(dir_ / file));
  EXPECT_TRUE(readFile("ERROR.LOG").ends_with(" [001]: [" + file + " (4) ] Access denied\r\n"))
      << readFile("ERROR.LOG");
}

}  // namespace
}  // namespace talvenik::session
