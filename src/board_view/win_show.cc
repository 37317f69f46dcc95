#include "board_view/win_show.h"

#include "display/screen_presentation.h"

namespace talvenik::board_view {

namespace {

// Effect number and whether the picture (else the win screen) comes next.
// Effects 8 and 12 use the win screen as the old image.
struct ShowStep {
  int effect;
  bool picture;
};
constexpr ShowStep kShow[12] = {{12, true}, {1, false},  {2, true}, {3, false},
                                {4, true},  {5, false},  {6, true}, {7, false},
                                {8, true},  {10, false}, {9, true}, {11, false}};
constexpr int kPauseTicks = 10;

}  // namespace

bool showWinShow(display::DirectVideo& video, const display::ScreenImage& winScreen,
                 const display::ScreenImage& picture, const std::function<bool()>& goOn) {
  for (const ShowStep& step : kShow) {
    if (goOn && !goOn()) return false;
    display::showScreen(video, winScreen, step.picture ? picture : winScreen, step.effect, 0);
    if (goOn && !goOn()) return false;
    video.waitTicks(kPauseTicks);
  }
  return true;
}

}  // namespace talvenik::board_view
