// A terminal caller hanging up at every stage of a game: the door ends at
// once and leaves everything whole, the game kept.
#include "tests/terminal_play_fixture.h"
#include "tests/hang_up.h"

namespace talvenik::tests {
namespace {

// Hang-ups at each stage of terminal play: the relay closes the line, or the
// door gets SIGHUP with the line kept (as a modem's hang-up signal leaves
// it). The door is gone within 2 s with status 0; with the line kept,
// nothing comes after the signal and the device's settings are as before
// the door; no file is left half written and no log line is written; a game
// under way is kept.
class TerminalHangUpTest : public TerminalPlayTest, public ::testing::WithParamInterface<HangUp> {};

TEST_P(TerminalHangUpTest, TheDoorEndsAtOnceAndLeavesEverythingWhole) {
  const std::string stage = GetParam().stage;
  const bool won = stage == "win show" || stage == "closing screen after a win";
  if (won) door_.writeFile(callerGame().filename().string(), savedGameOneMoveFromSolved(754));
  const std::string scores = door_.readFile("UTIL5.TB");
  // At the query the terminal does not answer: the relay's output goes
  // nowhere, so the door waits for the report.
  CallerPane pane("hangup", 0, stage != "query");
  const std::string line = pane.line();
  ASSERT_FALSE(line.empty());
  const int device = open(line.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(device, 0);
  termios before{};
  tcgetattr(device, &before);
  call(pane);
  ASSERT_TRUE(eventually([](const Cells& s) {
    return screenText(s).find(puzzle::terminalPlayOfferText()) != std::string::npos;
  }));
  std::this_thread::sleep_for(200ms);
  pane.press("\r");
  if (stage == "query") {
    // The probe is out; the door waits for an answer that does not come.
    for (int i = 0; i < 100 && pane.received().find(terminal_play::kCharsetProbe) == std::string::npos;
         ++i) {
      std::this_thread::sleep_for(10ms);
    }
    ASSERT_NE(std::string::npos, pane.received().find(terminal_play::kCharsetProbe));
  } else if (won) {
    ASSERT_TRUE(eventually(askingToContinue));
    pane.press("y");
    const std::optional<puzzle::SavedGame> game = savedGame();
    ASSERT_TRUE(game);
    ASSERT_TRUE(reachTheBoard(*game, [&] { pane.press(" "); }));
    pane.press("\r");
    std::this_thread::sleep_for(1s);
    if (stage == "closing screen after a win") {
      // Past the win show's prompts to the closing screen, which comes once
      // the tables are published.
      for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(eventually(prompting, 15s));
        if (door_.readFile("UTIL5.TB") != scores) break;
        pane.press(" ");
        std::this_thread::sleep_for(500ms);
      }
      ASSERT_NE(scores, door_.readFile("UTIL5.TB"));
      ASSERT_TRUE(eventually(prompting, 15s));
    }
  } else {
    ASSERT_TRUE(eventually(prompting, 30s));
    pane.press(" ");
    ASSERT_TRUE(eventually([](const Cells& s) { return !prompting(s); }));
    std::this_thread::sleep_for(500ms);
    if (stage == "help") pane.press("h");
    if (stage == "closing screen") {
      pane.press("q");
      ASSERT_TRUE(eventually(prompting));
    }
    std::this_thread::sleep_for(500ms);
  }

  const auto dropped = Clock::now();
  if (GetParam().bySignal) {
    door_.signal(SIGHUP);
  } else {
    pane.hangUp();
  }
  EXPECT_EQ(0, door_.waitForExit(2s));
  const double gone = std::chrono::duration<double, std::milli>(Clock::now() - dropped).count();
  std::cout << "hang-up " << stage << (GetParam().bySignal ? " by SIGHUP" : "") << ": gone in "
            << static_cast<int>(gone) << " ms\n";
  EXPECT_LT(gone, 2000);
  if (GetParam().bySignal) {
    std::this_thread::sleep_for(200ms);
    for (const CallerPane::Event& e : pane.events()) {
      EXPECT_FALSE(e.kind == "out" && e.at > dropped + 50ms)
          << e.bytes << " bytes sent "
          << std::chrono::duration_cast<milliseconds>(e.at - dropped).count()
          << " ms after the hang-up";
    }
  }
  // A line the relay closed has no settings left to read.
  if (GetParam().bySignal) {
    termios after{};
    tcgetattr(device, &after);
    EXPECT_EQ(before.c_iflag, after.c_iflag);
    EXPECT_EQ(before.c_oflag, after.c_oflag);
    EXPECT_EQ(before.c_cflag, after.c_cflag);
    EXPECT_EQ(before.c_lflag, after.c_lflag);
    EXPECT_EQ(0, std::memcmp(before.c_cc, after.c_cc, sizeof before.c_cc));
  }
  close(device);

  EXPECT_FALSE(std::filesystem::exists(door_.dir() / "ERROR.LOG")) << door_.readFile("ERROR.LOG");
  for (const auto& entry : std::filesystem::directory_iterator(door_.dir())) {
    EXPECT_EQ(std::string::npos, entry.path().filename().string().find(".~")) << entry.path();
  }
  const std::string after_scores = door_.readFile("UTIL5.TB");
  EXPECT_EQ(static_cast<size_t>(puzzle::kScoreFileLength), after_scores.size());
  if (!won) {
    EXPECT_TRUE(scores == after_scores) << "the score file changed";
  }
  if (std::filesystem::exists(callerGame())) {
    EXPECT_TRUE(savedGame()) << "the caller's kept game is damaged";
  }
  // A hang-up in play keeps the caller's game for the next call.
  if (stage == "play" || stage == "help" || stage == "closing screen") {
    EXPECT_TRUE(savedGame()) << "the caller's game was not kept";
  }
}

INSTANTIATE_TEST_SUITE_P(EveryStage, TerminalHangUpTest,
                         ::testing::Values(HangUp{"query"}, HangUp{"play"}, HangUp{"play", true},
                                           HangUp{"help"}, HangUp{"win show"},
                                           HangUp{"win show", true}, HangUp{"closing screen"},
                                           HangUp{"closing screen after a win"}),
                         hangUpTestName);

}  // namespace
}  // namespace talvenik::tests
