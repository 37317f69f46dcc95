// Draws the default installation's art into a directory: the four screen
// images (play graphics, win screen, closing screen, title), the puzzle
// pictures, the three score bulletin templates and TALVENIK.CFG.
//
//   make_art DIRECTORY
//
// Pictures are painted on a canvas of 80 x 50 square pixels, two to a text
// cell (the upper and lower half block), and text is laid over them in
// cells. Every file is drawn here from code: nothing is copied in.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <tuple>
#include <vector>

namespace {

namespace fs = std::filesystem;

// PC colours.
enum Colour : uint8_t {
  kBlack,
  kBlue,
  kGreen,
  kCyan,
  kRed,
  kMagenta,
  kBrown,
  kGrey,
  kDarkGrey,
  kLightBlue,
  kLightGreen,
  kLightCyan,
  kLightRed,
  kLightMagenta,
  kYellow,
  kWhite,
};

constexpr uint8_t attr(uint8_t fg, uint8_t bg) { return static_cast<uint8_t>(bg << 4 | fg); }

// CP437 bytes used below.
constexpr char kFull = '\xDB', kUpper = '\xDF', kLower = '\xDC';
constexpr char kDH = '\xCD', kDV = '\xBA', kDTL = '\xC9', kDTR = '\xBB', kDBL = '\xC8',
               kDBR = '\xBC';
constexpr char kSH = '\xC4', kSV = '\xB3', kSTL = '\xDA', kSTR = '\xBF', kSBL = '\xC0',
               kSBR = '\xD9';
constexpr char kDVSL = '\xC7', kDVSR = '\xB6';  // double vertical with a single branch

// ---------------------------------------------------------------------------
// An 80 x 25 screen of cells.

struct Screen {
  std::array<uint8_t, 4000> cells{};

  Screen(char c = ' ', uint8_t a = attr(kGrey, kBlack)) { fill(1, 1, 25, 80, c, a); }

  void set(int row, int column, char c, uint8_t a) {
    if (row < 1 || row > 25 || column < 1 || column > 80) return;
    const int i = ((row - 1) * 80 + column - 1) * 2;
    cells[i] = static_cast<uint8_t>(c);
    cells[i + 1] = a;
  }
  uint8_t attributeAt(int row, int column) const {
    return cells[((row - 1) * 80 + column - 1) * 2 + 1];
  }
  void fill(int top, int left, int bottom, int right, char c, uint8_t a) {
    for (int r = top; r <= bottom; ++r) {
      for (int col = left; col <= right; ++col) set(r, col, c, a);
    }
  }
  void text(int row, int column, const std::string& s, uint8_t a) {
    for (size_t i = 0; i < s.size(); ++i) set(row, column + static_cast<int>(i), s[i], a);
  }
  // Text centred between two columns.
  void centre(int row, int left, int right, const std::string& s, uint8_t a) {
    text(row, left + (right - left + 1 - static_cast<int>(s.size())) / 2, s, a);
  }
  // Text that keeps the background already in each cell.
  void overlay(int row, int column, const std::string& s, uint8_t fg) {
    for (size_t i = 0; i < s.size(); ++i) {
      const int c = column + static_cast<int>(i);
      if (c < 1 || c > 80) continue;
      set(row, c, s[i], static_cast<uint8_t>((attributeAt(row, c) & 0x70) | fg));
    }
  }
  void box(int top, int left, int bottom, int right, uint8_t a, bool dbl) {
    const char h = dbl ? kDH : kSH, v = dbl ? kDV : kSV;
    for (int c = left + 1; c < right; ++c) {
      set(top, c, h, a);
      set(bottom, c, h, a);
    }
    for (int r = top + 1; r < bottom; ++r) {
      set(r, left, v, a);
      set(r, right, v, a);
    }
    set(top, left, dbl ? kDTL : kSTL, a);
    set(top, right, dbl ? kDTR : kSTR, a);
    set(bottom, left, dbl ? kDBL : kSBL, a);
    set(bottom, right, dbl ? kDBR : kSBR, a);
  }
  // A single-line rule across a double box, joined to its sides.
  void rule(int row, int left, int right, uint8_t a) {
    set(row, left, kDVSL, a);
    for (int c = left + 1; c < right; ++c) set(row, c, kSH, a);
    set(row, right, kDVSR, a);
  }
};

// ---------------------------------------------------------------------------
// 80 x 50 pixels of the 16 colours.

struct Canvas {
  std::array<std::array<uint8_t, 80>, 50> px{};

  void dot(int x, int y, uint8_t c) {
    if (x >= 0 && x < 80 && y >= 0 && y < 50) px[y][x] = c;
  }
  void rect(int x0, int y0, int x1, int y1, uint8_t c) {
    for (int y = y0; y <= y1; ++y) {
      for (int x = x0; x <= x1; ++x) dot(x, y, c);
    }
  }
  void ellipse(double cx, double cy, double rx, double ry, uint8_t c) {
    for (int y = 0; y < 50; ++y) {
      for (int x = 0; x < 80; ++x) {
        const double dx = (x + 0.5 - cx) / rx, dy = (y + 0.5 - cy) / ry;
        if (dx * dx + dy * dy <= 1.0) dot(x, y, c);
      }
    }
  }
  void disc(double cx, double cy, double r, uint8_t c) { ellipse(cx, cy, r, r, c); }
  void line(int x0, int y0, int x1, int y1, uint8_t c) {
    const int n = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
    for (int i = 0; i <= n; ++i) {
      dot(x0 + (n ? (x1 - x0) * i / n : 0), y0 + (n ? (y1 - y0) * i / n : 0), c);
    }
  }
  // Everything below a ridge through the points, down to bottom.
  void ridge(const std::vector<std::pair<int, int>>& points, int bottom, uint8_t c) {
    for (size_t i = 0; i + 1 < points.size(); ++i) {
      const auto [x0, y0] = points[i];
      const auto [x1, y1] = points[i + 1];
      for (int x = x0; x <= x1; ++x) {
        const int top = y0 + (y1 - y0) * (x - x0) / std::max(1, x1 - x0);
        for (int y = top; y <= bottom; ++y) dot(x, y, c);
      }
    }
  }
  void triangle(int apexX, int apexY, int baseY, int halfWidth, uint8_t c) {
    for (int y = apexY; y <= baseY; ++y) {
      const int w = halfWidth * (y - apexY) / std::max(1, baseY - apexY);
      for (int x = apexX - w; x <= apexX + w; ++x) dot(x, y, c);
    }
  }

  // The nearest of the eight background colours: dark grey goes to grey.
  static uint8_t darker(uint8_t c) {
    return c == kDarkGrey ? uint8_t{kGrey} : static_cast<uint8_t>(c - 8);
  }

  // Two pixels a cell: the upper one as the foreground of an upper half
  // block, the lower one as its background. Backgrounds have only the eight
  // dark colours, so a cell of two bright colours darkens its lower one.
  Screen render() const {
    Screen s;
    for (int row = 1; row <= 25; ++row) {
      for (int col = 1; col <= 80; ++col) {
        const uint8_t top = px[(row - 1) * 2][col - 1];
        const uint8_t bottom = px[(row - 1) * 2 + 1][col - 1];
        if (top == bottom) {
          if (top < 8) {
            s.set(row, col, ' ', attr(kGrey, top));
          } else {
            s.set(row, col, kFull, attr(top, kBlack));
          }
        } else if (bottom < 8) {
          s.set(row, col, kUpper, attr(top, bottom));
        } else if (top < 8) {
          s.set(row, col, kLower, attr(bottom, top));
        } else {
          s.set(row, col, kUpper, attr(top, darker(bottom)));
        }
      }
    }
    return s;
  }
};

// ---------------------------------------------------------------------------
// A 5 x 7 letter font for big lettering.

const std::string& glyph(char c) {
  static const std::pair<char, std::string> kFont[] = {
      {'A', ".###.#...##...#######...##...##...#"}, {'B', "####.#...##...#####.#...##...#####."},
      {'C', ".###.#...##....#....#....#...#.###."}, {'D', "####.#...##...##...##...##...#####."},
      {'E', "######....#....####.#....#....#####"}, {'F', "######....#....####.#....#....#...."},
      {'G', ".###.#...##....#.####...##...#.####"}, {'H', "#...##...##...#######...##...##...#"},
      {'I', ".###...#....#....#....#....#...###."}, {'K', "#...##..#.#.#..##...#.#..#..#.#...#"},
      {'L', "#....#....#....#....#....#....#####"}, {'M', "#...###.###.#.##.#.##...##...##...#"},
      {'N', "#...##...###..##.#.##..###...##...#"}, {'O', ".###.#...##...##...##...##...#.###."},
      {'P', "####.#...##...#####.#....#....#...."}, {'R', "####.#...##...#####.#.#..#..#.#...#"},
      {'S', ".#####....#.....###.....#....#####."}, {'T', "#####..#....#....#....#....#....#.."},
      {'U', "#...##...##...##...##...##...#.###."}, {'V', "#...##...##...##...##...#.#.#...#.."},
      {'W', "#...##...##...##.#.##.#.##.#.#.#.#."}, {'X', "#...##...#.#.#...#...#.#.#...##...#"},
      {'Y', "#...##...#.#.#...#....#....#....#.."}, {'Z', "#####....#...#...#...#...#....#####"},
      {'!', "..#....#....#....#....#.........#.."}, {' ', "..................................."},
  };
  for (const auto& [ch, bits] : kFont) {
    if (ch == c) return bits;
  }
  return kFont[std::size(kFont) - 1].second;
}

// Big text on the canvas: each font pixel is sx by sy canvas pixels.
// Returns the width drawn.
int bigText(Canvas& canvas, const std::string& s, int x, int y, int sx, int sy, uint8_t colour,
            int gap = 1) {
  int left = x;
  for (char c : s) {
    const std::string& g = glyph(c);
    for (int r = 0; r < 7; ++r) {
      for (int k = 0; k < 5; ++k) {
        if (g[r * 5 + k] == '#')
          canvas.rect(left + k * sx, y + r * sy, left + k * sx + sx - 1, y + r * sy + sy - 1,
                      colour);
      }
    }
    left += (5 + gap) * sx;
  }
  return left - x - gap * sx;
}

int bigWidth(const std::string& s, int sx, int gap = 1) {
  return static_cast<int>(s.size()) * (5 + gap) * sx - gap * sx;
}

// Deterministic scatter for stars and snow.
struct Scatter {
  uint32_t state;
  int next(int n) {
    state = state * 1103515245u + 12345u;
    return static_cast<int>((state >> 16) % static_cast<uint32_t>(n));
  }
};

// ---------------------------------------------------------------------------
// Files.

bool writeImage(const fs::path& path, const Screen& s) {
  std::ofstream out(path, std::ios::binary);
  // Signature, segment B800h, offset 0, length 4000.
  const char header[7] = {'\xFD', '\x00', '\xB8', '\x00', '\x00', '\xA0', '\x0F'};
  out.write(header, sizeof header);
  out.write(reinterpret_cast<const char*>(s.cells.data()), s.cells.size());
  return static_cast<bool>(out);
}

bool writeText(const fs::path& path, const std::vector<std::string>& lines) {
  std::ofstream out(path, std::ios::binary);
  for (const std::string& line : lines) out << line << "\r\n";
  return static_cast<bool>(out);
}

// ---------------------------------------------------------------------------
// UTIL1.TB: the four arrows drawn into the hole, and the help box.

// A 10 x 10 pixel arrow pointing up, turned to face the direction.
Screen arrows() {
  static const char* kUp[10] = {
      "....##....", "...####...", "..######..", ".########.", "##########",
      "...####...", "...####...", "...####...", "...####...", "...####...",
  };
  Canvas canvas;
  auto at = [](int d, int x, int y) {  // pixel of the up arrow for direction d
    switch (d) {
      case 0:
        return kUp[y][x] == '#';  // up
      case 1:
        return kUp[9 - y][x] == '#';  // down
      case 2:
        return kUp[9 - x][y] == '#';  // right
      default:
        return kUp[x][y] == '#';  // left
    }
  };
  // North (up), South (down), West (right), East (left): the way the hole goes.
  const uint8_t colours[4] = {kYellow, kYellow, kLightGreen, kLightGreen};
  for (int d = 0; d < 4; ++d) {
    for (int y = 0; y < 10; ++y) {
      for (int x = 0; x < 10; ++x) {
        if (at(d, x, y)) canvas.dot(d * 10 + x, y, colours[d]);
      }
    }
  }
  return canvas.render();
}

Screen playGraphics() {
  Screen s = arrows();
  // The help box, rows 6-20 and columns 1-60; the play loop shows it at
  // columns 11-70 and writes the caller's name and the time left on row 18.
  const uint8_t body = attr(kWhite, kBlue), key = attr(kYellow, kBlue),
                frame = attr(kLightCyan, kBlue);
  s.fill(6, 1, 20, 60, ' ', body);
  s.box(6, 1, 20, 60, frame, true);
  s.centre(6, 1, 60, " TALVENIK BOX  \xFE  HELP ", attr(kYellow, kBlue));
  s.centre(7, 2, 59, "Slide the tiles back until the picture is whole again.",
           attr(kLightCyan, kBlue));
  struct Line {
    const char* keys;
    const char* what;
  };
  const Line lines[] = {
      {"\x18 \x19 \x1B \x1A or 8 2 4 6", "pick the tile to slide in"},
      {"Enter", "slide it into the hole"},
      {"Space", "look at the whole picture"},
      {"C", "show where each tile belongs"},
      {"T", "clock in the hole on or off"},
      {"F1", "this help"},
      {"Q", "quit (a local game is saved)"},
      {"Esc", "before play: back to the board"},
  };
  int row = 9;
  for (const Line& l : lines) {
    s.text(row, 4, l.keys, key);
    s.text(row, 25, l.what, body);
    ++row;
  }
  s.centre(17, 2, 59, "The caller's program sends U D L R E S C T H Q.", attr(kGrey, kBlue));
  // Row 18 stays blank for "USER:" and "TIME LEFT:".
  s.centre(19, 2, 59, "Press any key to go back to the puzzle.", attr(kLightGreen, kBlue));
  return s;
}

// ---------------------------------------------------------------------------
// UTIL2.TB: the win screen. The year (columns 9-25) and the time (51-77)
// go in big digits on rows 13-15, light magenta on blue.

Screen winScreen() {
  Canvas canvas;
  canvas.rect(0, 0, 79, 49, kBlue);
  Scatter scatter{7};
  for (int i = 0; i < 40; ++i) canvas.dot(scatter.next(80), scatter.next(18), kLightCyan);
  const std::string title = "WELL DONE!";
  const int x = (80 - bigWidth(title, 1)) / 2;
  bigText(canvas, title, x + 1, 3, 1, 2, kBlack);
  bigText(canvas, title, x, 2, 1, 2, kYellow);
  Screen s = canvas.render();
  const uint8_t body = attr(kWhite, kBlue);
  s.fill(9, 1, 25, 80, ' ', body);
  s.centre(10, 1, 80, "The picture is whole again.", attr(kLightCyan, kBlue));
  const uint8_t frame = attr(kLightMagenta, kBlue);
  s.box(12, 6, 16, 28, frame, false);
  s.box(12, 48, 16, 80, frame, false);
  s.centre(12, 6, 28, " YEAR ", attr(kYellow, kBlue));
  s.centre(12, 48, 80, " YOUR TIME ", attr(kYellow, kBlue));
  s.centre(18, 1, 80, "Your time goes into the table of this board, and into the table of", body);
  s.centre(19, 1, 80, "all boards whose callers play Talvenik Box.", body);
  s.centre(21, 1, 80, "\xF0 \xF0 \xF0  Enjoy the show  \xF0 \xF0 \xF0", attr(kLightGreen, kBlue));
  return s;
}

// ---------------------------------------------------------------------------
// UTIL3.TB: the closing screen. The door writes the table of all boards on
// rows 5-14 from column 7, the date (column 9), the board (centred) and the
// time (column 71) on row 17, and this board's table on rows 19-23 from
// columns 5 and 42; row 25 holds the prompt.

Screen closingScreen() {
  const uint8_t body = attr(kWhite, kBlue), frame = attr(kLightCyan, kBlue),
                head = attr(kYellow, kBlue), dim = attr(kGrey, kBlue);
  Screen s(' ', body);
  s.fill(25, 1, 25, 80, ' ', attr(kGrey, kBlack));
  s.box(1, 2, 24, 79, frame, true);
  s.centre(1, 2, 79, " TALVENIK BOX  \xFE  HALL OF FAME ", head);
  s.centre(2, 3, 78, "The ten fastest on all boards", attr(kLightGreen, kBlue));
  s.text(4, 7, "Time", dim);
  s.text(4, 20, "Player", dim);
  s.text(4, 50, "Board", dim);
  s.rule(3, 2, 79, frame);
  s.rule(16, 2, 79, frame);
  s.rule(18, 2, 79, frame);
  s.centre(18, 2, 79, " The ten fastest on this board ", attr(kLightGreen, kBlue));
  for (int r = 19; r <= 23; ++r) s.set(r, 40, kSV, frame);
  return s;
}

// ---------------------------------------------------------------------------
// UTIL4.TB: the title. The door writes the version at row 9, column 48, the
// year at row 11, column 46, and the board name centred in columns 26-55 of
// row 16, all yellow on blue.

Screen titleScreen() {
  Canvas canvas;
  // A winter night: snow falling on dark hills.
  canvas.rect(0, 0, 79, 49, kBlack);
  Scatter scatter{2026};
  for (int i = 0; i < 70; ++i) {
    canvas.dot(scatter.next(80), scatter.next(40), i % 3 == 0 ? kWhite : kGrey);
  }
  const std::string title = "TALVENIK BOX";
  const int x = (80 - bigWidth(title, 1)) / 2;
  bigText(canvas, title, x + 1, 3, 1, 1, kRed);
  bigText(canvas, title, x, 2, 1, 1, kYellow);
  canvas.ridge({{0, 42}, {12, 39}, {25, 41}, {40, 38}, {55, 41}, {68, 37}, {79, 40}}, 49, kGrey);
  canvas.ridge({{0, 45}, {15, 43}, {30, 46}, {47, 44}, {62, 46}, {79, 44}}, 49, kWhite);
  for (int tx : {5, 14, 64, 74}) {
    canvas.triangle(tx, 34, 42, 3, kGreen);
    canvas.rect(tx, 43, tx, 44, kBrown);
  }
  Screen s = canvas.render();
  const uint8_t panel = attr(kWhite, kBlue), field = attr(kYellow, kBlue);
  s.fill(7, 22, 18, 59, ' ', panel);
  s.box(7, 22, 18, 59, attr(kLightCyan, kBlue), true);
  s.centre(8, 23, 58, "the sliding picture puzzle", attr(kLightCyan, kBlue));
  s.text(9, 40, "Version", panel);
  s.text(11, 36, "Winter of", panel);
  s.centre(13, 23, 58, "forty tiles, one hole, no mercy", attr(kLightGreen, kBlue));
  s.centre(15, 23, 58, "played on", panel);
  s.fill(16, 26, 16, 55, ' ', field);
  return s;
}

// ---------------------------------------------------------------------------
// The puzzle pictures: each full of colour and shapes that cross the tile
// borders, so that every one of the 40 tiles (10 x 5 cells) can be told
// apart.

// A lake below mountains at sunset.
Screen lakePicture() {
  Canvas c;
  const uint8_t bands[] = {kBlue, kBlue, kMagenta, kMagenta, kRed, kLightRed, kYellow};
  for (int y = 0; y < 30; ++y) c.rect(0, y, 79, y, bands[std::min(6, y / 5)]);
  Scatter scatter{11};
  for (int i = 0; i < 18; ++i) c.dot(scatter.next(80), scatter.next(9), kWhite);
  c.disc(52, 12, 6, kYellow);
  c.disc(52, 12, 3, kWhite);
  c.ellipse(13, 6, 9, 2.2, kGrey);
  c.ellipse(16, 5, 5, 1.8, kWhite);
  c.ellipse(34, 11, 7, 1.8, kLightMagenta);
  c.ellipse(71, 7, 6, 2, kGrey);
  for (auto [bx, by] : std::vector<std::pair<int, int>>{{24, 4}, {28, 6}, {45, 3}, {66, 15}}) {
    c.dot(bx, by, kBlack);
    c.dot(bx + 1, by + 1, kBlack);
    c.dot(bx + 2, by, kBlack);
  }
  c.ridge({{0, 22},
           {8, 14},
           {15, 20},
           {24, 10},
           {33, 19},
           {40, 16},
           {47, 23},
           {60, 18},
           {68, 12},
           {76, 19},
           {79, 17}},
          35, kGrey);
  // Snow on the peaks.
  for (int x = 0; x < 80; ++x) {
    for (int y = 0; y < 17; ++y) {
      if (c.px[y][x] == kGrey) c.dot(x, y, kWhite);
    }
  }
  c.ridge({{0, 26}, {18, 23}, {30, 27}, {45, 22}, {58, 27}, {72, 23}, {79, 25}}, 33, kCyan);
  c.ridge({{0, 30}, {10, 27}, {22, 31}, {35, 28}, {50, 30}, {64, 26}, {79, 29}}, 36, kGreen);
  for (int tx : {4, 17, 44, 71, 77}) {
    c.triangle(tx, 22, 30, 3, kLightGreen);
    c.rect(tx, 31, tx, 32, kBrown);
  }
  // Rocks on the western shore and flowers in the meadow by the lake.
  c.ellipse(5, 35.5, 4, 1.6, kDarkGrey);
  c.dot(3, 34, kGrey);
  for (auto [fx, fy, fc] : std::vector<std::tuple<int, int, uint8_t>>{{40, 33, kYellow},
                                                                      {42, 34, kLightMagenta},
                                                                      {46, 33, kLightRed},
                                                                      {48, 34, kYellow},
                                                                      {41, 35, kLightRed},
                                                                      {47, 35, kLightMagenta}}) {
    c.dot(fx, fy, fc);
  }
  // A red house with a lit window.
  c.rect(27, 28, 36, 35, kRed);
  c.triangle(31, 23, 28, 6, kBrown);
  c.rect(29, 30, 30, 31, kYellow);
  c.rect(33, 31, 34, 35, kBlack);
  // The lake, the sun's path on it, a boat and lily pads.
  c.rect(0, 36, 79, 49, kBlue);
  for (int y = 37; y < 50; y += 2) c.rect(48 - (y - 36) / 3, y, 56 + (y - 36) / 3, y, kYellow);
  // A jetty, a fish and a duck.
  c.rect(63, 36, 65, 44, kBrown);
  c.rect(60, 44, 68, 45, kBrown);
  c.ellipse(33, 46, 3, 1.2, kLightRed);
  c.triangle(37, 45, 47, 1, kLightRed);
  c.dot(32, 45, kBlack);
  c.ellipse(75, 47, 2.5, 1, kWhite);
  c.disc(77, 45, 1, kYellow);
  c.rect(12, 42, 25, 43, kBrown);
  c.rect(14, 44, 23, 44, kBrown);
  c.triangle(19, 33, 41, 5, kWhite);
  c.line(19, 33, 19, 41, kBrown);
  c.ellipse(6, 46, 4, 1.5, kGreen);
  c.ellipse(36, 40, 3, 1.2, kGreen);
  c.ellipse(43, 47, 4, 1.5, kGreen);
  c.ellipse(74, 42, 3.5, 1.3, kGreen);
  c.dot(36, 39, kLightMagenta);
  c.dot(74, 41, kLightMagenta);
  Screen s = c.render();
  // Ripples on the water.
  for (auto [row, col] : std::vector<std::pair<int, int>>{
           {20, 4}, {21, 30}, {22, 48}, {23, 27}, {24, 66}, {25, 12}, {25, 33}, {20, 70}}) {
    s.overlay(row, col, "~~", kLightCyan);
  }
  return s;
}

// Big lettering on diagonal stripes of colour.
Screen letterPicture() {
  Canvas c;
  const uint8_t stripes[] = {kRed,  kYellow,       kGreen, kLightCyan,
                             kBlue, kLightMagenta, kBrown, kWhite};
  for (int y = 0; y < 50; ++y) {
    for (int x = 0; x < 80; ++x) c.dot(x, y, stripes[((x + y) / 9 + y / 10) % 8]);
  }
  const std::string top = "TALVENIK";
  int x = (80 - bigWidth(top, 1)) / 2;
  c.rect(x - 2, 2, x + bigWidth(top, 1) + 1, 19, kBlack);
  bigText(c, top, x, 3, 1, 2, kWhite);
  const std::string bottom = "BOX";
  x = (80 - bigWidth(bottom, 2, 1)) / 2 + 3;
  c.rect(x - 3, 22, x + bigWidth(bottom, 2, 1) + 2, 39, kBlack);
  bigText(c, bottom, x, 24, 2, 2, kYellow);
  Screen s = c.render();
  s.fill(22, 1, 22, 80, ' ', attr(kBlack, kGrey));
  s.centre(22, 1, 80, "\x10 slide every tile back into its place \x11", attr(kBlack, kGrey));
  s.text(22, 2, "\x01", attr(kRed, kGrey));
  s.text(22, 79, "\x02", attr(kBlue, kGrey));
  return s;
}

// A target of coloured rings among planets and stars.
Screen spacePicture() {
  Canvas c;
  Scatter scatter{3};
  for (int i = 0; i < 120; ++i) {
    c.dot(scatter.next(80), scatter.next(50), i % 4 == 0 ? kWhite : kGrey);
  }
  const uint8_t rings[] = {kRed, kYellow, kGreen, kLightCyan, kBlue, kLightMagenta, kBrown, kWhite};
  for (int i = 0; i < 8; ++i) c.disc(40, 25, 24 - i * 3, rings[i]);
  for (int a = 0; a < 360; a += 45) {
    const double t = a * 3.14159265358979 / 180;
    c.line(40, 25, 40 + static_cast<int>(std::lround(25 * std::cos(t))),
           25 + static_cast<int>(std::lround(25 * std::sin(t))), kBlack);
  }
  c.disc(40, 25, 2, kBlack);
  // A comet above the rocket's nose and a satellite between the planet and
  // the moon, so that no tile of the sky is stars alone.
  c.line(60, 9, 66, 3, kLightCyan);
  c.line(61, 9, 66, 4, kCyan);
  c.disc(67, 2.5, 1.6, kWhite);
  c.rect(4, 22, 6, 27, kGrey);
  c.rect(0, 24, 3, 25, kLightBlue);
  c.rect(7, 24, 9, 25, kLightBlue);
  c.line(5, 21, 5, 19, kWhite);
  // A ringed planet, a rocket, the moon and the earth in the corners.
  c.ellipse(8, 9, 12, 2.2, kYellow);
  c.disc(8, 9, 6, kBrown);
  c.ellipse(8, 11, 12, 1.2, kYellow);
  c.rect(71, 6, 74, 18, kWhite);
  c.triangle(72, 2, 6, 2, kLightRed);
  c.triangle(72, 15, 20, 5, kRed);
  c.rect(71, 21, 74, 23, kYellow);
  c.rect(72, 9, 73, 10, kLightBlue);
  c.disc(8, 41, 6.5, kGrey);
  c.disc(6, 39, 1.5, kDarkGrey);
  c.disc(10, 43, 2, kDarkGrey);
  c.disc(71, 41, 7, kBlue);
  c.ellipse(69, 39, 3, 2, kGreen);
  c.ellipse(74, 44, 2.5, 1.8, kLightGreen);
  c.ellipse(71, 35.5, 3, 1, kWhite);
  return c.render();
}

// ---------------------------------------------------------------------------
// The score bulletin templates: 23 lines each. The door fills the plain
// ones in place (lines 5-14 from column 7, line 16 at columns 10, centre and
// 70, lines 18-22 from columns 6 and 42) and appends cursor codes to the
// ANSI one (rows 5-14 from column 8, row 16, rows 18-22 from columns 7 and
// 43), so every line reaches past the last field with its frame.

struct Frame {
  char tl, tr, bl, br, h, v, ml, mr, mh;
};
constexpr Frame kBoxFrame = {kDTL, kDTR, kDBL, kDBR, kDH, kDV, kDVSL, kDVSR, kSH};
constexpr Frame kAsciiFrame = {'+', '+', '+', '+', '=', '|', '+', '+', '-'};

std::string centred(const std::string& s, int width, char pad = ' ') {
  const int left = (width - static_cast<int>(s.size())) / 2;
  std::string out(static_cast<size_t>(std::max(0, left)), pad);
  out += s;
  out.resize(static_cast<size_t>(width), pad);
  return out;
}

// Text placed at screen columns within a body that starts at column first.
std::string placed(int width, int first, const std::vector<std::pair<int, std::string>>& pieces) {
  std::string body(static_cast<size_t>(width), ' ');
  for (const auto& [column, text] : pieces) body.replace(column - first, text.size(), text);
  return body;
}

// Plain bulletins: lines of 78 columns, the frame at columns 2 and 78 and
// the body in 3-77.
std::vector<std::string> plainBulletin(const Frame& f, const std::string& title) {
  const int inner = 75;
  auto line = [&](char left, const std::string& body, char right) {
    std::string b = body;
    b.resize(inner, ' ');
    return std::string(" ") + left + b + right;
  };
  std::vector<std::string> lines;
  lines.push_back(line(f.tl, std::string(inner, f.h), f.tr));
  lines.push_back(line(f.v, centred(title, inner), f.v));
  lines.push_back(line(f.v, centred("The ten fastest on all boards", inner), f.v));
  lines.push_back(line(f.v, placed(inner, 3, {{7, "Time"}, {20, "Player"}, {50, "Board"}}), f.v));
  for (int i = 0; i < 10; ++i) lines.push_back(line(f.v, "", f.v));  // 5-14
  lines.push_back(line(f.ml, std::string(inner, f.mh), f.mr));       // 15
  lines.push_back(line(f.v, "", f.v));                               // 16
  lines.push_back(line(f.ml, centred(" The ten fastest on this board ", inner, f.mh), f.mr));
  for (int i = 0; i < 5; ++i) {  // 18-22
    lines.push_back(
        line(f.v, placed(inner, 3, {{40, std::string(1, f.v == kDV ? kSV : ':')}}), f.v));
  }
  lines.push_back(line(f.bl, std::string(inner, f.h), f.br));  // 23
  return lines;
}

// The ANSI screen: the same frame in colour, the frame at columns 1 and 78,
// each line under the door's 110-byte limit and ending in its frame so that
// no trailing blanks carry the colour.
std::vector<std::string> ansiBulletin() {
  const std::string frame = "\x1b[1;36m", text = "\x1b[22;37m", head = "\x1b[1;33m",
                    green = "\x1b[1;32m";
  const int inner = 76;  // columns 2-77
  auto row = [&](const std::string& colour, const std::string& inside) {
    std::string body = inside;
    body.resize(inner, ' ');
    return frame + kDV + colour + body + frame + kDV;
  };
  std::vector<std::string> lines;
  lines.push_back("\x1b[0m\x1b[2J\x1b[H\x1b[0;1;36;44m" + std::string(1, kDTL) +
                  std::string(inner, kDH) + kDTR);
  lines.push_back(row(head, centred("TALVENIK BOX  \xFE  HALL OF FAME", inner)));
  lines.push_back(row(green, centred("The ten fastest on all boards", inner)));
  lines.push_back(row(text, placed(inner, 2, {{8, "Time"}, {21, "Player"}, {51, "Board"}})));
  for (int i = 0; i < 10; ++i) lines.push_back(row(text, ""));  // rows 5-14
  lines.push_back(frame + kDVSL + std::string(inner, kSH) + kDVSR);
  lines.push_back(row(text, ""));  // row 16: date, board, time
  lines.push_back(frame + kDVSL + centred(" The ten fastest on this board ", inner, kSH) + kDVSR);
  for (int i = 0; i < 5; ++i) {  // rows 18-22
    lines.push_back(row(frame, placed(inner, 2, {{41, std::string(1, kSV)}})));
  }
  lines.push_back(frame + kDBL + std::string(inner, kDH) + kDBR);
  return lines;
}

std::vector<std::string> configuration() {
  return {
      "Talvenik Test Board",  // 1: the board's name
      "unused",               // 2
      "unused",               // 3
      "30",                   // 4: the longest game in minutes
      "TALVENIK.ANS",         // 5: ANSI score bulletin
      "TALVENIK.TXT",         // 6: plain score bulletin
      "TALVENIK2.TXT",        // 7: second plain score bulletin (ASCII)
      "unused",               // 8
  };
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make_art DIRECTORY\n";
    return 2;
  }
  const fs::path dir = argv[1];
  fs::create_directories(dir);
  bool ok =
      writeImage(dir / "UTIL1.TB", playGraphics()) && writeImage(dir / "UTIL2.TB", winScreen()) &&
      writeImage(dir / "UTIL3.TB", closingScreen()) &&
      writeImage(dir / "UTIL4.TB", titleScreen()) && writeImage(dir / "FIG1.PUZ", lakePicture()) &&
      writeImage(dir / "FIG2.PUZ", letterPicture()) &&
      writeImage(dir / "FIG3.PUZ", spacePicture()) && writeText(dir / "UTIL6.TB", ansiBulletin()) &&
      writeText(dir / "UTIL7.TB", plainBulletin(kBoxFrame, "TALVENIK BOX  \xFE  HALL OF FAME")) &&
      writeText(dir / "UTIL8.TB", plainBulletin(kAsciiFrame, "TALVENIK BOX - HALL OF FAME"));
  // The sysop's configuration is theirs once it exists.
  const fs::path config = dir / "TALVENIK.CFG";
  if (ok && !fs::exists(config)) {
    ok = writeText(config, configuration());
  } else if (ok) {
    fs::last_write_time(config, fs::file_time_type::clock::now());
  }
  if (!ok) std::cerr << "make_art: cannot write into " << dir << "\n";
  return ok ? 0 : 1;
}
