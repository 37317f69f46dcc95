/*
 * Writes cells into the console's video memory and then has the console present them. The drawing
 * methods turn rows and columns into cell numbers and end in drawn, which presents at once or,
 * inside a PresentBatch, only marks the work as pending. The end of the outermost batch shows
 * pending work, and so does a sleep, because both kinds of wait go through sleepMicros.
 */
#include "display/direct_video.h"

namespace talvenik::display {

namespace {

constexpr int kColumns = platform::kScreenColumns;

// (1, 1) is cell 0 and (25, 80) is cell 1999. A column past 80 runs on into the next row.
int cellOf(int row, int column) { return (row - 1) * kColumns + (column - 1); }

}  // namespace

DirectVideo::PresentBatch::~PresentBatch() {
  // With two nested batches the inner one takes the depth from 2 to 1 and presents nothing; the
  // outer one reaches 0 and does.
  if (--video_.batchDepth_ == 0) video_.presentPending();
}

void DirectVideo::drawn() {
  if (batchDepth_ > 0) {
    pending_ = true;
    return;
  }
  pending_ = false;
  platform_.console().present();
}

// May run inside an open batch, before a sleep. The batch stays open, and its end presents again
// only if more was drawn since.
void DirectVideo::presentPending() {
  if (!pending_) return;
  pending_ = false;
  platform_.console().present();
}

void DirectVideo::printAt(std::string_view text, int row, int column, int attribute) {
  if (text.empty()) return;
  platform::VideoMemory& video = platform_.console().video();
  int cell = cellOf(row, column);
  for (char c : text) {
    if (cell >= platform::kScreenCells) break;
    // A start before the screen (a caller's miscount) must not write outside it.
    if (cell >= 0) video.setCell(cell, static_cast<uint8_t>(c), static_cast<uint8_t>(attribute));
    // Skipped cells count as well: a text started at (1, 0) loses its first character and the
    // second lands in (1, 1).
    ++cell;
  }
  drawn();
}

void DirectVideo::clearScreen() {
  platform::VideoMemory& video = platform_.console().video();
  for (int cell = 0; cell < platform::kScreenCells; ++cell) video.setCell(cell, ' ', 7);
  drawn();
}

void DirectVideo::setCursor(bool visible, int row, int column) {
  platform_.console().setCursor(visible, row, column);
}

void DirectVideo::putBlock(int top, int left, int bottom, int right, int sourceWidth,
                           const uint8_t* source) {
  platform::VideoMemory& video = platform_.console().video();
  for (int i = 0; i <= bottom - top; ++i) {
    // sourceWidth is in cells, so it is doubled for bytes. A block narrower than its source passes
    // over the rest of each source row.
    const uint8_t* from = source + static_cast<ptrdiff_t>(i) * sourceWidth * 2;
    int cell = cellOf(top + i, left);
    for (int j = 0; j <= right - left; ++j, ++cell)
      video.setCell(cell, from[j * 2], from[j * 2 + 1]);
  }
  drawn();
}

void DirectVideo::getBlock(int top, int left, int bottom, int right, uint8_t* destination) {
  const platform::VideoMemory& video = platform_.console().video();
  uint8_t* to = destination;
  for (int row = top; row <= bottom; ++row) {
    for (int column = left; column <= right; ++column) {
      const int cell = cellOf(row, column);
      *to++ = video.character(cell);
      *to++ = video.attribute(cell);
    }
  }
}

void DirectVideo::fillBlock(int top, int left, int bottom, int right, int attribute,
                            int character) {
  platform::VideoMemory& video = platform_.console().video();
  const auto c = static_cast<uint8_t>(character);
  for (int row = top; row <= bottom; ++row) {
    for (int column = left; column <= right; ++column) {
      const int cell = cellOf(row, column);
      // As 255 is the marker for keeping attributes, a fill cannot set the attribute FFh.
      if (attribute == 255) {
        video.setCharacter(cell, c);
      } else {
        video.setCell(cell, c, static_cast<uint8_t>(attribute));
      }
    }
  }
  drawn();
}

void DirectVideo::scrollBlockLeft(int top, int left, int bottom, int right, int count, int) {
  if (count == 0) return;
  platform::VideoMemory& video = platform_.console().video();
  for (int row = top; row <= bottom; ++row) {
    // Left to right, so each cell is read before it is overwritten: "abcd" moved by 1 becomes
    // "bcd" and a freed cell.
    for (int column = left; column <= right - count; ++column) {
      const int from = cellOf(row, column + count);
      video.setCell(cellOf(row, column), video.character(from), video.attribute(from));
    }
    for (int column = right - count + 1; column <= right; ++column) {
      video.setCharacter(cellOf(row, column), ' ');
    }
  }
  drawn();
}

void DirectVideo::scrollBlockRight(int top, int left, int bottom, int right, int count, int) {
  if (count == 0) return;
  platform::VideoMemory& video = platform_.console().video();
  for (int row = top; row <= bottom; ++row) {
    // Right to left, the mirror of the left scroll; the other direction would repeat the first
    // cells across the row.
    for (int column = right; column >= left + count; --column) {
      const int from = cellOf(row, column - count);
      video.setCell(cellOf(row, column), video.character(from), video.attribute(from));
    }
    for (int column = left; column < left + count; ++column) {
      video.setCharacter(cellOf(row, column), ' ');
    }
  }
  drawn();
}

void DirectVideo::scrollBlockUp(int top, int left, int bottom, int right, int count, int) {
  if (count == 0) return;
  platform::VideoMemory& video = platform_.console().video();
  // From the top down, as each row is filled from one below it that must still be unchanged.
  for (int row = top; row <= bottom - count; ++row) {
    for (int column = left; column <= right; ++column) {
      const int from = cellOf(row + count, column);
      video.setCell(cellOf(row, column), video.character(from), video.attribute(from));
    }
  }
  for (int row = bottom - count + 1; row <= bottom; ++row) {
    for (int column = left; column <= right; ++column) video.setCharacter(cellOf(row, column), ' ');
  }
  drawn();
}

void DirectVideo::toMonochrome(uint8_t* buffer, int cellCount) {
  for (int cell = 0; cell < cellCount; ++cell) {
    uint8_t& attribute = buffer[cell * 2 + 1];
    // 1Eh becomes 0Eh | 07h = 0Fh: the background goes and intensity stays. 70h has no foreground
    // bits and is left as it is.
    if ((attribute & 0x07) != 0) attribute = static_cast<uint8_t>((attribute & 0x8F) | 0x07);
  }
}

bool DirectVideo::isMonochromeDisplay() {
  if (!monochrome_) {
    const std::optional<std::string> setting = platform_.environment("TALVENIK_MONO");
    // Only "1" forces monochrome; with any other value or none the console decides.
    monochrome_ = (setting && *setting == "1") || !platform_.console().hasColours();
  }
  return *monochrome_;
}

void DirectVideo::sleepMicros(platform::Micros duration) {
  // Without this, a step drawn inside a batch would stay unseen during its pause.
  presentPending();
  platform_.sleepFor(duration);
}

void DirectVideo::waitTicks(int n) {
  if (n == 0) return;
  // Widened before the minus, so that the lowest int can be negated.
  const int64_t count = n < 0 ? -int64_t{n} : n;
  // The tick counter runs from midnight at 1573040 ticks a day; sleep to the
  // moment it has moved on count times.
  constexpr int64_t kTicksPerDay = 1573040;
  constexpr int64_t kMicrosPerDay = 86400LL * 1000000;
  const int64_t micros = platform_.sessionMicros();
  // The division rounds down to the tick now running. At 50000 us that is tick 0, so a count of 1
  // aims at tick 1.
  const int64_t target = micros * kTicksPerDay / kMicrosPerDay + count;
  // Rounds up, since rounding down could wake just before the tick. Tick 1 begins at about 54925.5
  // us, so the target is 54926 and the sleep from 50000 is 4926 us.
  const int64_t targetMicros = (target * kMicrosPerDay + kTicksPerDay - 1) / kTicksPerDay;
  sleepMicros(targetMicros - micros);
}

int32_t DirectVideo::calibrateDelay() { return kDelayPassesPerTick; }

void DirectVideo::ensureDelayCalibration() {
  if (delayCalibration_ == 0) delayCalibration_ = calibrateDelay();
}

void DirectVideo::delayUnits(int count) {
  if (count <= 0) return;
  // Once calibrated, a unit is 44000 / 44 = 1000 passes. A calibration below 44 gives 0 passes and
  // no sleep.
  const int64_t passes = int64_t{count} * (delayCalibration_ / 44);
  if (passes == 0) return;
  // Multiplies first, because 1000 / 44000 alone would be 0 in whole numbers.
  sleepMicros(passes * platform::kTickMicros / kDelayPassesPerTick);
}

}  // namespace talvenik::display
