// The project's own client as a caller's plain CP437 terminal: it answers
// the query, recognises the box, and plays a game in terminal play.
#include "tests/terminal_play_fixture.h"

namespace talvenik::tests {
namespace {

// The project's own client as the caller's terminal (CP437), calling a
// board that is this test: the board's end of the call is joined to the
// door's line, and the test can put bytes on the line as the caller's.
class ClientAsTerminalTest : public TerminalPlayTest {
 protected:
  void SetUp() override {
    TerminalPlayTest::SetUp();
    if (IsSkipped()) return;
    sockaddr_in address{};
    listener_ = listenOnLoopback(&address);
    const std::string d = door_.dir().string();
    client_ = std::make_unique<TmuxPane>(
        "client-terminal", (buildDir() / "talvenik-client").string() + " --data-directory " + d +
                               "/client 127.0.0.1:" + std::to_string(ntohs(address.sin_port)));
    pollfd p{listener_, POLLIN, 0};
    ASSERT_EQ(1, poll(&p, 1, 10000)) << "the client never called";
    board_ = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    ASSERT_GE(board_, 0);
  }
  void TearDown() override {
    stopBridge();
    client_.reset();
    if (board_ >= 0) close(board_);
    if (listener_ >= 0) close(listener_);
  }

  // Starts a door and joins the call to its line; the call stays connected
  // from one door to the next, as a board's does.
  void startDoor(const std::map<std::string, std::string>& settings) {
    stopBridge();
    door_.writeDropFile("COM1:", "3600", "Ann Caller");
    std::map<std::string, std::string> all = settings;
    all.emplace("TALVENIK_SCREEN", (door_.dir() / "screen").string());
    door_.start(all);
    {
      const std::lock_guard<std::mutex> guard(lock_);
      fromDoor_.clear();
      fromClient_.clear();
    }
    stop_ = false;
    bridge_ = std::thread([this] {
      const int line = door_.callerLine();
      char buffer[4096];
      while (!stop_) {
        pollfd fds[2] = {{board_, POLLIN, 0}, {line, POLLIN, 0}};
        if (poll(fds, 2, 20) <= 0) continue;
        if (fds[0].revents & POLLIN) {
          const ssize_t n = read(board_, buffer, sizeof buffer);
          if (n <= 0) break;
          (void)!write(line, buffer, static_cast<size_t>(n));
          const std::lock_guard<std::mutex> guard(lock_);
          fromClient_.append(buffer, static_cast<size_t>(n));
        }
        if (fds[1].revents & (POLLIN | POLLHUP)) {
          const ssize_t n = read(line, buffer, sizeof buffer);
          if (n <= 0) {
            std::this_thread::sleep_for(20ms);
            continue;
          }
          (void)!write(board_, buffer, static_cast<size_t>(n));
          const std::lock_guard<std::mutex> guard(lock_);
          fromDoor_.append(buffer, static_cast<size_t>(n));
        }
      }
    });
  }
  void stopBridge() {
    stop_ = true;
    if (bridge_.joinable()) bridge_.join();
  }
  // What the door of this call sent, and what the client sent it.
  std::string fromDoor() {
    const std::lock_guard<std::mutex> guard(lock_);
    return fromDoor_;
  }
  std::string fromClient() {
    const std::lock_guard<std::mutex> guard(lock_);
    return fromClient_;
  }
  bool doorSent(const std::string& bytes, milliseconds timeout) {
    const auto end = Clock::now() + timeout;
    while (Clock::now() < end) {
      if (fromDoor().find(bytes) != std::string::npos) return true;
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }
  void type(const std::string& keys) { client_->sendKeys(keys); }
  std::string paneText() { return client_->capture(); }
  // The client's screen, a CP437 terminal's.
  Viewer client() {
    return {[this](const std::string& keys) { type(keys); },
            [this] { return paneCells(client_->captureColoured()); }, [this] { return paneText(); },
            terminal_play::Charset::kCp437};
  }

  // A door whose word the client does not know, for a plain terminal: the
  // box, then Enter. The client holds the caller's keys back while the box
  // counts down (it has sent its own word), so the Enter goes on the line
  // as a caller's terminal would send it. Terminal play then begins.
  void enterAtTheBox() {
    startDoor({{"TALVENIK_ACTIVATION_WORD", "NOCLNT1"}});
    ASSERT_TRUE(doorSent(puzzle::terminalPlayOfferText(), 10s)) << paneText();
    ASSERT_TRUE(doorSent(terminal_play::kCharsetProbe, 1s)) << "no query";
    std::this_thread::sleep_for(1s);
    type("Enter");
    if (!doorSent(terminal_play::kPlayStartBytes, 3s)) {
      door_.send("\r");
      ASSERT_TRUE(doorSent(terminal_play::kPlayStartBytes, 3s)) << "no play";
    }
  }
  // Answers the question to continue the kept game, then goes past the
  // picture's prompt to the kept board (game).
  void continueTheKeptGame(const std::string& yes, const puzzle::SavedGame& game) {
    ASSERT_TRUE(eventually(askingToContinue)) << paneText();
    EXPECT_EQ("", viewerShowsDoor(client())) << "the question";
    type(yes);
    ASSERT_TRUE(reachTheBoard(game, [&] { type("Space"); })) << "not the kept board";
    EXPECT_EQ("", viewerShowsDoor(client())) << "the kept board";
  }

  std::unique_ptr<TmuxPane> client_;
  int listener_ = -1;
  int board_ = -1;
  std::thread bridge_;
  std::atomic<bool> stop_ = false;
  std::mutex lock_;
  std::string fromDoor_, fromClient_;
};

// What a caller with the client sees: the client answers the box with its
// word by itself, so the client's own game starts, offer or no offer.
TEST_F(ClientAsTerminalTest, TheClientAnswersTheBoxAndItsOwnGameStarts) {
  startDoor({});
  ASSERT_TRUE(doorSent(puzzle::terminalPlayOfferText(), 10s)) << paneText();
  ASSERT_TRUE(doorSent(kProtocol.ackWord, 10s)) << "no client game\n" << paneText();
  EXPECT_NE(std::string::npos, fromClient().find(kProtocol.activationWord));
  // The query before the box, which the client's terminal answers as CP437:
  // the box it recognises is the classic one.
  EXPECT_LT(fromDoor().find(terminal_play::kCharsetProbe),
            fromDoor().find(puzzle::activationBoxSignature()));
  type("C-]");
}

// The client's terminal in front of a door whose word it does not know:
// its own word does not count, the caller's Enter starts terminal play, the
// query finds CP437 (the client's terminal answers with CP437's column, or
// the door times out to it), and the game is the door's screen there.
TEST_F(ClientAsTerminalTest, AsAPlainTerminalTheQueryFindsCp437AndAGameIsPlayed) {
  enterAtTheBox();
  ASSERT_TRUE(eventually(prompting, 30s)) << "no picture\n" << paneText();
  // The first report the client sent is its answer to the character-set probe.
  const std::optional<terminal_play::CursorReport> report = terminal_play::findCursorReport(fromClient());
  std::cout << "the client answered the query: "
            << (report ? std::to_string(report->row) + ";" + std::to_string(report->column)
                       : std::string("no"))
            << "\n";
  if (report) {
    EXPECT_NE(terminal_play::kUtf8ProbeColumn, report->column);
  }
  // The picture in CP437: bytes above 127 go as themselves, never as UTF-8.
  EXPECT_EQ(std::string::npos, fromDoor().find("\xE2\x96\x88")) << "UTF-8 sent to a CP437 terminal";
  EXPECT_EQ("", viewerShowsDoor(client())) << "the picture";
  for (const char* key :
       {"Space", "Enter", "Down", "Enter", "Right", "Enter", "h", "Space", "s", "Space"}) {
    EXPECT_EQ("", typeAndCompare(client(), key)) << key;
  }
  const std::optional<puzzle::SavedGame> game = quitKeepingTheBoard(client());
  ASSERT_TRUE(game);
  EXPECT_FALSE(std::filesystem::exists(door_.dir() / "ERROR.LOG")) << door_.readFile("ERROR.LOG");
  type("C-]");
}

// A game left in the client's terminal after a move: the next call on the
// same line continues the kept game where it was left.
TEST_F(ClientAsTerminalTest, AsAPlainTerminalAGameLeftIsContinuedNextCall) {
  enterAtTheBox();
  ASSERT_TRUE(eventually(prompting, 30s)) << "no picture\n" << paneText();
  for (const char* key : {"Space", "Down", "Enter"}) {
    EXPECT_EQ("", typeAndCompare(client(), key)) << key;
  }
  const std::optional<puzzle::SavedGame> game = quitKeepingTheBoard(client());
  ASSERT_TRUE(game);

  // The next call: the kept game goes on where it was left.
  enterAtTheBox();
  continueTheKeptGame("y", *game);
  type("q");
  EXPECT_EQ("", keyAtEveryPromptToTheEnd(client()));
  EXPECT_EQ(0, door_.waitForExit(5s));
  EXPECT_FALSE(std::filesystem::exists(door_.dir() / "ERROR.LOG")) << door_.readFile("ERROR.LOG");
  type("C-]");
}

// A kept game one move from solved, won in the client's terminal: the win
// show and the closing screen as the door's, the time in both tables.
TEST_F(ClientAsTerminalTest, AsAPlainTerminalAWinEntersTheTables) {
  door_.writeFile("UTIL9.TB", "the sysop's game");
  door_.writeFile(callerGame().filename().string(), savedGameOneMoveFromSolved(754));
  const std::optional<puzzle::SavedGame> game = savedGame();
  ASSERT_TRUE(game);
  const auto started = Clock::now();
  enterAtTheBox();
  continueTheKeptGame("Enter", *game);
  type("Enter");
  EXPECT_EQ("", keyAtEveryPromptToTheEnd(client()));
  EXPECT_EQ(0, door_.waitForExit(5s));
  expectWinInTheTables(static_cast<int>(
      std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - started).count()));
  type("C-]");
}

}  // namespace
}  // namespace talvenik::tests
