// Drives the host console on a real terminal for the console tests: draws a
// scene (all 256 characters in all 256 attributes, boxes and text) either
// at once or as a change from another scene, reports that it is ready, and
// writes down the keys it reads until "q" or a time-out.
//
//   console_probe full|diff|ansi|locale STATEFILE
//
// ansi prints the scene with the plain ANSI renderer instead and waits;
// locale opens the console and writes down the locale it left behind.
#include <poll.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/console_render.h"
#include "platform/host_platform.h"

namespace {

using talvenik::platform::VideoMemory;

void drawScene(VideoMemory& video) {
  for (int cell = 0; cell < 2000; ++cell) video.setCell(cell, ' ', 0x07);
  for (int i = 0; i < 256; ++i) {
    const int row = i / 16, column = i % 16;
    video.setCell(row * 80 + column * 2, static_cast<uint8_t>(i), static_cast<uint8_t>(i));
    video.setCell(row * 80 + column * 2 + 1, static_cast<uint8_t>(i), 0x07);
  }
  const char* text = "\xc9\xcd\xcd\xbb Talvenik \xfe \xb0\xb1\xb2\xdb\xdf\xdc \x18\x19\x1a\x1b";
  for (int row = 16; row < 25; ++row) {
    for (int c = 40; c < 80; ++c) video.setCell(row * 80 + c, '.', static_cast<uint8_t>(row * 7));
    for (size_t k = 0; k < std::strlen(text); ++k) {
      video.setCell(row * 80 + 2 + static_cast<int>(k), static_cast<uint8_t>(text[k]), 0x1E);
    }
  }
}

// The scene with every third cell and all of row 5 different.
void drawOtherScene(VideoMemory& video) {
  drawScene(video);
  for (int cell = 0; cell < 2000; cell += 3) video.setCell(cell, 'x', 0x4F);
  for (int c = 0; c < 80; ++c) video.setCell(4 * 80 + c, '#', 0x2A);
}

void report(const std::string& path, const std::string& line) {
  FILE* f = std::fopen(path.c_str(), "a");
  if (f == nullptr) return;
  std::fputs(line.c_str(), f);
  std::fclose(f);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const std::string mode = argv[1];
  const std::string state = argv[2];
  if (mode == "ansi") {
    uint8_t bytes[4000];
    VideoMemory video(bytes);
    drawScene(video);
    std::string screen = talvenik::platform::ansiScreen(bytes);
    screen.pop_back();  // no line end after row 25: the screen must not scroll
    std::fwrite(screen.data(), 1, screen.size(), stdout);
    std::fflush(stdout);
    report(state, "ready " + std::to_string(getpid()) + "\n");
    sleep(10);  // stays on screen until the test has looked
    return 0;
  }
  talvenik::platform::HostConsoleOptions options;
  auto console = talvenik::platform::newHostConsole(options);
  if (mode == "locale") {
    report(state, std::string("numeric ") + std::setlocale(LC_NUMERIC, nullptr) + "\n");
    return 0;
  }
  if (mode == "diff") {
    drawOtherScene(console->video());
    console->present();
  }
  drawScene(console->video());
  console->present();
  report(state, "ready " + std::to_string(getpid()) + "\n");
  for (int waited = 0; waited < 1000;) {
    pollfd fd{console->waitDescriptor(), POLLIN, 0};
    if (poll(&fd, 1, 10) == 0) {
      ++waited;
      continue;
    }
    while (auto key = console->readKey()) {
      report(state,
             "key " + std::to_string(key->character) + " " + std::to_string(key->scanCode) + "\n");
      if (key->character == 'q') return 0;
    }
  }
  return 1;
}
