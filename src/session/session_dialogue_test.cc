// The dialogue's steps on the simulated platform: the saved game's check,
// the picture's choice and the client's answer to the question.
#include "session/session_dialogue.h"

#include <gtest/gtest.h>

#include "platform/faulty_file_system.h"
#include "platform/file_system_posix.h"
#include "platform/simulated_line.h"
#include "puzzle/test_boards.h"
#include "session/door_fixture.h"
#include "session/return_to_board.h"
#include "session/unfinished_game.h"
#include "toolbox/text.h"
#include "transfer/transfer_fixture.h"

namespace talvenik::session {
namespace {

using platform::kSecond;

class SessionDialogueTest : public DoorFixture {
 protected:
  void SetUp() override {
    DoorFixture::SetUp();
    writeInstallation();
  }

  // Runs fn on a door set up for node 001, locally or on the simulated line.
  template <typename Fn>
  SessionEnded run(bool remote, Fn fn) {
    // A test that scripts the client's answers attaches the peer itself beforehand; that one is
    // kept.
    if (remote && !peer_) peer_ = platform::SimulatedPeer::attach(platform_);
    return runDoor([&](Door& door) {
      door.drop.nodeTag = "001";
      door.config.boardName = "Test Board";
      door.drop.commSpec = remote ? "COM1:19200,N,8,1" : "LOCAL";
      if (remote) door.serial.openPort("COM1:19200,N,8,1,RB1024,RTS");
      fn(door);
      // Reached only when fn returns, so an empty message tells a step that came back from one
      // that ended the session with its own.
      returnToBoard(door, "");
    });
  }

  // The plain text of a sound game. It has to go through scrambled before it is stored as a file.
  static std::string savedGame(const std::string& picture = "FIG1.PUZ") {
    return puzzle::encodeSavedPuzzle(puzzle::oneMoveFromSolved(), 754, picture);
  }
  static std::string scrambled(std::string text) {
    // Uses the default key, which the door under test must have kept for the records to be
    // readable.
    toolbox::scrambleText(text, ProtocolConstants{}.puzzleKey);
    return text;
  }

  std::shared_ptr<platform::SimulatedPeer> peer_;
};

TEST_F(SessionDialogueTest, SavedGameIsCheckedAndOnlyAWholeBadOneDeleted) {
  std::string noMarkers = savedGame();
  noMarkers.front() = noMarkers.back() = ' ';
  std::string firstMarkerOnly = savedGame();
  firstMarkerOnly.back() = ' ';
  std::string badTile = savedGame();
  badTile[10] = '9';  // position 1 holds tile 91
  struct Case {
    const char* what;
    std::string file;
    // Whether the text comes back, and below it whether the file is still there. Only the record
    // that is too short is refused and yet kept.
    bool taken;
    bool kept;
  };
  const Case cases[] = {
      {"whole and sound", scrambled(savedGame()), true, true},
      {"the first marker is enough", scrambled(firstMarkerOnly), true, true},
      {"no marker", scrambled(noMarkers), false, false},
      {"a tile out of range", scrambled(badTile), false, false},
      {"its picture is gone", scrambled(savedGame("FIG7.PUZ")), false, false},
      // Only a picture of this installation: no other of its files.
      {"names a screen", scrambled(savedGame("UTIL4.TB")), false, false},
      {"names the configuration", scrambled(savedGame("TALVENIK.CFG")), false, false},
      {"names a directory", scrambled(savedGame("FIG4.PUZ")), false, false},
      {"its picture in another case", scrambled(savedGame("fig1.puz")), true, true},
      {"too short to be a game", scrambled(savedGame()).substr(0, 100), false, true},
  };
  // Has a picture's name but is a directory, for the case that must be refused although the name
  // exists.
  std::filesystem::create_directory(dir_ / "FIG4.PUZ");
  for (const Case& c : cases) {
    writeFile("UTIL9.TB", c.file);
    std::string text;
    run(false, [&](Door& door) { text = checkSavedPuzzle(door, "UTIL9.TB"); });
    EXPECT_EQ(c.taken, !text.empty()) << c.what;
    if (c.taken) {
      // Scrambling the stored bytes again gives the plain text, which is what the check must
      // return.
      EXPECT_EQ(scrambled(c.file), text) << c.what;
    }
    EXPECT_EQ(c.kept, std::filesystem::exists(dir_ / "UTIL9.TB")) << c.what;
  }
  // Neither a refused record nor a short one is an error worth a log line.
  EXPECT_EQ("", readFile("ERROR.LOG"));
}

TEST_F(SessionDialogueTest, SavedGameThatCannotBeOpenedStaysAndIsLogged) {
  writeFile("UTIL9.TB", scrambled(savedGame()));
  // A value the check can't return, so an empty text below proves that it ran.
  std::string text = "not called";
  run(false, [&](Door& door) {
    // Another door holds the file, denying others.
    toolbox::FileLayer other(platform_.files());
    const int handle = other.openFile(door.programDir + "UTIL9.TB", 2, 1);
    // A failed assertion leaves only the lambda; text then keeps its first value and the test
    // fails below as well.
    ASSERT_GE(handle, 0);
    text = checkSavedPuzzle(door, "UTIL9.TB");
    other.closeFile(handle);
  });
  EXPECT_EQ("", text);
  EXPECT_TRUE(std::filesystem::exists(dir_ / "UTIL9.TB"));
  // With a code other than 0, errorLogMessage puts a blank before the closing bracket.
  EXPECT_NE(std::string::npos, readFile("ERROR.LOG").find("[001]: [UTIL9.TB (1) ]"))
      << readFile("ERROR.LOG");
}

TEST_F(SessionDialogueTest, OnlyPlainPictureNamesAreOfferedAndNoneIsLogged) {
  std::filesystem::remove(dir_ / "FIG1.PUZ");
  const std::string picture = screenImageFile('P', 0x2F);
  // Both files hold a proper screen image, so only their names can rule them out: one is too long,
  // the other has a blank in it.
  writeFile("FIGURE_TOO_LONG.PUZ", picture);
  writeFile("FIG A.PUZ", picture);
  SessionEnded end = run(false, [&](Door& door) { choosePicture(door, false, ""); });
  EXPECT_EQ("Returning to Test Board", end.message);
  EXPECT_EQ("12-22-2026 13:05:10 [001]: [FIG*.PUZ ] File not found\r\n", readFile("ERROR.LOG"));

  // Lower case is accepted, and the name comes back as it is on disk.
  writeFile("fig9.puz", picture);
  // With one usable picture, each draw must give it, though the two unusable names are still in
  // the directory.
  for (int i = 0; i < 5; ++i) {
    std::string name;
    run(false, [&](Door& door) { name = choosePicture(door, false, ""); });
    EXPECT_EQ("fig9.puz", name);
  }
}

// A picture file far larger than a screen image is refused before it is
// read or sent, and logged; the other pictures are still offered.
TEST_F(SessionDialogueTest, APictureFileLargerThanAPictureIsRefused) {
  std::filesystem::remove(dir_ / "FIG1.PUZ");
  writeFile("FIG2.PUZ", screenImageFile('P', 0x2F) + std::string(200'000, 'x'));
  SessionEnded end = run(true, [&](Door& door) { choosePicture(door, true, ""); });
  EXPECT_EQ("Returning to Test Board", end.message);
  EXPECT_EQ("", peer_->sentText().substr(0, peer_->sentText().find('\x1b')));  // no name, no file
  EXPECT_EQ(
      "12-22-2026 13:05:10 [001]: [FIG2.PUZ is larger than a picture (204007 bytes)]\r\n"
      "12-22-2026 13:05:10 [001]: [FIG*.PUZ ] File not found\r\n",
      readFile("ERROR.LOG"));

  writeFile("FIG1.PUZ", screenImageFile('P', 0x2F));
  for (int i = 0; i < 8; ++i) {
    std::string name;
    run(false, [&](Door& door) { name = choosePicture(door, false, ""); });
    EXPECT_EQ("FIG1.PUZ", name);
  }
}

TEST_F(SessionDialogueTest, SavedGameNamesItsPictureAndNothingIsSent) {
  std::string name;
  // The text is passed unscrambled, the form in which chooseSavedPuzzle hands it on.
  run(true, [&](Door& door) { name = choosePicture(door, true, savedGame("FIG2.PUZ")); });
  EXPECT_EQ("FIG2.PUZ", name);
  EXPECT_EQ("", peer_->sentText());
}

TEST_F(SessionDialogueTest, FailedPictureTransferLogsTheName) {
  peer_ = platform::SimulatedPeer::attach(platform_);
  // The answer comes one second after the padded name, and the picture is removed half a second
  // after the start. So the name has been drawn and sent before the file goes, and it is the
  // transfer that fails.
  peer_->answer("FIG1.PUZ    ", "Puz\xFB", kSecond);
  peer_->answer("send", "rec");
  // The picture goes away before it is sent.
  platform_.at(kSecond / 2, [&] { std::filesystem::remove(dir_ / "FIG1.PUZ"); });
  SessionEnded end = run(true, [&](Door& door) { choosePicture(door, true, ""); });
  EXPECT_EQ("Returning to Test Board", end.message);
  // One second past the 13:05:10 at which the simulated clock starts: the wait for the client's
  // word.
  EXPECT_EQ("12-22-2026 13:05:11 [001]: [Error sending FIG1.PUZ]\r\n", readFile("ERROR.LOG"));
}

TEST_F(SessionDialogueTest, ClientAnswerOkWinsAndTheTransferMayFollowAtOnce) {
  peer_ = platform::SimulatedPeer::attach(platform_);
  // "NO" then "OK" in one batch, "send" right behind: the door answers it.
  peer_->deliverAt(kSecond, "NOOKsend");
  SessionEnded end = run(true, [&](Door& door) { chooseSavedPuzzle(door, true); });
  // The receiver can answer "rec" only if "send" was still unread; a reader that took the whole
  // batch would have swallowed it.
  EXPECT_EQ("rec", peer_->sentText().substr(0, 3));
  // This peer sends no blocks: the transfer fails and is logged.
  EXPECT_NE(std::string::npos, readFile("ERROR.LOG").find("[Error receiving old Puzzle file]"));
  EXPECT_EQ("Returning to Test Board", end.message);
}

TEST_F(SessionDialogueTest, ClientAnswerNoIsANewGameAndSilenceTimesOut) {
  peer_ = platform::SimulatedPeer::attach(platform_);
  peer_->deliverAt(kSecond, "NO");
  std::string text = "not called";
  run(true, [&](Door& door) { text = chooseSavedPuzzle(door, true); });
  EXPECT_EQ("", text);
  // Nothing goes out after "NO": no transfer is begun.
  EXPECT_EQ("", peer_->sentText());

  // The same peer has nothing more to deliver, so this wait runs on simulated time past its 60
  // seconds.
  SessionEnded end = run(true, [&](Door& door) { chooseSavedPuzzle(door, true); });
  EXPECT_EQ("TimeOut! Returning to Test Board", end.message);
}

// One step on the exchange file fails: making it for the client's score
// file, the first block's write into it, or opening it to send the merged
// file back.
enum class ExchangeStep { kCreate, kWrite, kOpenToSend };

struct ExchangeFault : platform::FaultyFileSystem {
  ExchangeFault(ExchangeStep step) : FaultyFileSystem(platform::newPosixFileSystem()), step(step) {}
  static bool exchangeFile(const std::string& path) { return path.ends_with("RMTSCORE.001"); }
  int createExclusively(const std::string& path, platform::FileError* error) override {
    if (exchangeFile(path) && step == ExchangeStep::kCreate && !failed) return fail(error);
    const int handle = FaultyFileSystem::createExclusively(path, error);
    if (exchangeFile(path) && received < 0) received = handle;
    return handle;
  }
  int64_t write(int handle, const uint8_t* data, size_t n, platform::FileError* error) override {
    if (handle == received && step == ExchangeStep::kWrite && !failed) return fail(error);
    return FaultyFileSystem::write(handle, data, n, error);
  }
  int open(const std::string& path, platform::OpenMode mode, platform::FileError* error) override {
    if (exchangeFile(path) && mode.sharing == 2 && step == ExchangeStep::kOpenToSend && !failed) {
      *error = {platform::FileCondition::kDevice, platform::DeviceError::kReadFault};
      failed = true;
      return -1;
    }
    return FaultyFileSystem::open(path, mode, error);
  }
  int fail(platform::FileError* error) {
    *error = {platform::FileCondition::kShortWrite};
    failed = true;
    return -1;
  }
  ExchangeStep step;
  int received = -1;  // the handle the client's file is stored through
  bool failed = false;
};

// The exchange file failing at each step: never a silent end. Where the
// client's file cannot be stored the client is cancelled at once and gets
// this board's table; where the merged file cannot be read the session ends.
TEST_F(SessionDialogueTest, ExchangeFileFailuresAreLogged) {
  struct Case {
    ExchangeStep step;
    std::string logged;
    std::string end;  // "" when the exchange went on to its end
  };
  const Case cases[] = {
      {ExchangeStep::kCreate, "[RMTSCORE.001 (8) ] Disk is full", ""},
      {ExchangeStep::kWrite, "[RMTSCORE.001 (8) ] Disk is full", ""},
      {ExchangeStep::kOpenToSend, "[RMTSCORE.001 (9) ] Device I/O error",
       "Returning to Test Board"},
  };
  const std::string clientFile =
      puzzle::encodeScoreFile(puzzle::freshScoreTables(), ProtocolConstants{}.scoreKey);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.logged);
    removeTemporariesAndLog();
    auto faulty = std::make_unique<ExchangeFault>(c.step);
    ExchangeFault& files = *faulty;
    platform_.setFileSystem(std::move(faulty));
    peer_ = platform::SimulatedPeer::attach(platform_);
    peer_->deliverAt(platform_.now() + kSecond, "bbs");
    peer_->answer("SYNCH", "send");
    transfer::ScriptedSender sender(platform_, *peer_, clientFile, transfer::Hearing::kFromScript);
    transfer::ScriptedReceiver receiver(platform_, *peer_, transfer::kCrcRequest,
                                        transfer::Hearing::kFromScript);
    peer_->onTransmit([&](uint8_t byte) {
      sender.hear(static_cast<char>(byte));
      receiver.hear(static_cast<char>(byte));
    });
    SessionEnded end = run(true, [&](Door& door) { exchangeScores(door, true); });
    EXPECT_TRUE(files.failed);
    EXPECT_EQ(c.end, end.message);
    EXPECT_NE(std::string::npos, readFile("ERROR.LOG").find(c.logged)) << readFile("ERROR.LOG");
    if (c.end.empty()) {
      EXPECT_NE(std::string::npos, peer_->sentText().find(std::string(5, '\x18')));
      EXPECT_TRUE(receiver.finished());
      EXPECT_EQ(transfer::padded(clientFile), receiver.received());
    }
  }
}

}  // namespace
}  // namespace talvenik::session
