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

struct HelpLine {
  const char* key;
  const char* text;
};
constexpr HelpLine kSysopHelp[3] = {{"F1, H or ?", "this help"},
                                    {"Q", "quit (a local game is saved)"},
                                    {"Esc", "before play: back to the board"}};
constexpr HelpLine kCallerHelp[3] = {{"F1, H or ?", "this help"},
                                     {"Q", "quit (kept for next time)"},
                                     {"Ctrl-]", "leave the program"}};
constexpr HelpLine kTerminalHelp[3] = {{"F1, H or ?", "this help"},
                                       {"Q", "quit (kept for next time)"},
                                       {"Ctrl-L", "draw the screen again"}};
constexpr char kSysopNote[] = "The caller's program sends U D L R E S C T H Q.";

void saveScreen(DirectVideo& video, ScreenImage& saved) {
  video.getBlock(1, 1, 25, 80, saved.bytes.data());
}

}  // namespace

int chooseEffect(toolbox::RandomGenerator& random, int count) {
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
  video.putBlock(row, column, row + puzzle::kTileHeight - 1, column + puzzle::kTileWidth - 1, 80,
                 picture.bytes.data() + 2 * pictureOffset);
}

int arrowColumn(std::string_view direction) {
  if (direction == puzzle::kNorth) return 1;
  if (direction == puzzle::kSouth) return 11;
  if (direction == puzzle::kWest) return 21;
  return 31;
}

void drawArrow(DirectVideo& video, const ScreenImage& playGraphics,
               const puzzle::PuzzleBoard& board) {
  const int row = board.holeScreenRow;
  const int column = board.holeScreenColumn;
  video.putBlock(row, column, row + 4, column + 9, 80,
                 playGraphics.cell(1, arrowColumn(board.direction)));
}

bool slideTile(DirectVideo& video, const ScreenImage& picture, puzzle::PuzzleBoard& board,
               bool animated) {
  if (!puzzle::moveAllowed(board)) return false;
  const int hsr = board.holeScreenRow;
  const int hsc = board.holeScreenColumn;
  const int offset = board.pictureOffset[puzzle::sourcePosition(board)];
  const std::string direction = board.direction;
  const bool vertical = direction == puzzle::kNorth || direction == puzzle::kSouth;
  for (int step = animated ? 0 : kSlideSteps - 1; step < kSlideSteps; ++step) {
    const int k = vertical ? 4 - step : 8 - 2 * step;
    {
      DirectVideo::PresentBatch batch(video);
      if (direction == puzzle::kNorth) {
        drawTile(video, picture, hsr - k, hsc, offset);
        video.fillBlock(hsr - 5, hsc, hsr - k - 1, hsc + 9, 0, ' ');
      } else if (direction == puzzle::kSouth) {
        drawTile(video, picture, hsr + k, hsc, offset);
        video.fillBlock(hsr + 5 + k, hsc, hsr + 9, hsc + 9, 0, ' ');
      } else if (direction == puzzle::kEast) {
        drawTile(video, picture, hsr, hsc - k, offset);
        video.fillBlock(hsr, hsc - 10, hsr + 4, hsc - k - 1, 0, ' ');
      } else {
        drawTile(video, picture, hsr, hsc + k, offset);
        video.fillBlock(hsr, hsc + 10 + k, hsr + 4, hsc + 19, 0, ' ');
      }
    }
    if (animated) video.waitTicks(1);
  }
  return puzzle::applyMove(board);
}

void showStartPrompt(DirectVideo& video) {
  std::string line(kStartPrompt);
  const size_t lead = (80 - line.size()) / 2;
  line = std::string(lead, ' ') + line;
  line.resize(80, ' ');
  video.printAt(line, 25, 1, kPromptAttribute);
}

void openHelp(DirectVideo& video, const ScreenImage& playGraphics, HelpSide side,
              std::string_view infoLine, ScreenImage& saved) {
  saveScreen(video, saved);
  DirectVideo::PresentBatch batch(video);
  video.putBlock(6, 11, 20, 70, 80, playGraphics.cell(6, 1));
  const HelpLine* lines = side == HelpSide::kSysop    ? kSysopHelp
                          : side == HelpSide::kCaller ? kCallerHelp
                                                      : kTerminalHelp;
  for (int i = 0; i < 3; ++i) {
    video.printAt(lines[i].key, 14 + i, 14, kHelpKeyAttribute);
    video.printAt(lines[i].text, 14 + i, 35, kHelpTextAttribute);
  }
  if (side == HelpSide::kSysop) video.printAt(kSysopNote, 17, 17, kHelpNoteAttribute);
  std::string line(infoLine);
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
    video.printAt(number, puzzle::screenRowOf(p) + 2, puzzle::screenColumnOf(p) + 4,
                  kNumberAttribute);
  }
  display::showPressAnyKey(video);
}

void restoreScreen(DirectVideo& video, const ScreenImage& saved) {
  video.putBlock(1, 1, 25, 80, 80, saved.bytes.data());
}

}  // namespace talvenik::board_view
