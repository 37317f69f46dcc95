// Every screen of a game in the terminals a caller uses: tmux panes of
// several sizes, wrap off, GNU screen's defaults and its Latin-1 window, and
// a VT-style CP437 terminal that does not print the control range.
#include "tests/terminal_play_fixture.h"

namespace talvenik::tests {
namespace {

// A game in each terminal a caller plays in: tmux at the sizes of a
// maximised window, auto-wrap off, GNU screen with its defaults (no
// background colour erase) and with its window in Latin-1. Every screen of
// the game (picture, board, a move, help, tile numbers, the closing screen)
// is the door's cell for cell at the top left, as the terminal is sent it,
// and the rest of the window is blank.
struct CallerTerminalCase {
  const char* name;
  CallerTerminalKind kind;
  int columns;
  int rows;
  terminal_play::Charset charset;  // what the query finds
};

class CallerTerminalsTest : public TerminalPlayTest,
                            public ::testing::WithParamInterface<CallerTerminalCase> {};

TEST_P(CallerTerminalsTest, EveryScreenOfAGameIsTheDoorsCellForCell) {
  const CallerTerminalCase& c = GetParam();
  const bool screenTerminal =
      c.kind == CallerTerminalKind::kScreen || c.kind == CallerTerminalKind::kScreenLatin1;
  if (screenTerminal && std::system("command -v screen >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "GNU screen is not installed";
  }
  CallerPane pane(c.name, c.kind, c.columns, c.rows);
  call(pane);
  const Viewer viewer{[&pane](const std::string& keys) { pane.type(keys); },
                      [&pane] { return pane.screenOfSize().cells; },
                      [&pane] { return pane.text(); }, c.charset};
  const auto check = [&](const std::string& what) {
    EXPECT_EQ("", viewerShowsDoor(viewer)) << what;
    const PaneScreen shown = pane.screenOfSize();
    EXPECT_TRUE(shown.restClean) << what << ": the window outside the game is not blank";
    if (c.charset == terminal_play::Charset::kAscii) {
      for (int cell = 0; cell < platform::kScreenCells; ++cell) {
        const auto character = static_cast<uint8_t>(shown.cells[cell * 2]);
        ASSERT_TRUE(character >= 0x20 && character < 0x7F)
            << what << ": cell " << cell << " shows " << int{character};
      }
    }
  };
  ASSERT_TRUE(pane.waitFor(puzzle::terminalPlayOfferText(), 10s)) << pane.text();
  pane.type("Enter");
  ASSERT_TRUE(eventually(prompting, 30s)) << "no picture\n" << pane.text();
  check("the picture");
  EXPECT_EQ("", typeAndCompare(viewer, "Space")) << "the board";
  for (const char* key : {"Down", "Enter", "Right", "Enter"}) {
    EXPECT_EQ("", typeAndCompare(viewer, key)) << key;
  }
  check("the board after two moves");
  EXPECT_EQ("", typeAndCompare(viewer, "h")) << "help";
  check("help");
  EXPECT_EQ("", typeAndCompare(viewer, "Space")) << "back from help";
  EXPECT_EQ("", typeAndCompare(viewer, "c")) << "tile numbers";
  check("tile numbers");
  EXPECT_EQ("", typeAndCompare(viewer, "Space")) << "back from the numbers";
  pane.type("q");
  EXPECT_EQ("", keyAtEveryPromptToTheEnd(viewer));
  EXPECT_EQ(0, door_.waitForExit(5s));
  if (c.charset == terminal_play::Charset::kAscii) {
    // From the first frame on, nothing but ASCII: no C1 control (CSI, DCS)
    // from the door's cells.
    const std::string sent = pane.received();
    const size_t play = sent.find(terminal_play::kPlayStartBytes);
    ASSERT_NE(std::string::npos, play);
    EXPECT_EQ(std::string::npos,
              sent.find_first_of(std::string("\x80\x81\x9B\x90\x9D") + "\xC2\xE2", play));
    for (size_t i = play; i < sent.size(); ++i) {
      ASSERT_LT(static_cast<uint8_t>(sent[i]), 0x80) << "byte " << i - play << " of play";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, CallerTerminalsTest,
    ::testing::Values(
        CallerTerminalCase{"Tmux80x25", CallerTerminalKind::kTmux, 80, 25, terminal_play::Charset::kUtf8},
        CallerTerminalCase{"Tmux100x30", CallerTerminalKind::kTmux, 100, 30,
                           terminal_play::Charset::kUtf8},
        CallerTerminalCase{"Tmux132x43", CallerTerminalKind::kTmux, 132, 43,
                           terminal_play::Charset::kUtf8},
        CallerTerminalCase{"WrapOff", CallerTerminalKind::kWrapOff, 80, 25,
                           terminal_play::Charset::kUtf8},
        CallerTerminalCase{"Screen", CallerTerminalKind::kScreen, 80, 25, terminal_play::Charset::kUtf8},
        CallerTerminalCase{"ScreenLatin1", CallerTerminalKind::kScreenLatin1, 80, 25,
                           terminal_play::Charset::kAscii}),
    [](const auto& test) { return std::string(test.param.name); });

// A caller's terminal that no program here shows: CP437 of a VT-style
// terminal, which prints 32 to 255 but acts on or ignores the control
// range, so that a glyph sent there (the help box's arrows, the pictures'
// triangles) is lost and the row shifts left. The terminal model stands in
// for it on the door's pty; the query finds it, every screen is the door's,
// and it was sent no byte that it does not print.
class ModelTerminalTest : public TerminalPlayTest {
 protected:
  void TearDown() override {
    stop_ = true;
    if (bridge_.joinable()) bridge_.join();
  }

  void callOnModel(const terminal_play::CallerTerminalModel::Options& options) {
    model_.emplace(options);
    door_.writeDropFile("COM1:", "3600", "Ann Caller", "1", "19200");
    door_.start({{"TALVENIK_SCREEN", (door_.dir() / "screen").string()}});
    bridge_ = std::thread([this] {
      const int line = door_.callerLine();
      char buffer[4096];
      while (!stop_) {
        pollfd fd{line, POLLIN, 0};
        if (poll(&fd, 1, 20) <= 0) continue;
        const ssize_t n = read(line, buffer, sizeof buffer);
        if (n <= 0) {
          std::this_thread::sleep_for(20ms);
          continue;
        }
        std::string answers;
        {
          const std::lock_guard<std::mutex> guard(lock_);
          model_->feed(std::string(buffer, static_cast<size_t>(n)));
          answers = model_->takeAnswers();
        }
        if (!answers.empty()) (void)!write(line, answers.data(), answers.size());
      }
    });
  }

  Viewer viewer(terminal_play::Charset charset) {
    return {[this](const std::string& key) {
              static const std::map<std::string, std::string> kBytes = {
                  {"Enter", "\r"},    {"Space", " "},      {"Up", "\x1b[A"},
                  {"Down", "\x1b[B"}, {"Right", "\x1b[C"}, {"Left", "\x1b[D"}};
              const auto named = kBytes.find(key);
              door_.send(named == kBytes.end() ? key : named->second);
            },
            [this] {
              const std::lock_guard<std::mutex> guard(lock_);
              return Cells(reinterpret_cast<const char*>(model_->cells()), platform::kVideoBytes);
            },
            [this] {
              const std::lock_guard<std::mutex> guard(lock_);
              return screenText(
                  Cells(reinterpret_cast<const char*>(model_->cells()), platform::kVideoBytes));
            },
            charset};
  }
  int unprinted() {
    const std::lock_guard<std::mutex> guard(lock_);
    return model_->unprinted();
  }

  std::optional<terminal_play::CallerTerminalModel> model_;
  std::thread bridge_;
  std::atomic<bool> stop_ = false;
  std::mutex lock_;
};

TEST_F(ModelTerminalTest, ACp437TerminalWithoutControlGlyphsShowsEveryScreen) {
  terminal_play::CallerTerminalModel::Options options;
  options.controlGlyphs = false;
  callOnModel(options);
  const Viewer cp437 = viewer(terminal_play::Charset::kCp437NoControlGlyphs);
  for (int i = 0;
       i < 500 && cp437.text().find(puzzle::terminalPlayOfferText()) == std::string::npos; ++i) {
    std::this_thread::sleep_for(20ms);
  }
  ASSERT_NE(std::string::npos, cp437.text().find(puzzle::terminalPlayOfferText())) << cp437.text();
  // The query's own control codes are the only ones it did not print.
  const int fromQuery = unprinted();
  EXPECT_EQ(6, fromQuery);
  cp437.type("Enter");
  ASSERT_TRUE(eventually(prompting, 30s)) << "no picture\n" << cp437.text();
  EXPECT_EQ("", viewerShowsDoor(cp437)) << "the picture";
  for (const char* key : {"Space", "Down", "Enter", "h", "Space", "c", "Space"}) {
    EXPECT_EQ("", typeAndCompare(cp437, key)) << key;
  }
  cp437.type("q");
  EXPECT_EQ("", keyAtEveryPromptToTheEnd(cp437));
  EXPECT_EQ(0, door_.waitForExit(5s));
  EXPECT_EQ(fromQuery, unprinted()) << "control codes sent that the terminal does not print";
}

}  // namespace
}  // namespace talvenik::tests
