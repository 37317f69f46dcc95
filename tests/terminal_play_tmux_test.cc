// The built door played in a caller's own terminal: the box, a paced line,
// a whole game in a UTF-8 pane and its kept game, a win, keys at 9600 bps.
#include "tests/terminal_play_fixture.h"

namespace talvenik::tests {
namespace {

// A pane's capture read as cells: tmux writes a bright foreground as bold
// where the door sent bold, and as 90..97 where the client drew it through
// curses; either is the PC's intensity bit, and goes with what turns it off.
TEST(PaneCellsTest, BrightAsBoldOrAsABrightColourIsTheIntensityBit) {
  const struct {
    const char* capture;
    uint8_t first, second;  // the attributes of the first two cells
  } cases[] = {
      {"\x1b[95m\x1b[47m\xE2\x96\x88\x1b[37mx", 0x7D, 0x77},  // a bright full block
      {"\x1b[96mA\x1b[36mB", 0x0B, 0x03},
      {"\x1b[1m\x1b[36mA\x1b[34mB", 0x0B, 0x09},  // bold stays across colours
      {"\x1b[1m\x1b[96mA\x1b[36mB", 0x0B, 0x0B},
      {"\x1b[96mA\x1b[0m\x1b[44mB", 0x0B, 0x17},
      {"\x1b[38;5;9mA\x1b[38;5;1mB", 0x0C, 0x04},
      {"\x1b[5m\x1b[93mA\x1b[25mB", 0x8E, 0x0E},
  };
  for (const auto& c : cases) {
    const Cells cells = paneCells(c.capture);
    EXPECT_EQ(c.first, static_cast<uint8_t>(cells[1])) << c.capture + 1;
    EXPECT_EQ(c.second, static_cast<uint8_t>(cells[3])) << c.capture + 1;
  }
}


TEST_F(TerminalPlayTest, ThePaneShowsTheBoxCountingDownAndEscapeReturnsToTheBoard) {
  CallerPane pane("box");
  call(pane);
  // The box, at whatever count it has when the pane is read: on a loaded
  // machine that may be past 60 (the count from 60 is the activation's own
  // test's, in virtual time).
  ASSERT_TRUE(pane.waitFor(" seconds to activate your REMOTE", 20s)) << pane.text();
  // On a cleared screen the box fills rows 10 to 14 in UTF-8, and the
  // countdown stands in it, on row 11 over the 60.
  const auto countdown = [&] {
    std::string border = "      \u2553";
    for (int i = 0; i < 66; ++i) border += "\u2500";
    border += "\u2556";
    std::istringstream rows(pane.text());
    std::string row;
    for (int r = 0; r < 11; ++r) {
      std::getline(rows, row);
      if (r < 9 && row.find_first_not_of(' ') != std::string::npos) return -2;
      if (r == 9 && row.substr(0, border.size()) != border) return -3;
    }
    const std::string before = "      \u2551 You have ";
    if (!row.starts_with(before) || row.size() < before.size() + 11) return -1;
    const std::string count = row.substr(before.size(), 2);
    if (row.compare(before.size() + 2, 9, " seconds ") != 0) return -1;
    return isdigit(count[0]) && isdigit(count[1]) ? std::stoi(count) : -1;
  };
  const int first = countdown();
  ASSERT_GE(first, 3) << pane.text();
  // It counts down in its place.
  const auto counted = [&] {
    const int now = countdown();
    return now >= 0 && now <= first - 2;
  };
  for (const auto end = Clock::now() + 10s; !counted() && Clock::now() < end;) {
    std::this_thread::sleep_for(100ms);
  }
  EXPECT_TRUE(counted()) << pane.text();
  pane.type("Escape");
  EXPECT_TRUE(pane.waitFor("Returning to " + kBoard, 5s)) << pane.text();
  EXPECT_EQ(0, door_.waitForExit(5s));
}

// At 9600 bps the door's bytes come no faster than 960 a second, and a key
// written into the line reaches the door.
TEST_F(TerminalPlayTest, APacedLineDeliversAtItsRateAndTakesKeysAtTheirTime) {
  CallerPane pane("paced", 9600);
  call(pane);
  ASSERT_TRUE(pane.waitFor("Press the [ESC]ape key", 10s)) << pane.text();
  pane.press("\x1b");
  ASSERT_TRUE(pane.waitFor("Returning to " + kBoard, 5s)) << pane.text();
  EXPECT_EQ(0, door_.waitForExit(5s));
  const std::vector<CallerPane::Event> events = pane.events();
  std::vector<CallerPane::Event> out;
  for (const CallerPane::Event& e : events) {
    if (e.kind == "out") out.push_back(e);
  }
  ASSERT_GE(out.size(), 2u);
  // The box, 460 bytes at once from the door, is spread over the line's time.
  long bytes = 0;
  size_t i = 1;
  while (i < out.size() && bytes < 400) bytes += out[i++].bytes;
  const double seconds = std::chrono::duration<double>(out[i - 1].at - out.front().at).count();
  // (The relay's 16-byte FIFO may go out in one burst at each end.)
  EXPECT_GE(seconds, static_cast<double>(bytes - 32) / 960.0)
      << bytes << " bytes in " << seconds << " s";
  EXPECT_LE(seconds, 1.0) << bytes << " bytes in " << seconds << " s";
  // The terminal's answers to the query, then the key.
  std::vector<long> in;
  for (const CallerPane::Event& e : events) {
    if (e.kind == "in") in.push_back(e.bytes);
  }
  ASSERT_GE(in.size(), 2u);
  EXPECT_EQ(1, in.back());
}

// A whole game in the caller's own UTF-8 terminal: Enter at the box, the
// query finds UTF-8, and every screen of play is in the pane as in the
// door's video memory; quit keeps the game under the caller's name.
TEST_F(TerminalPlayTest, AGameInAUtf8PaneIsTheDoorsScreen) {
  CallerPane pane("utf8");
  call(pane);
  ASSERT_TRUE(pane.waitFor(puzzle::terminalPlayOfferText(), 10s)) << pane.text();
  pane.type("Enter");
  ASSERT_TRUE(eventually(prompting, 30s)) << "no picture";
  EXPECT_EQ("", paneShowsDoor(pane)) << "the picture";
  const std::string sent = pane.received();
  const size_t probe = sent.find(terminal_play::kCharsetProbe);
  ASSERT_NE(std::string::npos, probe) << "no query";
  EXPECT_TRUE(wellFormedUtf8(sent.substr(probe))) << "bytes that are no UTF-8 after the query";
  EXPECT_EQ(std::string::npos, pane.text().find("\xEF\xBF\xBD")) << pane.text();

  EXPECT_EQ("", typeAndCompare(pane, "Space")) << "the board";
  for (const char* key : {"Enter", "Down", "Enter", "Right", "Enter", "8", "Enter", "Left", "2",
                          "Enter", "Up", "6", "Enter"}) {
    EXPECT_EQ("", typeAndCompare(pane, key)) << key;
  }
  for (const char* help : {"h", "F1", "?"}) {
    EXPECT_EQ("", typeAndCompare(pane, help)) << help;
    EXPECT_NE(std::string::npos, screenText(screen()).find("Ann Caller"))
        << "no caller's name on the help screen of " << help;
    EXPECT_EQ("", typeAndCompare(pane, "Space")) << "back from " << help;
  }
  for (const char* screenKey : {"s", "c"}) {
    EXPECT_EQ("", typeAndCompare(pane, screenKey)) << screenKey;
    EXPECT_EQ("", typeAndCompare(pane, "Space")) << "back from " << screenKey;
  }
  const Cells board = screen();
  pane.type("q");
  EXPECT_EQ("", keyAtEveryPromptToTheEnd(pane));
  EXPECT_EQ(0, door_.waitForExit(5s));
  const std::string all = pane.received();
  EXPECT_GT(all.rfind(terminal_play::kPlayEndBytes), all.rfind(terminal_play::kPlayStartBytes))
      << "the cursor is not shown again";

  const std::optional<puzzle::SavedGame> game = savedGame();
  ASSERT_TRUE(game) << "no game kept for the caller";
  EXPECT_TRUE(showsBoard(board, *game)) << "the kept game is not the board that was left";
  EXPECT_FALSE(std::filesystem::exists(door_.dir() / "UTIL9.TB"));
  EXPECT_FALSE(std::filesystem::exists(door_.dir() / "ERROR.LOG")) << door_.readFile("ERROR.LOG");
}

// A game left after a move in a UTF-8 pane is kept as it was left, and the
// next call, on the same line and terminal, continues it on the same board.
TEST_F(TerminalPlayTest, AGameLeftInAUtf8PaneIsContinuedNextCall) {
  CallerPane pane("again");
  call(pane);
  ASSERT_TRUE(pane.waitFor(puzzle::terminalPlayOfferText(), 10s)) << pane.text();
  pane.type("Enter");
  ASSERT_TRUE(eventually(prompting, 30s)) << "no picture";
  for (const char* key : {"Space", "Down", "Enter"}) {
    EXPECT_EQ("", typeAndCompare(pane, key)) << key;
  }
  const std::optional<puzzle::SavedGame> game = quitKeepingTheBoard(viewerOf(pane));
  ASSERT_TRUE(game);

  // The next call, on the same line and terminal.
  const size_t firstCall = pane.received().size();
  call(pane);
  ASSERT_TRUE(eventually([](const Cells& s) {
    return screenText(s).find(puzzle::terminalPlayOfferText()) != std::string::npos;
  })) << pane.text();
  ASSERT_TRUE(pane.waitFor(puzzle::terminalPlayOfferText(), 10s)) << pane.text();
  std::this_thread::sleep_for(300ms);
  ASSERT_GT(pane.received().size(), firstCall);
  pane.type("Enter");
  ASSERT_TRUE(eventually(askingToContinue)) << pane.text();
  EXPECT_EQ("", paneShowsDoor(pane)) << "the question";
  pane.type("y");
  EXPECT_TRUE(reachTheBoard(*game, [&] { pane.type("Space"); })) << "not the kept board";
  EXPECT_EQ("", paneShowsDoor(pane)) << "the continued board";
  pane.type("q");
  EXPECT_EQ("", keyAtEveryPromptToTheEnd(pane));
  EXPECT_EQ(0, door_.waitForExit(5s));
  EXPECT_FALSE(std::filesystem::exists(door_.dir() / "ERROR.LOG")) << door_.readFile("ERROR.LOG");
}

// A caller's kept game one move from solved: the move wins, the time goes
// into both tables of UTIL5.TB under the caller's name, the kept game goes.
TEST_F(TerminalPlayTest, AWinInThePaneEntersTheTimeInTheTables) {
  door_.writeFile("UTIL9.TB", "the sysop's game");
  door_.writeFile(callerGame().filename().string(), savedGameOneMoveFromSolved(754));
  CallerPane pane("win");
  call(pane);
  const auto started = Clock::now();
  ASSERT_TRUE(pane.waitFor(puzzle::terminalPlayOfferText(), 10s)) << pane.text();
  pane.type("Enter");
  ASSERT_TRUE(eventually(askingToContinue)) << pane.text();
  pane.type("Enter");
  const std::optional<puzzle::SavedGame> game = savedGame();
  ASSERT_TRUE(game);
  ASSERT_TRUE(reachTheBoard(*game, [&] { pane.type("Space"); })) << "not the kept board";
  EXPECT_EQ("", paneShowsDoor(pane)) << "the board";
  pane.type("Enter");
  EXPECT_EQ("", keyAtEveryPromptToTheEnd(pane));
  EXPECT_EQ(0, door_.waitForExit(5s));
  expectWinInTheTables(static_cast<int>(
      std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - started).count()));
}

// At 9600 bps a caller presses a key every 100 ms. The door's screen and the
// pane are sampled all along; a key's effect is on the pane at the first
// sample that shows, whole, a screen the door had once the key had changed
// it, within a bound. (That a backlog never builds up over many keys is
// TerminalOutputTest's, in virtual time, and bench/terminal_play's; this is
// the same on a real pty and terminal, kept short.)
TEST_F(TerminalPlayTest, AtNineThousandSixHundredBpsNoKeyWaitsBehindABacklog) {
#ifdef TALVENIK_SLOWED_BY_SANITIZERS
  GTEST_SKIP() << "a lag measured in a sanitized door is the sanitizers'";
#endif
  CallerPane pane("slow", 9600);
  call(pane, "Ann Caller", "9600");  // the board's drop file says the line's speed
  ASSERT_TRUE(pane.waitFor(puzzle::terminalPlayOfferText(), 20s)) << pane.text();
  pane.press("\r");
  ASSERT_TRUE(eventually(prompting, 30s)) << "no picture";
  EXPECT_EQ("", paneShowsDoor(pane, 30s)) << "the picture";
  pane.press(" ");
  EXPECT_TRUE(eventually([](const Cells& s) { return !prompting(s); }));
  EXPECT_EQ("", paneShowsDoor(pane, 30s)) << "the board";

  struct Sample {
    Clock::time_point at;
    Cells cells;
  };
  std::vector<Sample> door, shown;
  std::mutex lock;
  std::atomic<bool> stop = false;
  std::thread doorSampler([&] {
    Cells last;
    while (!stop) {
      Cells cells = screen();
      if (cells != last && cells.size() == platform::kVideoBytes) {
        const std::lock_guard<std::mutex> guard(lock);
        door.push_back({Clock::now(), cells});
        last = cells;
      }
      std::this_thread::sleep_for(1ms);
    }
  });
  std::thread paneSampler([&] {
    while (!stop) {
      const auto at = Clock::now();
      Cells cells = pane.cells();
      {
        const std::lock_guard<std::mutex> guard(lock);
        shown.push_back({at, cells});
      }
      // Each sample runs tmux; back to back they would take a core of
      // their own from the tests running beside this one.
      std::this_thread::sleep_for(5ms);
    }
  });
  const std::vector<std::string> keys = {"\x1b[D", "\r", "\x1b[A", "\r",     "\x1bOC",
                                         "\r",     "8",  "\r",     "\x1b[B", "\r"};
  const size_t bytesBefore = pane.received().size();
  std::vector<Clock::time_point> pressed;
  const auto start = Clock::now() + 200ms;
  for (size_t k = 0; k < keys.size(); ++k) {
    std::this_thread::sleep_until(start + k * 100ms);
    pressed.push_back(Clock::now());
    pane.press(keys[k]);
  }
  std::this_thread::sleep_for(1500ms);
  stop = true;
  doorSampler.join();
  paneSampler.join();
  const size_t bytesSent = pane.received().size() - bytesBefore;

  // For each key: when the door's screen first changed after it, and when
  // the pane first showed that screen or a later one.
  std::vector<double> lags;
  for (size_t k = 0; k < pressed.size(); ++k) {
    size_t first = 0;
    while (first < door.size() && door[first].at < pressed[k]) ++first;
    if (first == door.size()) continue;  // a key with no effect at the end (a refused move)
    std::optional<Clock::time_point> seen;
    for (const Sample& s : shown) {
      if (s.at < door[first].at) continue;
      for (size_t d = first; d < door.size() && door[d].at <= s.at + 50ms; ++d) {
        if (differenceFrom(s.cells, door[d].cells).empty()) seen = s.at;
      }
      if (seen) break;
    }
    if (!seen) {
      ADD_FAILURE() << "key " << k << "'s effect never reached the pane whole";
      continue;
    }
    lags.push_back(std::chrono::duration<double, std::milli>(*seen - pressed[k]).count());
  }
  ASSERT_FALSE(lags.empty());
  std::vector<double> sorted = lags;
  std::sort(sorted.begin(), sorted.end());
  std::string figures;
  for (const double lag : lags) figures += std::to_string(static_cast<int>(lag)) + " ";
  std::cout << "key to effect at 9600 bps (ms): " << figures << "\nmedian "
            << sorted[sorted.size() / 2] << " max " << sorted.back() << "; " << bytesSent
            << " bytes sent in " << keys.size() << " keys and 1.5 s after\n";
  RecordProperty("key_to_effect_max_ms", static_cast<int>(sorted.back()));
  RecordProperty("key_to_effect_median_ms", static_cast<int>(sorted[sorted.size() / 2]));
  // A slide's changed cells are some hundred bytes, a fraction of a second
  // of this line; queued frames would add up to seconds.
  EXPECT_LT(sorted.back(), 1500) << figures;
  EXPECT_EQ("", paneShowsDoor(pane, 10s)) << "the last screen";
  // The way out at this speed is the hang-up tests' and the whole games'.
  pane.hangUp();
  EXPECT_EQ(0, door_.waitForExit(5s));
}

}  // namespace
}  // namespace talvenik::tests
