// Terminal play's frames shown by a real terminal (tmux, UTF-8, pending
// wrap, inserting): after each frame's bytes the pane shows the frame cell
// for cell, colours included, and its screen never scrolled.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/scratch_directory.h"
#include "terminal_play/caller_terminal_model.h"
#include "terminal_play/terminal_render.h"
#include "tests/tmux_pane.h"

namespace talvenik::tests {
namespace {

using Frame = std::array<uint8_t, platform::kVideoBytes>;

void setCell(Frame& f, int row, int column, uint8_t character, uint8_t attribute) {
  f[(row * 80 + column) * 2] = character;
  f[(row * 80 + column) * 2 + 1] = attribute;
}

// A picture of every kind of cell, a tile moved out of it, a text on row 25
// up to the corner, then the corner blank in a colour.
std::vector<Frame> frames() {
  std::vector<Frame> list;
  Frame f;
  const uint8_t attributes[] = {0x07, 0x0F, 0x1E, 0x8C, 0x4F, 0x70, 0x0B, 0x2A};
  for (int cell = 0; cell < platform::kScreenCells; ++cell) {
    f[cell * 2] = static_cast<uint8_t>((cell * 7) % 256);
    f[cell * 2 + 1] = attributes[(cell / 3) % 8];
  }
  list.push_back(f);
  for (int r = 5; r < 10; ++r) {
    for (int c = 10; c < 20; ++c) {
      setCell(f, r, c + 10, f[(r * 80 + c) * 2], f[(r * 80 + c) * 2 + 1]);
      setCell(f, r, c, ' ', 0x00);
    }
  }
  list.push_back(f);
  const std::string caution =
      "CAUTION! Talvenik Box will be terminated if you don't continue within 60 seconds";
  for (int c = 0; c < 80; ++c) setCell(f, 24, c, static_cast<uint8_t>(caution[c]), 0x8C);
  list.push_back(f);
  setCell(f, 24, 79, ' ', 0x17);
  setCell(f, 24, 78, 0xDB, 0x1E);
  list.push_back(f);
  return list;
}

// The first cell where the pane's screen (tmux's capture with attributes,
// replayed on the model) does not look like the frame; empty when none.
std::string differenceFrom(const std::string& capture, const Frame& frame) {
  terminal_play::CallerTerminalModel screen({terminal_play::CallerTerminalModel::Wrap::kPending, true, true});
  std::string lines = capture;
  while (!lines.empty() && lines.back() == '\n') lines.pop_back();
  std::string bytes;
  // The colours of one line go on into the next, as tmux writes them.
  for (const char c : lines) bytes += c == '\n' ? std::string("\r\n") : std::string(1, c);
  screen.feed(bytes);
  for (int cell = 0; cell < platform::kScreenCells; ++cell) {
    if (!terminal_play::sameLook(screen.cells()[cell * 2], screen.cells()[cell * 2 + 1], frame[cell * 2],
                           frame[cell * 2 + 1])) {
      return "row " + std::to_string(cell / 80 + 1) + " column " + std::to_string(cell % 80 + 1);
    }
  }
  return "";
}

TEST(TerminalRenderTmuxTest, APaneShowsEveryFrameCellForCellWithoutScrolling) {
  if (!TmuxPane::available()) GTEST_SKIP() << "tmux is not installed";
  platform::ScratchDirectory dir;
  const std::vector<Frame> list = frames();
  terminal_play::ShownTerminal shown;
  for (size_t i = 0; i < list.size(); ++i) {
    std::string bytes = i == 0 ? terminal_play::kPlayStartBytes : "";
    bytes += terminal_play::renderFrame(shown, list[i].data(), terminal_play::Charset::kUtf8);
    dir.writeFile("f" + std::to_string(i), bytes);
  }
  const std::string tmux =
      "LC_ALL=C.UTF-8 tmux -u -f /dev/null -L talvenik-render-" + std::to_string(getpid());
  // One frame for each Enter typed.
  runCommand(tmux +
             " new-session -d -x 80 -y 25 \"env TERM=tmux-256color sh -c 'stty -echo; for f in " +
             dir.path("f") + "0 " + dir.path("f") + "1 " + dir.path("f") + "2 " + dir.path("f") +
             "3; do cat \\$f; read x; done; sleep 60'\" 2>&1");
  for (size_t i = 0; i < list.size(); ++i) {
    if (i > 0) runCommand(tmux + " send-keys Enter");
    std::string difference;
    for (int tries = 0; tries < 200; ++tries) {
      difference = differenceFrom(runCommand(tmux + " capture-pane -p -e -N 2>/dev/null"), list[i]);
      if (difference.empty()) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ("", difference) << "frame " << i;
  }
  runCommand(tmux + " kill-server 2>/dev/null");
}

}  // namespace
}  // namespace talvenik::tests
