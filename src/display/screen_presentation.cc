/*
 * Brings a ScreenImage onto the screen through DirectVideo. showScreen maps an effect number to
 * its routine and can add the prompt line afterwards; closeDoors runs its own animation, one
 * column a side per step.
 */
#include "display/screen_presentation.h"

#include <string>

#include "display/screen_effects.h"

namespace talvenik::display {

void showScreen(DirectVideo& video, const ScreenImage& oldImage, const ScreenImage& newImage,
                int effect, int prompt) {
  switch (effect) {
    case 1:
      revealSpiral(video, newImage);
      break;
    case 2:
      revealGrowingBox(video, newImage, 1, 1, 25, 80);
      break;
    case 3:
      revealVerticalBlinds(video, newImage);
      break;
    case 4:
      revealDissolve(video, newImage);
      break;
    case 5:
      revealHorizontalBlinds(video, newImage);
      break;
    case 6:
      revealClockWipe(video, newImage);
      break;
    case 7:
      slideInFromRight(video, newImage);
      break;
    case 8:
      rollFromRight(video, oldImage, newImage);
      break;
    case 9:
      slideInFromLeft(video, newImage);
      break;
    case 10:
      slideInFromBottom(video, newImage);
      break;
    case 11:
      slideOverFromLeft(video, newImage);
      break;
    case 12:
      openDoors(video, oldImage, newImage);
      break;
    default:
      break;
  }
  // Outside the switch, so the prompt also appears for a number that draws nothing.
  if (prompt != 0) showPressAnyKey(video);
}

void showPressAnyKey(DirectVideo& video) {
  // 27 + 26 + 27 characters fill the row exactly.
  const std::string margin(27, ' ');
  video.printAt(margin + "Press any key to continue." + margin, 25, 1, 0x04);
}

void closeDoors(DirectVideo& video, const ScreenImage& image,
                const std::function<bool()>& goOn) {
  video.ensureDelayCalibration();
  for (int i = 1; i <= 39; ++i) {
    // Tests goOn itself first, because calling an empty std::function throws.
    if (goOn && !goOn()) break;
    // Groups both halves so that a step is seen as one frame.
    DirectVideo::PresentBatch step(video);
    video.putBlock(1, 1, 25, i, 80, image.cell(1, 41 - i));
    video.putBlock(1, 81 - i, 25, 80, 80, image.cell(1, 41));
    video.delayUnits(i);
  }
  // Needed even after all 39 steps: the last leaves columns 40 and 41 uncovered and has image
  // column 2 at screen column 1.
  video.putBlock(1, 1, 25, 80, 80, image.cell(1, 1));
}

}  // namespace talvenik::display
