/*
 * Checks a screen image against the places where the door draws over it or copies from it. The
 * screen's file name selects the rules: the play graphics are first tested for their arrows and
 * help box, then the areas listed for that screen are searched for a cell that is not blank on
 * blue. Each failed rule adds one sentence to the result. Rows and columns count from 1, and a
 * cell is a character byte followed by a colour byte.
 */
#include "tools/screen_layout.h"

#include <optional>
#include <set>
#include <utility>

#include "installation/installation_files.h"

namespace talvenik::tools {

namespace {

using installation::Screen;

// The background value in bits 4 to 6 of a colour byte: 0x1F shifted right by 4 gives 1.
constexpr int kBlue = 1;

// A rectangle of the screen that the door draws its own text into.
struct FreeArea {
  installation::Screen screen;
  // Both ends are included, so 9, 48, 9, 51 is four cells of row 9.
  int top, left, bottom, right;
  // Ends up in the message between "but the door writes" and "there", so it has to read as a noun
  // phrase.
  const char* what;  // what the door writes there
};

// Where board_view draws on each screen, on a blue background.
constexpr FreeArea kFreeAreas[] = {
    {Screen::kTitle, 9, 48, 9, 51, "its version"},
    {Screen::kTitle, 11, 46, 11, 49, "the year"},
    {Screen::kTitle, 16, 26, 16, 55, "the board's name"},
    {Screen::kWinScreen, 13, 9, 15, 25, "the year in big digits"},
    {Screen::kWinScreen, 13, 51, 15, 77, "the time in big digits"},
    {Screen::kClosingScreen, 5, 7, 14, 74, "the table of all boards"},
    {Screen::kClosingScreen, 17, 3, 17, 78, "the date, the board and the time"},
    {Screen::kClosingScreen, 19, 5, 23, 38, "this board's table (left)"},
    {Screen::kClosingScreen, 19, 42, 23, 75, "this board's table (right)"},
    {Screen::kPlayGraphics, 14, 2, 17, 59, "each side's own keys in the help box"},
    {Screen::kPlayGraphics, 18, 5, 18, 56, "the caller's name and time left"},
};

std::string span(const char* what, int from, int to) {
  return from == to ? std::string(what) + " " + std::to_string(from)
                    : std::string(what) + "s " + std::to_string(from) + "-" + std::to_string(to);
}

// The first cell of the area that is not a blank on blue, or nothing.
std::optional<std::pair<int, int>> firstDrawnCell(const display::ScreenImage& image,
                                                  const FreeArea& area) {
  // Goes row by row from the left, so the cell reported is the leftmost one in the topmost row
  // that fails.
  for (int r = area.top; r <= area.bottom; ++r) {
    for (int c = area.left; c <= area.right; ++c) {
      const uint8_t* cell = image.cell(r, c);
      // The mask drops bit 7, so 0x9F passes as blue just as 0x1F does. The foreground colour is
      // not looked at, and only a space counts as blank.
      if (cell[0] != ' ' || (cell[1] >> 4 & 0x07) != kBlue) return std::make_pair(r, c);
    }
  }
  return std::nullopt;
}

// The play loop copies the arrow of each direction from rows 1-5 (columns
// 1-10, 11-20, 21-30, 31-40) and the help box from rows 6-20, columns 1-60,
// framed in double lines.
void playGraphicsProblems(const display::ScreenImage& image, std::vector<std::string>* problems) {
  // A set keeps equal arrows once, so fewer than four entries means that two are the same.
  std::set<std::string> arrows;
  bool blankArrow = false;
  for (int a = 0; a < 4; ++a) {
    std::string cells;
    bool blank = true;
    for (int r = 1; r <= 5; ++r) {
      for (int c = a * 10 + 1; c <= a * 10 + 10; ++c) blank = blank && image.cell(r, c)[0] == ' ';
      // Twenty bytes are ten cells, taken in one piece from the row. Colours are included, so
      // arrows of the same shape in different colours count as different.
      cells.append(reinterpret_cast<const char*>(image.cell(r, a * 10 + 1)), 20);
    }
    blankArrow = blankArrow || blank;
    arrows.insert(cells);
  }
  // Blankness needs its own test: one blank arrow beside three different drawn ones would still
  // make four entries.
  if (blankArrow || arrows.size() != 4) {
    problems->push_back(
        "rows 1-5, columns 1-40 do not hold four different arrows, which the door copies from "
        "there to show the direction chosen");
  }
  // These are the CP437 double-line corners, top left and bottom right. Only these two cells are
  // tested, not the frame between them.
  if (image.cell(6, 1)[0] != 0xC9 || image.cell(20, 60)[0] != 0xBC) {
    problems->push_back(
        "rows 6-20, columns 1-60 do not hold the help box (framed in double lines), which the "
        "door copies from there when a player asks for help");
  }
}

}  // namespace

std::vector<std::string> screenLayoutProblems(const std::string& name,
                                              const display::ScreenImage& image) {
  std::vector<std::string> problems;
  if (name == installation::screenFile(Screen::kPlayGraphics)) {
    playGraphicsProblems(image, &problems);
  }
  // The loop does not stop at the first misfit, so one call reports every area of the screen that
  // fails. A name without areas adds nothing.
  for (const FreeArea& area : kFreeAreas) {
    if (name != installation::screenFile(area.screen)) continue;
    if (const auto cell = firstDrawnCell(image, area)) {
      problems.push_back(span("row", area.top, area.bottom) + ", " +
                         span("column", area.left, area.right) + " are not blank on blue (at row " +
                         std::to_string(cell->first) + ", column " + std::to_string(cell->second) +
                         "), but the door writes " + area.what + " there");
    }
  }
  return problems;
}

}  // namespace talvenik::tools
