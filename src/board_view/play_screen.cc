/*
 * Draws the board and the screens laid over it into video memory, with rows and columns counted
 * from 1. A slide reads the hole and the tile's place in the picture from the board, draws the
 * tile nearer step by step, and only then has the board record the move. Each opener copies the
 * screen into saved before it draws, and the matching closer needs that same copy unchanged. The
 * help box and the tile numbers are put together inside a batch, so they appear whole.
 */
#include "board_view/play_screen.h"

#include <cstdio>

#include "display/screen_presentation.h"

namespace talvenik::board_view {

namespace {

constexpr int kScramblingAttribute = 4;  // red on black
constexpr int kUserAttribute = 0x1B;     // light cyan on blue
constexpr int kNumberAttribute = 0x0F;   // bright white on black
constexpr size_t kUserLineLength = 52;

constexpr int kHelpKeyAttribute = 0x1E;   // yellow on blue
constexpr int kHelpTextAttribute = 0x1F;  // white on blue
constexpr int kHelpNoteAttribute = 0x17;  // light grey on blue
constexpr int kPromptAttribute = 0x04;    // red on black

constexpr int kHelpFirstRow = 14;
constexpr int kHelpLastRow = 17;  // row 18 is the info line
constexpr int kHelpKeyColumn = 14;
constexpr int kHelpTextColumn = 35;
constexpr int kHelpNoteColumn = 17;

// Each viewer's one key that is no command, by Viewer.
constexpr puzzle::HelpLine kOwnKey[puzzle::kViewerCount] = {
    {"Esc", "before play: back to the board"},
    {"Ctrl-]", "leave the program"},
    {"Ctrl-L", "draw the screen again"},
};

// The rows the help box leaves free hold every viewer's lines: its
// commands', its own key's and, for the sysop, the client's letters.
static_assert([] {
  for (size_t v = 0; v < puzzle::kViewerCount; ++v) {
    // Rows 14 to 17 hold four lines. One goes to the viewer's own key and, for the sysop, one more
    // to the letters, which leaves two command lines for the sysop and three for the others; a
    // longer table stops the build.
    const size_t rows = puzzle::helpLinesFor(static_cast<puzzle::Viewer>(v)).count + 1 +
                        (v == static_cast<size_t>(puzzle::Viewer::kSysop) ? 1 : 0);
    if (rows > kHelpLastRow - kHelpFirstRow + 1) return false;
  }
  return true;
}());

// Takes all 25 rows, so it must run before an opener's first draw, or the overlay would come back
// as part of the board.
void saveScreen(DirectVideo& video, ScreenImage& saved) {
  video.getBlock(1, 1, 25, 80, saved.bytes.data());
}

}  // namespace

int chooseEffect(toolbox::RandomGenerator& random, int count) {
  // For next() from 0 up to but not including 1, the cast cuts the product to 0..count-1 and the
  // added 1 shifts it: with count 12, 0.5 gives 6 and then 7.
  return static_cast<int>(static_cast<float>(count) * random.next()) + 1;
}

void beginBoard(DirectVideo& video) {
  video.clearScreen();
  std::string row(22, ' ');
  row += "Scrambling picture file.  Please wait";
  row.resize(80, ' ');
  video.printAt(row, 25, 1, kScramblingAttribute);
}

void drawTile(DirectVideo& video, const ScreenImage& picture, int row, int column,
              int pictureOffset) {
  // The offset counts cells of two bytes, character and attribute, so it is doubled: cell 85
  // begins at byte 170. The 80 is the picture's row width, which leads from one row of the tile to
  // the next.
  video.putBlock(row, column, row + puzzle::kTileHeight - 1, column + puzzle::kTileWidth - 1, 80,
                 picture.bytes.data() + 2 * pictureOffset);
}

int arrowColumn(puzzle::Direction direction) {
  switch (direction) {
    case puzzle::Direction::kNorth:
      return 1;
    case puzzle::Direction::kSouth:
      return 11;
    case puzzle::Direction::kWest:
      return 21;
    case puzzle::Direction::kEast:
      break;
  }
  return 31;
}

void drawArrow(DirectVideo& video, const ScreenImage& playGraphics,
               const puzzle::PuzzleBoard& board) {
  const int row = board.holeScreenRow;
  const int column = board.holeScreenColumn;
  // The arrows are ten columns wide and lie side by side, so South takes columns 11 to 20 and ends
  // just before West.
  video.putBlock(row, column, row + 4, column + 9, 80,
                 playGraphics.cell(1, arrowColumn(board.direction)));
}

bool slideTile(DirectVideo& video, const ScreenImage& picture, puzzle::PuzzleBoard& board,
               bool animated) {
  // Refused before sourcePosition is used as an index, since a hole at the edge has no tile on its
  // outer side.
  if (!puzzle::moveAllowed(board)) return false;
  const int hsr = board.holeScreenRow;
  const int hsc = board.holeScreenColumn;
  const int offset = board.pictureOffset[puzzle::sourcePosition(board)];
  using puzzle::Direction;
  const Direction direction = board.direction;
  const bool vertical = direction == Direction::kNorth || direction == Direction::kSouth;
  for (int step = animated ? 0 : kSlideSteps - 1; step < kSlideSteps; ++step) {
    // k is the distance the tile still has to go: 4, 3, 2, 1, 0 rows or 8, 6, 4, 2, 0 columns.
    // Without animation the loop starts at step 4, where k is 0 and the tile lies in the hole.
    const int k = vertical ? 4 - step : 8 - 2 * step;
    {
      // Tile and blanked strip are presented together when this block closes, before the tick's
      // pause below.
      DirectVideo::PresentBatch batch(video);
      if (direction == Direction::kNorth) {
        drawTile(video, picture, hsr - k, hsc, offset);
        // The strip runs from the far edge of the tile's old place up to the tile. With the hole
        // at row 11, the first step draws rows 7 to 11 and blanks row 6; the last blanks rows 6 to
        // 10.
        video.fillBlock(hsr - 5, hsc, hsr - k - 1, hsc + 9, 0, ' ');
      } else if (direction == Direction::kSouth) {
        drawTile(video, picture, hsr + k, hsc, offset);
        video.fillBlock(hsr + 5 + k, hsc, hsr + 9, hsc + 9, 0, ' ');
      } else if (direction == Direction::kEast) {
        drawTile(video, picture, hsr, hsc - k, offset);
        video.fillBlock(hsr, hsc - 10, hsr + 4, hsc - k - 1, 0, ' ');
      } else {
        drawTile(video, picture, hsr, hsc + k, offset);
        video.fillBlock(hsr, hsc + 10 + k, hsr + 4, hsc + 19, 0, ' ');
      }
    }
    if (animated) video.waitTicks(1);
  }
  // Comes last because it moves the hole, while the steps above are measured from the old one.
  return puzzle::applyMove(board);
}

void showStartPrompt(DirectVideo& video) {
  std::string line(kStartPrompt);
  // The prompt must not be longer than 80 characters, as the unsigned difference would wrap. Its
  // 60 characters give a lead of 10, so it begins at column 11.
  const size_t lead = (80 - line.size()) / 2;
  line = std::string(lead, ' ') + line;
  line.resize(80, ' ');
  video.printAt(line, 25, 1, kPromptAttribute);
}

void openHelp(DirectVideo& video, const ScreenImage& playGraphics, puzzle::Viewer viewer,
              std::string_view infoLine, ScreenImage& saved) {
  saveScreen(video, saved);
  DirectVideo::PresentBatch batch(video);
  video.putBlock(6, 11, 20, 70, 80, playGraphics.cell(6, 1));
  const puzzle::ViewerHelp help = puzzle::helpLinesFor(viewer);
  int row = kHelpFirstRow;
  // Moves row on after each line, so the own key follows the last command: with commands on rows
  // 14 and 15 it takes row 16, and the sysop's note row 17.
  const auto write = [&](const puzzle::HelpLine& line) {
    video.printAt(line.keys, row, kHelpKeyColumn, kHelpKeyAttribute);
    video.printAt(line.text, row, kHelpTextColumn, kHelpTextAttribute);
    ++row;
  };
  for (size_t i = 0; i < help.count; ++i) write(help.lines[i]);
  write(kOwnKey[static_cast<size_t>(viewer)]);
  if (viewer == puzzle::Viewer::kSysop) {
    const std::string note =
        "The caller's program sends " + std::string(puzzle::spacedPlayLetters()) + ".";
    video.printAt(note, row, kHelpNoteColumn, kHelpNoteAttribute);
  }
  std::string line(infoLine);
  // Cuts a longer line as well as padding a short one, so the text never passes column 66.
  line.resize(kUserLineLength, ' ');
  video.printAt(line, 18, 15, kUserAttribute);
}

void closeHelp(DirectVideo& video, const ScreenImage& picture, const ScreenImage& saved,
               int effect) {
  display::showScreen(video, picture, saved, effect, 0);
}

void openWholePicture(DirectVideo& video, const ScreenImage& picture, ScreenImage& saved,
                      int effect) {
  saveScreen(video, saved);
  // The saved board is the old image and the picture the new one; closing swaps the two.
  display::showScreen(video, saved, picture, effect, -1);
}

void closeWholePicture(DirectVideo& video, const ScreenImage& picture, const ScreenImage& saved,
                       int effect) {
  display::showScreen(video, picture, saved, effect, 0);
}

void openTileNumbers(DirectVideo& video, const puzzle::PuzzleBoard& board, ScreenImage& saved) {
  saveScreen(video, saved);
  DirectVideo::PresentBatch batch(video);
  for (int p = 1; p <= puzzle::kTileCount; ++p) {
    if (p == board.holePosition) continue;
    char number[8];
    std::snprintf(number, sizeof number, "%02d", board.tileAt[p]);
    // Position 40 has its corner at row 21, column 71, so its number stands on row 23 in columns
    // 75 and 76.
    video.printAt(number, puzzle::screenRowOf(p) + 2, puzzle::screenColumnOf(p) + 4,
                  kNumberAttribute);
  }
  display::showPressAnyKey(video);
}

void restoreScreen(DirectVideo& video, const ScreenImage& saved) {
  // Covers row 25 too, so the prompt line goes away with the numbers.
  video.putBlock(1, 1, 25, 80, 80, saved.bytes.data());
}

}  // namespace talvenik::board_view
