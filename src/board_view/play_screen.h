// The game's board as the door and the caller's program both draw it on
// video memory: tiles from the picture, the arrow of the selected move in the
// hole, the slide of a move, and the three screens a command lays over the
// board (help, the whole picture, the tile numbers). Nothing here waits for a
// key: a screen is opened, the caller waits as its side waits, and closes it.
#pragma once

#include <string>
#include <string_view>

#include "display/direct_video.h"
#include "display/screen_image.h"
#include "puzzle/commands.h"
#include "puzzle/puzzle_board.h"
#include "toolbox/random.h"

namespace talvenik::board_view {

using display::DirectVideo;
using display::ScreenImage;

// The number of effects a screen is chosen from: help goes with one of the
// first 6, the whole picture comes and goes with one of 12.
inline constexpr int kHelpEffects = 6;
inline constexpr int kPictureEffects = 12;

// Effect numbers 1..count, each equally likely.
int chooseEffect(toolbox::RandomGenerator& random, int count);

// The line on row 25 when the picture is shown before play: the prompt for
// a key and the help key, once.
inline constexpr char kStartPrompt[] =
    "Press any key to continue.   During play F1 or H shows help.";

// Writes kStartPrompt centred in blanks on row 25, red on black.
void showStartPrompt(DirectVideo& video);

// Blanks the screen and writes "Scrambling picture file.  Please wait" in
// red on black on row 25 (from column 23), the screen the tiles are laid on.
void beginBoard(DirectVideo& video);

// Copies the tile whose top-left cell is picture cell pictureOffset (0..1999)
// to the screen with its top-left corner at (row, column).
void drawTile(DirectVideo& video, const ScreenImage& picture, int row, int column,
              int pictureOffset);

// The first column of the arrow picture of a direction in the play
// graphics' rows 1 to 5: North 1, South 11, West 21, East 31.
int arrowColumn(puzzle::Direction direction);

// Draws the arrow of board.direction from the play graphics ("UTIL1.TB")
// into the hole.
void drawArrow(DirectVideo& video, const ScreenImage& playGraphics,
               const puzzle::PuzzleBoard& board);

// The steps of a slide, a tick apart.
inline constexpr int kSlideSteps = 5;

// Performs the board's selected move when it is allowed: the tile slides
// into the hole in five steps, each presented once and followed by a pause of
// one tick, the strip it leaves blanked each step; not animated, only the
// last step, with no pause. Returns whether a move was made; a refused move
// draws nothing and leaves the board as it was.
bool slideTile(DirectVideo& video, const ScreenImage& picture, puzzle::PuzzleBoard& board,
               bool animated = true);

// Help: saves the screen into saved and lays the help box of the play
// graphics (rows 6-20, columns 1-60, the keys every viewer shares) over
// columns 11-70; from row 14 writes the viewer's help lines of the command
// table (keys at column 14, text at 35), then the viewer's one key that is
// no command (the sysop's Esc before play, the caller's program's Ctrl-],
// the terminal's Ctrl-L), then for the sysop the client's letters at column
// 17; and infoLine in light cyan on blue on row 18 from column 15, padded to
// 52 cells (what the viewer's side knows: the door the caller's name, the
// client its board and its clock). Presented once.
void openHelp(DirectVideo& video, const ScreenImage& playGraphics, puzzle::Viewer viewer,
              std::string_view infoLine, ScreenImage& saved);

// Ends help: the screen saved by openHelp comes back with the effect
// (1..kHelpEffects), the picture as the old image.
void closeHelp(DirectVideo& video, const ScreenImage& picture, const ScreenImage& saved,
               int effect);

// The whole picture: saves the screen into saved and brings the picture on
// with the effect (1..kPictureEffects) and its prompt line.
void openWholePicture(DirectVideo& video, const ScreenImage& picture, ScreenImage& saved,
                      int effect);

// The board comes back from the picture with the same effect.
void closeWholePicture(DirectVideo& video, const ScreenImage& picture, const ScreenImage& saved,
                       int effect);

// The tile numbers: saves the screen into saved and writes each tile's
// number (two digits, bright white on black) at the third row and fifth
// column of its place, and the prompt line on row 25, presented once; the
// hole keeps its arrow.
void openTileNumbers(DirectVideo& video, const puzzle::PuzzleBoard& board, ScreenImage& saved);

// Puts the saved screen back as it was.
void restoreScreen(DirectVideo& video, const ScreenImage& saved);

}  // namespace talvenik::board_view
