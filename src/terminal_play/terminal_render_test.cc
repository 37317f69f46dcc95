// The caller's terminal drawn from video memory: what a terminal shows after
// the renderer's bytes, cell by cell, on both kinds of wrapping, and the
// bytes of the cases where the shortest form matters.
#include "terminal_play/terminal_render.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "display/ansi_terminal.h"
#include "terminal_play/caller_terminal_model.h"
#include "toolbox/random.h"

namespace talvenik::terminal_play {
namespace {

using Frame = std::array<uint8_t, platform::kVideoBytes>;

Frame blankFrame(uint8_t attribute = 0x07) {
  Frame f;
  for (int cell = 0; cell < platform::kScreenCells; ++cell) {
    f[cell * 2] = ' ';
    f[cell * 2 + 1] = attribute;
  }
  return f;
}

void setCell(Frame& f, int row, int column, uint8_t character, uint8_t attribute) {
  f[(row * 80 + column) * 2] = character;
  f[(row * 80 + column) * 2 + 1] = attribute;
}

// The first cell (row, column) where the screen does not look like the
// frame as the character set's terminal is sent it (look-alikes).
std::string firstDifference(const uint8_t* screen, const Frame& frame,
                            Charset charset = Charset::kUtf8) {
  for (int cell = 0; cell < platform::kScreenCells; ++cell) {
    const SentCell sent = cellAsSent(frame[cell * 2], frame[cell * 2 + 1], charset);
    if (!sameLook(screen[cell * 2], screen[cell * 2 + 1], sent.character, sent.attribute)) {
      return "cell " + std::to_string(cell / 80 + 1) + "," + std::to_string(cell % 80 + 1);
    }
  }
  return "";
}

// Frames like the game's: whole images, tiles sliding, text on row 25,
// blinking and bright colours turned on and off, the corner changing
// between blank and not.
std::vector<Frame> gameLikeFrames() {
  std::vector<Frame> frames;
  toolbox::RandomGenerator random(7);
  auto pick = [&random](int n) { return static_cast<int>(random.next() * static_cast<float>(n)); };
  const uint8_t characters[] = {' ',  0xDB, 0xB0, 0xB1, 'A',  'z',
                                0x00, 0xFF, 0x10, 0x1B, 0x07, 0xC4};
  const uint8_t attributes[] = {0x07, 0x0F, 0x1E, 0x8C, 0x1B, 0x70, 0x4F, 0x0B, 0x00, 0xF1};
  Frame f = blankFrame();
  for (int n = 0; n < 60; ++n) {
    switch (n % 4) {
      case 0:  // a whole new image
        for (int cell = 0; cell < platform::kScreenCells; ++cell) {
          f[cell * 2] = characters[pick(12)];
          f[cell * 2 + 1] = attributes[pick(10)];
        }
        break;
      case 1: {  // a tile moves: a 10 x 5 block changes, its old place blanks
        const int top = pick(5) * 5;
        const int left = pick(8) * 10;
        const uint8_t a = attributes[pick(10)];
        for (int r = top; r < top + 5; ++r) {
          for (int c = left; c < left + 10; ++c) setCell(f, r, c, characters[pick(12)], a);
        }
        break;
      }
      case 2: {  // a text on row 25, up to the corner or not
        const uint8_t a = attributes[pick(10)];
        const int length = 60 + pick(21);
        for (int c = 0; c < length; ++c) setCell(f, 24, c, static_cast<uint8_t>('a' + c % 26), a);
        break;
      }
      default:  // scattered cells, and the corner
        for (int k = 0; k < 30; ++k)
          setCell(f, pick(25), pick(80), characters[pick(12)], attributes[pick(10)]);
        setCell(f, 24, 79, characters[pick(12)], attributes[pick(10)]);
        break;
    }
    frames.push_back(f);
  }
  return frames;
}

struct TerminalCase {
  const char* name;
  CallerTerminalModel::Options terminal;
  Charset charset;
};

class RenderOnTerminalTest : public ::testing::TestWithParam<TerminalCase> {};

// On every kind of terminal: the door's screen cell for cell at the top
// left, the rest of the window clean, no scrolling, and no byte that the
// terminal does not print.
TEST_P(RenderOnTerminalTest, EveryFrameShowsCellForCellAndTheScreenNeverScrolls) {
  const TerminalCase kind = GetParam();
  CallerTerminalModel terminal(kind.terminal);
  ShownTerminal shown;
  shown.rows = kind.terminal.rows;
  shown.columns = kind.terminal.columns;
  terminal.feed(kPlayStartBytes);
  EXPECT_FALSE(terminal.cursorVisible());
  int n = 0;
  for (const Frame& frame : gameLikeFrames()) {
    const std::string bytes = renderFrame(shown, frame.data(), kind.charset);
    if (kind.charset == Charset::kAscii) {
      for (const char c : bytes) ASSERT_TRUE(c >= 0x08 && c <= 0x7E) << "frame " << n;
    }
    terminal.feed(bytes);
    ASSERT_EQ("", firstDifference(terminal.cells(), frame, kind.charset)) << "frame " << n;
    ASSERT_EQ("", firstDifference(shown.cells.data(), frame, kind.charset)) << "frame " << n;
    ASSERT_TRUE(terminal.outsideClean()) << "frame " << n;
    ++n;
  }
  EXPECT_EQ(0, terminal.scrolls());
  EXPECT_EQ(0, terminal.unprinted());
  terminal.feed(kPlayEndBytes);
  EXPECT_TRUE(terminal.cursorVisible());
  EXPECT_EQ(0x07, terminal.pen());
}

// Tiles sliding sideways two columns a step, as the game draws them, in the
// middle of a row and at its end (the corner's row too): the strip left
// behind blanked, other tiles on both sides.
std::vector<Frame> slidingFrames() {
  std::vector<Frame> frames;
  toolbox::RandomGenerator random(11);
  auto pick = [&random](int n) { return static_cast<int>(random.next() * static_cast<float>(n)); };
  const uint8_t characters[] = {0xDB, 0xB0, 0xB1, 0xDC, 'A', 'z', 0xC4};
  const uint8_t attributes[] = {0x07, 0x1E, 0x4F, 0x0B, 0x71, 0x8C};
  Frame f;
  for (int cell = 0; cell < platform::kScreenCells; ++cell) {
    f[cell * 2] = characters[pick(7)];
    f[cell * 2 + 1] = attributes[pick(6)];
  }
  frames.push_back(f);
  struct Slide {
    int top, hole;  // the hole's top row and left column
    bool fromRight;
  };
  for (const Slide s : {Slide{5, 30, true}, Slide{10, 40, false}, Slide{20, 60, true},
                        Slide{20, 70, false}, Slide{0, 0, true}}) {
    for (int r = s.top; r < s.top + 5; ++r) {
      for (int c = s.hole; c < s.hole + 10; ++c) setCell(f, r, c, ' ', 0x00);
    }
    frames.push_back(f);
    const int from = s.fromRight ? s.hole + 10 : s.hole - 10;
    Frame tile;  // the moving tile's cells, drawn from where it starts
    for (int r = 0; r < 5; ++r) {
      for (int c = 0; c < 10; ++c) {
        const int cell = ((s.top + r) * 80 + from + c) * 2;
        tile[(r * 10 + c) * 2] = f[cell];
        tile[(r * 10 + c) * 2 + 1] = f[cell + 1];
      }
    }
    for (int k = 8; k >= 0; k -= 2) {
      const int left = s.fromRight ? s.hole + k : s.hole - k;
      for (int r = 0; r < 5; ++r) {
        for (int c = std::min(left, from); c < std::max(left, from) + 10; ++c) {
          setCell(f, s.top + r, c, ' ', 0x00);
        }
        for (int c = 0; c < 10; ++c) {
          setCell(f, s.top + r, left + c, tile[(r * 10 + c) * 2], tile[(r * 10 + c) * 2 + 1]);
        }
      }
      frames.push_back(f);
    }
  }
  return frames;
}

// Rows whose cells moved sideways go by deleting (and, 80 columns wide,
// inserting) characters, and still come out cell for cell on every kind.
TEST_P(RenderOnTerminalTest, TilesSlidingSidewaysShowCellForCell) {
  const TerminalCase kind = GetParam();
  CallerTerminalModel terminal(kind.terminal);
  ShownTerminal shown;
  shown.rows = kind.terminal.rows;
  shown.columns = kind.terminal.columns;
  std::string all;
  int n = 0;
  for (const Frame& frame : slidingFrames()) {
    const std::string bytes = renderFrame(shown, frame.data(), kind.charset);
    all += bytes;
    terminal.feed(bytes);
    ASSERT_EQ("", firstDifference(terminal.cells(), frame, kind.charset)) << "frame " << n;
    ASSERT_TRUE(terminal.outsideClean()) << "frame " << n;
    ++n;
  }
  EXPECT_EQ(0, terminal.scrolls());
  EXPECT_NE(std::string::npos, all.find("\x1b[2P"));
  // An insert pushes cells past column 80, where a wider terminal keeps them.
  EXPECT_EQ(kind.terminal.columns == 80, all.find("\x1b[2@") != std::string::npos);
}

using Wrap = CallerTerminalModel::Wrap;
INSTANTIATE_TEST_SUITE_P(
    Kinds, RenderOnTerminalTest,
    ::testing::Values(
        TerminalCase{"AtOnceCp437", {Wrap::kAtOnce, false, true}, Charset::kCp437},
        TerminalCase{"AtOnceUtf8", {Wrap::kAtOnce, true, true}, Charset::kUtf8},
        TerminalCase{"PendingCp437", {Wrap::kPending, false, true}, Charset::kCp437},
        TerminalCase{"PendingUtf8", {Wrap::kPending, true, true}, Charset::kUtf8},
        TerminalCase{"WrapOffUtf8", {Wrap::kOff, true, true}, Charset::kUtf8},
        TerminalCase{"WrapOffCp437", {Wrap::kOff, false, true}, Charset::kCp437},
        TerminalCase{"NoColourEraseUtf8", {Wrap::kPending, true, true, false}, Charset::kUtf8},
        TerminalCase{"NoColourEraseCp437", {Wrap::kAtOnce, false, true, false}, Charset::kCp437},
        TerminalCase{"Wide100x30Utf8",
             {Wrap::kPending, true, true, true, true, false, 30, 100},
             Charset::kUtf8},
        TerminalCase{"Wide132x43AtOnceCp437",
             {Wrap::kAtOnce, false, true, true, true, false, 43, 132},
             Charset::kCp437},
        TerminalCase{"Wide132x43WrapOffNoInsert",
             {Wrap::kOff, true, false, false, true, false, 43, 132},
             Charset::kUtf8},
        TerminalCase{"Taller80x30AtOnce",
             {Wrap::kAtOnce, false, true, true, true, false, 30, 80},
             Charset::kCp437},
        TerminalCase{"Cp437WithoutControlGlyphs",
             {Wrap::kPending, false, true, false, false},
             Charset::kCp437NoControlGlyphs},
        TerminalCase{"Latin1", {Wrap::kPending, false, true, false, false, true}, Charset::kAscii}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(RenderTest, ATerminalThatCannotInsertKeepsTheCornerAndDoesNotScroll) {
  CallerTerminalModel terminal({CallerTerminalModel::Wrap::kAtOnce, false, false});
  ShownTerminal shown;
  Frame f = blankFrame();
  setCell(f, 24, 78, 'x', 0x07);
  setCell(f, 24, 79, 'y', 0x07);
  terminal.feed(renderFrame(shown, f.data(), Charset::kCp437));
  EXPECT_EQ(0, terminal.scrolls());
  EXPECT_EQ('x', terminal.cells()[(24 * 80 + 78) * 2]);
  EXPECT_EQ(' ', terminal.cells()[(24 * 80 + 79) * 2]);
}

// A terminal that shows a known screen: all blank, light grey, cursor unknown.
ShownTerminal knownBlank() {
  ShownTerminal shown;
  const Frame f = blankFrame();
  renderFrame(shown, f.data(), Charset::kCp437);
  return shown;
}

// The same change on terminals that can do more: the bytes follow what each
// can do. Row 3: "AB" bright white on blue, blue blanks to the row's end.
TEST(RenderTest, WhatTheTerminalCanDoShapesTheBytes) {
  Frame f = blankFrame();
  setCell(f, 2, 0, 'A', 0x1F);
  setCell(f, 2, 1, 'B', 0x1F);
  for (int c = 2; c < 80; ++c) setCell(f, 2, c, ' ', 0x10);
  const std::string blueBlanks(78, ' ');
  struct Case {
    const char* what;
    platform::TerminalCapabilities terminal;
    std::string bytes;
  };
  const Case cases[] = {
      {"ANSI-BBS: bold, blanks written", {}, "\x1b[3H\x1b[1;44mAB" + blueBlanks},
      {"back-colour erase: the blue end erased",
       {.backColourErase = true},
       "\x1b[3H\x1b[1;44mAB\x1b[K"},
      {"sixteen colours: bright as 97",
       {.brightColours = true},
       "\x1b[3H\x1b[97;44mAB" + blueBlanks},
      {"no colours: bold, a blank on a background reversed",
       {.colours = false},
       "\x1b[3H\x1b[1mAB\x1b[7m" + blueBlanks},
      {"exact cells: each cell's own attribute, colours explicit after a reset",
       {.exactCells = true},
       "\x1b[3H\x1b[1;44mAB\x1b[0;30;44m" + blueBlanks},
  };
  for (const Case& c : cases) {
    ShownTerminal shown = knownBlank();
    EXPECT_EQ(c.bytes, renderFrame(shown, f.data(), c.terminal)) << c.what;
  }
}

TEST(RenderTest, BytesOfSmallChanges) {
  struct Case {
    const char* what;
    std::vector<std::tuple<int, int, uint8_t, uint8_t>> cells;  // row, column, character, attribute
    std::string bytes;
  };
  const Case cases[] = {
      {"bright by bold, then off by a reset",
       {{3, 5, 'A', 0x0F}, {3, 6, 'B', 0x07}},
       "\x1b[4;6H\x1b[1mA\x1b[0mB"},
      {"colours as a delta",
       {{0, 0, 'A', 0x1E}, {0, 1, 'B', 0x1C}},
       "\x1b[H\x1b[1;33;44mA\x1b[31mB"},
      {"blink as blink", {{0, 0, 'A', 0x8C}}, "\x1b[H\x1b[1;5;31mA"},
      {"a short gap written again", {{0, 0, 'A', 0x07}, {0, 2, 'B', 0x07}}, "\x1b[HA B"},
      {"a long gap jumped", {{0, 0, 'A', 0x07}, {0, 20, 'B', 0x07}}, "\x1b[HA\x1b[19CB"},
      {"the next row from its start", {{0, 0, 'A', 0x07}, {1, 0, 'B', 0x07}}, "\x1b[HA\x1b[2HB"},
      {"a blank in another foreground is no change", {{5, 5, ' ', 0x0C}}, ""},
      {"a coloured blank corner by inserting",
       {{24, 79, ' ', 0x17}},
       "\x1b[25;79H\x1b[44m \b\x1b[@\x1b[0m "},
      {"a coloured end of a row written, not erased",
       {{2, 76, ' ', 0x10}, {2, 77, ' ', 0x10}, {2, 78, ' ', 0x10}, {2, 79, ' ', 0x10}},
       "\x1b[3;77H\x1b[44m    "},
      {"after column 80 an absolute position",
       {{3, 79, 'A', 0x07}, {4, 0, 'B', 0x07}},
       "\x1b[4;80HA\x1b[5HB"},
      {"a written corner by inserting", {{24, 79, 'Z', 0x07}}, "\x1b[25;79HZ\b\x1b[@ "},
  };
  for (const Case& c : cases) {
    ShownTerminal shown = knownBlank();
    Frame f = blankFrame();
    for (const auto& [row, column, character, attribute] : c.cells)
      setCell(f, row, column, character, attribute);
    EXPECT_EQ(c.bytes, renderFrame(shown, f.data(), Charset::kCp437)) << c.what;
  }
}

TEST(RenderTest, AControlCodeGoesToACp437TerminalAsALookAlikeAndToUtf8AsItsGlyph) {
  Frame f = blankFrame();
  setCell(f, 0, 0, 0x1B, 0x07);  // the left arrow is ESC
  ShownTerminal cp437 = knownBlank();
  EXPECT_EQ("\x1b[H<", renderFrame(cp437, f.data(), Charset::kCp437));
  ShownTerminal utf8 = knownBlank();
  EXPECT_EQ("\x1b[H\xE2\x86\x90", renderFrame(utf8, f.data(), Charset::kUtf8));
}

TEST(RenderTest, EachCharsetIsSentWhatItPrints) {
  struct Case {
    uint8_t character, attribute;
    Charset charset;
    SentCell sent;
  };
  const Case cases[] = {
      {0x18, 0x07, Charset::kCp437, {0x18, 0x07}},  // an ANSI-BBS terminal prints the arrow
      {0x1B, 0x07, Charset::kCp437, {'<', 0x07}},   // but ESC is ESC everywhere
      {0x18, 0x07, Charset::kCp437NoControlGlyphs, {'^', 0x07}},
      {0x10, 0x07, Charset::kCp437NoControlGlyphs, {'>', 0x07}},
      {0x16, 0x07, Charset::kCp437NoControlGlyphs, {0xDC, 0x07}},
      {0xBA, 0x07, Charset::kCp437NoControlGlyphs, {0xBA, 0x07}},
      {0xBA, 0x1F, Charset::kAscii, {'|', 0x1F}},
      {0xCD, 0x07, Charset::kAscii, {'=', 0x07}},
      {0xC4, 0x07, Charset::kAscii, {'-', 0x07}},
      {0xD6, 0x07, Charset::kAscii, {'+', 0x07}},
      {0x82, 0x07, Charset::kAscii, {'e', 0x07}},
      {0xDB, 0x1C, Charset::kAscii, {' ', 0x47}},  // a block: its colour as a blank's
      {0xB0, 0x1C, Charset::kAscii, {' ', 0x1C}},  // a light shade: the background
      {0xDB, 0x1C, Charset::kUtf8, {0xDB, 0x1C}},
  };
  for (const Case& c : cases) {
    const SentCell sent = cellAsSent(c.character, c.attribute, c.charset);
    EXPECT_EQ(c.sent.character, sent.character) << int{c.character};
    EXPECT_EQ(c.sent.attribute, sent.attribute) << int{c.character};
  }
  for (int c = 0; c < 256; ++c) {
    const uint8_t ascii = cellAsSent(static_cast<uint8_t>(c), 0x07, Charset::kAscii).character;
    EXPECT_TRUE(ascii >= 0x20 && ascii < 0x7F) << c;
    const uint8_t cp437 =
        cellAsSent(static_cast<uint8_t>(c), 0x07, Charset::kCp437NoControlGlyphs).character;
    EXPECT_TRUE(cp437 >= 0x20 && cp437 != 0x7F) << c;
  }
}

TEST(RenderTest, NothingChangedSendsNothing) {
  ShownTerminal shown;
  const Frame f = gameLikeFrames()[0];
  EXPECT_FALSE(renderFrame(shown, f.data(), Charset::kUtf8).empty());
  EXPECT_EQ("", renderFrame(shown, f.data(), Charset::kUtf8));
}

// The client's own terminal (CP437, pending wrap, inserting blanks) shows
// the frames too, the bottom-right cell included and never scrolled.
TEST(RenderTest, TheClientsAnsiTerminalShowsTheFrames) {
  uint8_t bytes[platform::kVideoBytes] = {};
  platform::VideoMemory video(bytes);
  display::AnsiTerminal terminal(video);
  ShownTerminal shown;
  int n = 0;
  uint8_t corner = 'a';
  for (Frame frame : gameLikeFrames()) {
    setCell(frame, 24, 79, corner, static_cast<uint8_t>(0x10 + corner % 0x60));
    corner = corner == 'z' ? 'a' : static_cast<uint8_t>(corner + 1);
    terminal.feed(renderFrame(shown, frame.data(), Charset::kCp437));
    ASSERT_EQ("", firstDifference(bytes, frame, Charset::kCp437)) << "frame " << n++;
  }
}

}  // namespace
}  // namespace talvenik::terminal_play
