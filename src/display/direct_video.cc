#include "display/direct_video.h"

namespace talvenik::display {

void DirectVideo::printAt(std::string_view text, int row, int column, int attribute) {
  platform::VideoMemory& video = platform_.console().video();
  int cell = (row - 1) * platform::kScreenColumns + (column - 1);
  for (char c : text) {
    if (cell >= platform::kScreenCells) break;
    video.setCell(cell++, static_cast<uint8_t>(c), static_cast<uint8_t>(attribute));
  }
  if (!text.empty()) platform_.console().present();
}

void DirectVideo::clearScreen() {
  platform::VideoMemory& video = platform_.console().video();
  for (int cell = 0; cell < platform::kScreenCells; ++cell) video.setCell(cell, ' ', 7);
  platform_.console().present();
}

void DirectVideo::setCursor(bool visible, int row, int column) {
  platform_.console().setCursor(visible, row, column);
}

}  // namespace talvenik::display
