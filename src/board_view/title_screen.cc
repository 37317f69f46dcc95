/*
 * Shows the title and fills in its texts in separate steps; showTitle has to come first, because
 * the version and the board's name are written over the finished title.
 */
#include "board_view/title_screen.h"

#include "display/animated_title.h"
#include "toolbox/text.h"

namespace talvenik::board_view {

namespace {

constexpr int kTitleAttribute = 30;  // yellow on blue

}  // namespace

void showTitle(display::DirectVideo& video, toolbox::RandomGenerator& random,
               const display::ScreenImage& title, const platform::LocalTime& today) {
  display::animateTitle(video, random, title);
  const std::string date = platform::dateText(today);
  // Takes the year from the end of the date text, which must have at least four characters.
  video.printAt(date.substr(date.size() - 4), 11, 46, kTitleAttribute);
}

void showVersionOnTitle(display::DirectVideo& video, std::string_view version) {
  video.printAt(version, 9, 48, kTitleAttribute);
}

void showBoardOnTitle(display::DirectVideo& video, std::string_view board) {
  const std::string name = toolbox::trimBlanks(board).substr(0, kTitleBoardWidth);
  // The cut to 30 keeps this from wrapping; an 11-character name gets 9 blanks and starts at
  // column 35.
  const size_t lead = (kTitleBoardWidth - name.size()) / 2;
  video.printAt(std::string(lead, ' ') + name, 16, 26, kTitleAttribute);
}

}  // namespace talvenik::board_view
