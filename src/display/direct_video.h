// Output straight into the sysop's video memory: text at a place, rectangles
// between cell buffers and the screen, fills, scrolls, the monochrome
// adaptation, and the timing aids of the animations. Rows 1..25 and columns
// 1..80; coordinates are not checked, the caller keeps rectangles on screen
// (top <= bottom, left <= right) and scroll counts below the rectangle's
// width or height.
//
// Cells are written one by one in a fixed order: copies and fills row by row
// from the top down and left to right within a row; scrollBlockRight copies
// each row from right to left; the cells freed by a scroll are blanked after
// the row (left, right) or after all rows (up) are copied.
//
// Every operation presents its result to the sysop once it is done
// (Console::present). An animation that wants one present for a step of
// several operations holds presents with a PresentBatch; waitTicks and
// delayUnits show what is pending before they sleep, so a paced step is
// seen during its pause.
//
// A cell buffer is a run of two-byte cells (character, PC attribute) row
// after row without gaps, like ScreenImage::bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/platform.h"

namespace talvenik::display {

class DirectVideo {
 public:
  explicit DirectVideo(platform::Platform& platform) : platform_(platform) {}

  platform::Platform& platform() { return platform_; }

  // Writes text into consecutive cells from (row, column) on, each with the
  // attribute, wrapping to the next row and cut off at the screen's end.
  // Bytes are written as they are, control codes included; the cursor does
  // not move. An empty text writes (and presents) nothing.
  void printAt(std::string_view text, int row, int column, int attribute);

  // Blanks the whole screen (attribute 7) and puts the cursor, visible or
  // not, at row 1, column 1.
  void clearScreen();

  void setCursor(bool visible, int row = 1, int column = 1);

  // Screen cell (top + i, left + j) receives buffer cell i * sourceWidth + j
  // counted from source, which points at the cell for the corner.
  void putBlock(int top, int left, int bottom, int right, int sourceWidth, const uint8_t* source);

  // Copies the screen rectangle into destination packed: buffer cell
  // i * (right - left + 1) + j receives screen cell (top + i, left + j).
  void getBlock(int top, int left, int bottom, int right, uint8_t* destination);

  // Every cell of the rectangle receives the character and the attribute;
  // attribute 255 writes the character only and keeps each cell's attribute.
  void fillBlock(int top, int left, int bottom, int right, int attribute, int character);

  // Moves the cells of each row count columns to the left (right); the count
  // cells freed at the right (left) end get a space and keep their
  // attributes. Count 0 does nothing. There is one display page here, so the
  // page argument (0, or 255 for the active page) changes nothing.
  void scrollBlockLeft(int top, int left, int bottom, int right, int count, int page);
  void scrollBlockRight(int top, int left, int bottom, int right, int count, int page);

  // Moves rows top + count..bottom (columns left..right only) up by count;
  // the count rows freed at the bottom get spaces and keep their attributes.
  void scrollBlockUp(int top, int left, int bottom, int right, int count, int page);

  // Turns each cell with a non-black foreground (attribute bits 0-2) into
  // light grey on black, intensity and blink kept: (attribute & 8Fh) | 07h.
  // Black-foreground cells (00h, 70h, 08h) and all characters stay.
  static void toMonochrome(uint8_t* buffer, int cellCount);

  // True when the sysop's display shows no colours: the setting
  // TALVENIK_MONO is "1", or the console's terminal has no colours. Settled
  // on the first call and kept for the run.
  bool isMonochromeDisplay();

  // Sleeps until the 18.2 Hz clock tick has changed |n| times; the first
  // change may come at once, so the wait lasts between |n| - 1 and |n| tick
  // periods. n = 0 returns at once.
  void waitTicks(int n);

  // The pass count of the delay loop in one clock tick. On this host the
  // delays sleep on the clock instead of counting passes, so the count is a
  // constant (kDelayPassesPerTick): a pass is the fixed 1/44000 of a tick
  // that makes delayUnits' unit 1/44 of a tick on every machine.
  static int32_t calibrateDelay();

  // Sets the calibration from calibrateDelay() when it is still 0. The paced
  // animations call this before they draw.
  void ensureDelayCalibration();

  // Sleeps count units of delayCalibration / 44 passes each, about 1/44 of a
  // tick (1248 us) once calibrated. Count 0 returns at once, and so does any
  // count while the calibration is still 0 (a loop of no passes).
  void delayUnits(int count);

  int32_t delayCalibration() const { return delayCalibration_; }

  static int maxInt(int a, int b) { return a > b ? a : b; }
  static int minInt(int a, int b) { return a < b ? a : b; }
  // low if value < low, else high if value > high, else value.
  static int clampInt(int value, int low, int high) {
    return value < low ? low : (value > high ? high : value);
  }

  // Holds the present of every operation until the batch ends, which then
  // presents once if anything was drawn. Batches nest.
  class PresentBatch {
   public:
    explicit PresentBatch(DirectVideo& video) : video_(video) { ++video_.batchDepth_; }
    ~PresentBatch();
    PresentBatch(const PresentBatch&) = delete;
    PresentBatch& operator=(const PresentBatch&) = delete;

   private:
    DirectVideo& video_;
  };

  static constexpr int32_t kDelayPassesPerTick = 44000;

 private:
  void drawn();           // presents now, or at the end of the batch
  void presentPending();  // presents what a batch holds back
  void sleepMicros(platform::Micros duration);

  platform::Platform& platform_;
  int32_t delayCalibration_ = 0;
  std::optional<bool> monochrome_;
  int batchDepth_ = 0;
  bool pending_ = false;
};

}  // namespace talvenik::display
