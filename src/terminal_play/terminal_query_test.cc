// The query of the caller's terminal: the reports parsed, and the query run
// on the simulated line against terminals that answer, that do not, and
// that are too small.
#include "terminal_play/terminal_query.h"

#include <gtest/gtest.h>

#include "display/ansi_terminal.h"
#include "platform/simulated_line.h"
#include "terminal_play/caller_terminal_model.h"

namespace talvenik::terminal_play {
namespace {

// Holds the parsing of cursor reports and the reading of the answers to tables of cases, then runs
// the whole query over a simulated line and clock. In the fixture tests the far end is a terminal
// model that gets each byte the door sends and whose reports come back after a delay, a scripted
// peer, or nothing at all. The query blocks while it moves the simulated clock, so whatever the
// far end is to do must be set up before queryTerminal is called. The results are read from the
// returned TerminalInfo, the model's screen, the clock and the bytes sent.
TEST(CursorReportTest, FoundAmongOtherBytesOnlyWhenComplete) {
  struct Case {
    const char* bytes;
    std::optional<CursorReport> report;
  };
  const Case cases[] = {
      {"\x1b[12;34R", CursorReport{12, 34}},
      {"ab\x1b[1;2Rc", CursorReport{1, 2}},
      {"\x1b[A\x1b[3;4R", CursorReport{3, 4}},
      {"\x1b[12;34", std::nullopt},
      {"\x1b[;5R", std::nullopt},
      {"\x1b[5R", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(c.report, findCursorReport(c.bytes)) << c.bytes;
}

TEST(TerminalFromAnswersTest, TheAnswersAndTheSetting) {
  const CursorReport large{50, 132}, narrow{25, 40};
  // The row is the same throughout, since the character set follows from the column alone.
  const auto at = [](int column) { return CursorReport{4, column}; };
  struct Case {
    const char* what;
    ProbeAnswers answers;
    std::optional<Charset> forced;
    Charset charset;
  };
  // The answers stand in the order charset, size, cp437, controlGlyphs, and those left out are
  // empty, as when a probe got no report. Columns 3, 3 and 1, for example, mean an 8-bit terminal
  // (not 2), 80 81 printed (3), control codes not printed (not 7): kCp437NoControlGlyphs.
  const Case cases[] = {
      {"UTF-8", {at(2), large}, std::nullopt, Charset::kUtf8},
      {"8-bit, 80 81 and the controls print",
       {at(3), large, at(3), at(7)},
       std::nullopt,
       Charset::kCp437},
      {"8-bit, 80 81 print, the controls do not",
       {at(3), large, at(3), at(1)},
       std::nullopt,
       Charset::kCp437NoControlGlyphs},
      {"8-bit, 80 81 are controls (ISO 8859)",
       {at(3), large, at(1), at(1)},
       std::nullopt,
       Charset::kAscii},
      {"8-bit, the second round unanswered", {at(3), large}, std::nullopt, Charset::kAscii},
      {"neither one cell nor two", {at(1), large, at(1), at(1)}, std::nullopt, Charset::kAscii},
      {"forced", {at(2), large}, Charset::kCp437, Charset::kCp437},
      {"silent", {}, std::nullopt, Charset::kCp437},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.charset, terminalFromAnswers(c.answers, c.forced).charset) << c.what;
  }
  EXPECT_FALSE(terminalFromAnswers({at(2), large}, std::nullopt).tooSmall());
  // One short side is enough: 25 rows would do, but 40 columns are below 80.
  EXPECT_TRUE(terminalFromAnswers({at(2), narrow}, std::nullopt).tooSmall());
  // The extra parentheses keep the macro from taking the commas inside the braces as separators of
  // its own arguments.
  EXPECT_EQ((TerminalInfo{Charset::kCp437, 25, 80, false, false}),
            terminalFromAnswers({}, std::nullopt));
  EXPECT_EQ(Charset::kUtf8, forcedCharset("UTF8"));
  EXPECT_EQ(Charset::kCp437, forcedCharset("cp437"));
  EXPECT_EQ(Charset::kAscii, forcedCharset("ASCII"));
  // An unknown value counts as no setting, so the terminal's answers decide.
  EXPECT_EQ(std::nullopt, forcedCharset("latin1"));
  EXPECT_EQ(std::nullopt, forcedCharset(std::nullopt));
}

TEST(CursorReportTest, ReportsAreTakenOutOfOtherBytes) {
  struct Case {
    const char* bytes;
    const char* rest;
  };
  // Every whole report goes, not just the first, and all else stays in its order; a sequence
  // without both numbers and the final R is left as it came.
  const Case cases[] = {
      {"\x1b[12;3R", ""},
      {"a\x1b[1;2Rb\x1b[25;80R", "ab"},
      {"\x1b", "\x1b"},               // the caller's ESC
      {"\x1b\x1b[1;2R", "\x1b"},      // an ESC, then a report
      {"\x1b[A\x1b[3;4R", "\x1b[A"},  // a key, then a report
      {"\x1b[12;", "\x1b[12;"},       // not a whole report
      {"\x1b[5R", "\x1b[5R"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.rest, withoutCursorReports(c.bytes)) << c.bytes;
}

class TerminalQueryTest : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running on a port that did not open.
  void SetUp() override {
    serial_.openPort("COM1:38400,N,8,1");
    ASSERT_EQ(0, serial_.lastSerialError());
  }

  // The far end is a terminal that answers what the door sends.
  template <typename Terminal>
  void answerAs(Terminal& terminal) {
    // The handler keeps a reference, so the terminal must outlive all sending in the test. Fed
    // byte by byte, the model can answer a probe only once its last byte, the n, has come.
    peer_->onTransmit([this, &terminal](uint8_t byte) {
      std::string answer;
      // The two terminal types hand over their answers differently, one as feed's result and one
      // through takeAnswers, so the branch must be chosen at compile time for both to build.
      if constexpr (std::is_same_v<Terminal, display::AnsiTerminal>) {
        answer = terminal.feed(std::string(1, static_cast<char>(byte)));
      } else {
        terminal.feed(std::string(1, static_cast<char>(byte)));
        answer = terminal.takeAnswers();
      }
      // 40,000 microseconds is well inside kAnswerWait, so an answer is late but never too late.
      if (!answer.empty()) peer_->deliverAt(platform_.now() + 40'000, answer);  // a round trip
    });
  }

  // Declared first because the peer and the driver are built on it; it is also destroyed last.
  platform::SimulatedPlatform platform_;
  std::shared_ptr<platform::SimulatedPeer> peer_ = platform::SimulatedPeer::attach(platform_);
  serial::SerialDriver serial_{platform_};
};

TEST_F(TerminalQueryTest, AUtf8TerminalIsFoundUtf8AndItsScreenIsCleanAfter) {
  CallerTerminalModel terminal({CallerTerminalModel::Wrap::kPending, true, true});
  answerAs(terminal);
  const TerminalInfo info = queryTerminal(serial_, platform_, std::nullopt);
  EXPECT_EQ((TerminalInfo{Charset::kUtf8, 25, 80, true, false}), info);
  for (int cell = 0; cell < platform::kScreenCells; ++cell) {
    // Characters are the even bytes, attributes the odd ones. The assertion stops at the first
    // cell that a probe left dirty.
    ASSERT_EQ(' ', terminal.cells()[cell * 2]) << cell;
  }
}

// Each kind of terminal model is found as what it is, its screen clean
// after; a terminal in an ISO 8859 set is never taken for UTF-8 (the C1
// codes it does not print would make it look so), and none of them was
// sent a byte it does not print besides the probes' own.
TEST_F(TerminalQueryTest, EachKindOfTerminalIsFoundAndItsScreenIsCleanAfter) {
  using Wrap = CallerTerminalModel::Wrap;
  struct Case {
    const char* what;
    CallerTerminalModel::Options terminal;
    TerminalInfo info;
  };
  // The cases also differ in how the terminal wraps, which matters after the size probe has put
  // the cursor in the last column.
  const Case cases[] = {
      {"UTF-8 at 132 x 43",
       {Wrap::kPending, true, true, true, true, false, 43, 132},
       {Charset::kUtf8, 43, 132, true, false}},
      {"Latin-1",
       {Wrap::kPending, false, true, false, false, true},
       {Charset::kAscii, 25, 80, true, false}},
      {"CP437 without control glyphs",
       {Wrap::kOff, false, true, false, false},
       {Charset::kCp437NoControlGlyphs, 25, 80, true, false}},
      {"CP437 with control glyphs",
       {Wrap::kAtOnce, false, true},
       {Charset::kCp437, 25, 80, true, false}},
  };
  for (const Case& c : cases) {
    CallerTerminalModel terminal(c.terminal);
    answerAs(terminal);
    EXPECT_EQ(c.info, queryTerminal(serial_, platform_, std::nullopt)) << c.what;
    for (int cell = 0; cell < platform::kScreenCells; ++cell) {
      ASSERT_EQ(' ', terminal.cells()[cell * 2]) << c.what << " cell " << cell;
    }
    EXPECT_EQ(0, terminal.scrolls()) << c.what;
  }
}

// Keys the caller types while the query runs are no answer: an arrow key
// and an R before the first report leave each report to be read once.
TEST_F(TerminalQueryTest, KeysTypedBeforeAnAnswerDoNotRepeatIt) {
  using Wrap = CallerTerminalModel::Wrap;
  CallerTerminalModel terminal({Wrap::kPending, true, true, true, true, false, 43, 132});
  answerAs(terminal);
  // These bytes arrive at 10 ms, ahead of any report. They begin like a report and end in R but
  // hold no numbers; if the first report were then read twice, its column 2 would pass for the
  // screen's width.
  peer_->deliverAt(10'000, "\x1b[AR");
  EXPECT_EQ((TerminalInfo{Charset::kUtf8, 43, 132, true, false}),
            queryTerminal(serial_, platform_, std::nullopt));
}

TEST_F(TerminalQueryTest, TheClientsCp437TerminalIsFoundCp437) {
  uint8_t bytes[platform::kVideoBytes] = {};
  platform::VideoMemory video(bytes);
  display::AnsiTerminal terminal(video);
  answerAs(terminal);
  EXPECT_EQ((TerminalInfo{Charset::kCp437, 25, 80, true, false}),
            queryTerminal(serial_, platform_, std::nullopt));
}

TEST_F(TerminalQueryTest, ASilentTerminalIsCp437At80x25AfterOneShortWait) {
  const TerminalInfo info = queryTerminal(serial_, platform_, std::nullopt);
  EXPECT_EQ((TerminalInfo{Charset::kCp437, 25, 80, false, false}), info);
  // Both probes of the first round share a single wait, so silence costs 1.5 seconds, not 3.
  EXPECT_EQ(kAnswerWait, platform_.now());
  // No second round was sent, yet the line is erased, since a silent terminal may still have
  // printed the probe.
  EXPECT_EQ(std::string(kCharsetProbe) + kSizeProbe + "\r\x1b[K", peer_->sentText());
}

TEST_F(TerminalQueryTest, TheSettingForcesTheCharsetAndOnlyTheSizeIsAsked) {
  // The keys come in the same delivery as the report and must be dropped without spoiling it.
  peer_->answer("\x1b[6n", "typed\x1b[24;80R");
  const TerminalInfo info = queryTerminal(serial_, platform_, "utf8");
  EXPECT_EQ((TerminalInfo{Charset::kUtf8, 24, 80, true, false}), info);
  EXPECT_TRUE(info.tooSmall());
  // Position 0 shows that no character-set probe went out ahead of the size probe.
  EXPECT_EQ(0u, peer_->sentText().find(kSizeProbe));
  EXPECT_EQ(0, serial_.bytesWaiting());
  // The text gives columns before rows, the reverse of the order in TerminalInfo.
  EXPECT_EQ("Your terminal shows 80 x 24; Talvenik Box needs at least 80 x 25.",
            tooSmallExplanation(info));
}

TEST_F(TerminalQueryTest, AHangUpDuringTheQueryEndsItAndSendsNothingMore) {
  peer_->dropCarrierAt(200'000);
  const TerminalInfo info = queryTerminal(serial_, platform_, std::nullopt);
  EXPECT_TRUE(info.carrierLost);
  // The carrier drops at 200 ms, so the wait has to notice within another 100 ms instead of
  // running to its full 1.5 seconds.
  EXPECT_LT(platform_.now(), 300'000);
  // Unlike after silence, not even the erasing bytes follow.
  EXPECT_EQ(std::string(kCharsetProbe) + kSizeProbe, peer_->sentText());
}

}  // namespace
}  // namespace talvenik::terminal_play
