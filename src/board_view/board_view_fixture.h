// A simulated screen that records every presented frame, a picture whose
// every cell holds its tile's number, and a board solved but for the hole.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "board_view/play_screen.h"
#include "platform/simulated_platform.h"

namespace talvenik::board_view {

using Frame = std::vector<uint8_t>;

// A picture whose every cell holds its tile's number (attribute 07h).
inline ScreenImage numberedPicture() {
  ScreenImage picture;
  for (int cell = 0; cell < 2000; ++cell) {
    picture.bytes[cell * 2] = static_cast<uint8_t>(cell / 80 / 5 * 8 + cell % 80 / 10 + 1);
    picture.bytes[cell * 2 + 1] = 0x07;
  }
  return picture;
}

// The board solved but for the hole at `hole` (the hole's tile at 40).
inline puzzle::PuzzleBoard solvedButForHole(int hole) {
  puzzle::PuzzleBoard board;
  for (int p = 1; p <= 40; ++p) {
    board.tileAt[p] = static_cast<int16_t>(p);
    board.pictureOffset[p] = static_cast<int16_t>(puzzle::pictureOffsetOf(p));
  }
  std::swap(board.tileAt[hole], board.tileAt[40]);
  std::swap(board.pictureOffset[hole], board.pictureOffset[40]);
  puzzle::setHole(board, hole);
  return board;
}

// Draws every tile of the board but the hole's, and blanks the hole.
inline void drawBoard(DirectVideo& video, const ScreenImage& picture,
                      const puzzle::PuzzleBoard& board) {
  for (int p = 1; p <= 40; ++p) {
    if (p != board.holePosition) {
      drawTile(video, picture, puzzle::screenRowOf(p), puzzle::screenColumnOf(p),
               board.pictureOffset[p]);
    }
  }
  video.fillBlock(board.holeScreenRow, board.holeScreenColumn, board.holeScreenRow + 4,
                  board.holeScreenColumn + 9, 0, ' ');
}

class BoardViewFixture : public ::testing::Test {
 protected:
  BoardViewFixture() {
    host_.simulatedConsole().onPresent([this](const platform::VideoMemory& v) {
      frames_.emplace_back(v.bytes(), v.bytes() + 4000);
    });
    for (int cell = 0; cell < 2000; ++cell) {
      graphics_.bytes[cell * 2] = 'w';
      graphics_.bytes[cell * 2 + 1] = 0x1E;
    }
  }

  // The board solved but for the hole at `hole` (the hole's tile at 40),
  // drawn, and the frames so far forgotten.
  void layBoard(int hole) {
    board_ = solvedButForHole(hole);
    drawBoard(video_, picture_, board_);
    frames_.clear();
  }

  Frame screen() {
    const uint8_t* bytes = host_.simulatedConsole().video().bytes();
    return Frame(bytes, bytes + 4000);
  }
  static uint8_t character(const Frame& screen, int row, int column) {
    return screen[((row - 1) * 80 + column - 1) * 2];
  }
  static uint8_t attribute(const Frame& screen, int row, int column) {
    return screen[((row - 1) * 80 + column - 1) * 2 + 1];
  }
  static std::string text(const Frame& screen, int row, int column, int length) {
    std::string line;
    for (int i = 0; i < length; ++i) line += static_cast<char>(character(screen, row, column + i));
    return line;
  }
  // Whether the rectangle shows the tile (every cell its number) or, for
  // tile 0, blanks in attribute 0.
  static bool shows(const Frame& screen, int top, int left, int bottom, int right, int tile) {
    for (int row = top; row <= bottom; ++row) {
      for (int column = left; column <= right; ++column) {
        const size_t at = ((row - 1) * 80 + column - 1) * 2;
        if (tile == 0 && (screen[at] != ' ' || screen[at + 1] != 0)) return false;
        if (tile != 0 && screen[at] != tile) return false;
      }
    }
    return true;
  }

  platform::SimulatedPlatform host_;
  DirectVideo video_{host_};
  ScreenImage picture_ = numberedPicture();
  ScreenImage graphics_;
  puzzle::PuzzleBoard board_;
  std::vector<Frame> frames_;
};

}  // namespace talvenik::board_view
