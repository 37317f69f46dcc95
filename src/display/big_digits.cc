/*
 * Draws a large digit or colon through DirectVideo::printAt, with the rows of each digit in a
 * table indexed by digit and row. Each printAt presents by itself, so a digit makes three presents
 * unless the caller holds a PresentBatch.
 */
#include "display/big_digits.h"

namespace talvenik::display {

namespace {

// Rows of each digit, top first. The 7 is a top bar with a stem down the
// right side.
constexpr const char* kDigitRows[10][3] = {
    {"\xDB\xDF\xDB", "\xDB \xDB", "\xDF\xDF\xDF"},     // 0
    {" \xDB ", " \xDB ", " \xDF "},                    // 1
    {"\xDF\xDF\xDB", "\xDB\xDF\xDF", "\xDF\xDF\xDF"},  // 2
    {"\xDF\xDF\xDB", "\xDF\xDF\xDB", "\xDF\xDF\xDF"},  // 3
    {"\xDB \xDB", "\xDF\xDF\xDB", "  \xDF"},           // 4
    {"\xDB\xDF\xDF", "\xDF\xDF\xDB", "\xDF\xDF\xDF"},  // 5
    {"\xDB\xDF\xDF", "\xDB\xDF\xDB", "\xDF\xDF\xDF"},  // 6
    {"\xDF\xDF\xDB", "  \xDB", "  \xDF"},              // 7
    {"\xDB\xDF\xDB", "\xDB\xDF\xDB", "\xDF\xDF\xDF"},  // 8
    {"\xDB\xDF\xDB", "\xDF\xDF\xDB", "\xDF\xDF\xDF"},  // 9
};

}  // namespace

void drawBigChar(DirectVideo& video, char c, int row, int column, int attribute) {
  if (c >= '0' && c <= '9') {
    // Spaces in a row are written too, so a new digit fully covers an old one.
    for (int i = 0; i < 3; ++i) video.printAt(kDigitRows[c - '0'][i], row + i, column, attribute);
  } else if (c == ':') {
    // The third row keeps what it had.
    video.printAt("\xFE", row, column, attribute);
    video.printAt("\xFE", row + 1, column, attribute);
  }
}

}  // namespace talvenik::display
