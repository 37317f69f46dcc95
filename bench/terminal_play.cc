// What terminal play sends to the caller for a fixed game: a local game of
// the default installation on the simulated platform (title, picture, 20
// slides, help, quit), every frame of the door's video memory recorded, then
//   - the renderer's bytes with every frame sent (no line pacing), in UTF-8
//     and CP437, beside what ncurses sends to draw the same frames (fed to
//     ncurses on a pty, TERM=ansi, UTF-8), in all and per slide;
//   - the time a slide takes to reach the caller at 9600 and 38400 bps,
//     through the output that drops frames on a slow line.
//
//   build/bench/terminal_play      (run from build/: it reads the installation there)
//   TERMINAL_PLAY_SLIDES=1 build/bench/terminal_play     lists the slides one by one
#include <curses.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/console_render.h"
#include "platform/simulated_line.h"
#include "platform/simulated_platform.h"
#include "platform/video_memory.h"
#include "session/door.h"
#include "session/door_run.h"
#include "session/return_to_board.h"
#include "session/terminal_output.h"
#include "session/terminal_render.h"

namespace {

using namespace talvenik;
using Frame = std::array<uint8_t, platform::kVideoBytes>;

struct Recorded {
  Frame cells;
  platform::Micros at;
  int slide;  // 0 before the first slide, k during the k-th, -1 after the last
};

// The local game, every presented frame with its virtual time.
std::vector<Recorded> recordGame(const std::filesystem::path& installation) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("terminal_play." + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  for (const char* name : {"UTIL1.TB", "UTIL2.TB", "UTIL3.TB", "UTIL4.TB", "UTIL5.TB", "UTIL6.TB",
                           "UTIL7.TB", "UTIL8.TB", "TALVENIK.CFG", "FIG1.PUZ"}) {
    std::filesystem::copy_file(installation / name, dir / name,
                               std::filesystem::copy_options::overwrite_existing);
  }
  {
    std::ofstream drop(dir / "DOOR.SYS", std::ios::binary);
    const char* lines[] = {"COM0:",      "19200", "8",   "1",   "38400", "Y", "Y", "Y",  "Y",
                           "Ann Caller", "Town",  "555", "555", "0",     "1", "0", "60", "3600"};
    for (const char* line : lines) drop << line << "\r\n";
  }
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(dir);

  platform::SimulatedPlatform host;
  host.setProgramPath((dir / "talvenik").string());
  platform::SimulatedConsole& console = host.simulatedConsole();
  const platform::Key enter{13, 0}, down{0, 80}, left{0, 75}, right{0, 77}, f1{0, 59};
  // The keys one by one, 3 s apart from 30 s on (the title is over by then),
  // so that each comes to a wait of its own.
  std::vector<platform::Key> keys = {{' ', 0}};  // the picture's key
  std::vector<bool> slides = {false};
  auto add = [&](platform::Key key, bool slide) {
    keys.push_back(key);
    slides.push_back(slide);
  };
  for (int i = 0; i < 7; ++i) add(enter, true);  // West: the hole goes right
  add(down, false);
  add(enter, true);
  add(left, false);
  for (int i = 0; i < 7; ++i) add(enter, true);  // East: back left
  add(down, false);
  add(enter, true);
  add(right, false);
  for (int i = 0; i < 4; ++i) add(enter, true);
  for (platform::Key key :
       {f1, platform::Key{' ', 0}, platform::Key{'Q', 0}, platform::Key{' ', 0}}) {
    add(key, false);
  }
  constexpr platform::Micros kFirstKey = 30'000'000, kKeyGap = 3'000'000;
  for (size_t i = 0; i < keys.size(); ++i) {
    host.at(kFirstKey + static_cast<platform::Micros>(i) * kKeyGap,
            [&console, key = keys[i]] { console.pushKey(key); });
  }

  std::vector<Recorded> frames;
  session::Door door(host);
  std::vector<int> slideOfKey(keys.size(), -1);
  for (size_t i = 0, n = 0; i < keys.size(); ++i) {
    if (slides[i]) slideOfKey[i] = static_cast<int>(++n);
  }
  console.onPresent([&](const platform::VideoMemory& video) {
    Recorded r;
    std::memcpy(r.cells.data(), video.bytes(), r.cells.size());
    r.at = host.now();
    r.slide = 0;
    if (r.at >= kFirstKey) {
      // A slide is over within a second; the clock's ticks after it are
      // not part of it.
      const auto key = static_cast<size_t>((r.at - kFirstKey) / kKeyGap);
      const bool inSlide = (r.at - kFirstKey) % kKeyGap < 1'000'000;
      r.slide = key < keys.size() && inSlide ? slideOfKey[key] : -1;
    }
    frames.push_back(r);
  });
  try {
    session::runDoor(door);
  } catch (const session::SessionEnded&) {
  }
  std::filesystem::current_path(previous);
  std::filesystem::remove_all(dir);
  return frames;
}

// Bytes ncurses sends to draw the frames, each refreshed in turn, on a pty
// with TERM=ansi in UTF-8; per frame.
std::vector<size_t> ncursesBytes(const std::vector<Recorded>& frames, size_t& startBytes) {
  int master = -1, slave = -1;
  winsize size{25, 80, 0, 0};
  if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) return {};
  fcntl(master, F_SETFL, O_NONBLOCK);
  std::mutex lock;
  size_t total = 0;
  std::atomic<bool> done{false};
  std::thread reader([&] {
    char buffer[65536];
    while (!done) {
      pollfd p{master, POLLIN, 0};
      if (poll(&p, 1, 5) <= 0) continue;
      std::lock_guard<std::mutex> hold(lock);
      const ssize_t n = read(master, buffer, sizeof buffer);
      if (n > 0) total += static_cast<size_t>(n);
    }
  });
  // Everything written so far has been read.
  auto drained = [&] {
    for (;;) {
      {
        std::lock_guard<std::mutex> hold(lock);
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, 0) == 0) return total;
      }
      usleep(50);
    }
  };
  setlocale(LC_ALL, "C.UTF-8");
  setenv("LINES", "25", 1);
  setenv("COLUMNS", "80", 1);
  FILE* out = fdopen(slave, "w");
  FILE* in = fdopen(dup(slave), "r");
  SCREEN* screen = newterm("ansi", out, in);
  std::vector<size_t> perFrame;
  if (screen != nullptr) {
    set_term(screen);
    start_color();
    // Pair (background * 8 + foreground) ^ 7, so that pair 0 is grey on black.
    for (int bg = 0; bg < 8; ++bg) {
      for (int fg = 0; fg < 8; ++fg) {
        const int pair = (bg * 8 + fg) ^ 7;
        if (pair != 0)
          init_pair(static_cast<short>(pair), static_cast<short>(fg), static_cast<short>(bg));
      }
    }
    curs_set(0);
    refresh();
    startBytes = drained();
    size_t before = startBytes;
    for (const Recorded& frame : frames) {
      for (int cell = 0; cell < platform::kScreenCells; ++cell) {
        const uint8_t a = frame.cells[cell * 2 + 1];
        const int fg = platform::kAnsiOfPc[a & 7], bg = platform::kAnsiOfPc[(a >> 4) & 7];
        attr_t attributes = COLOR_PAIR((bg * 8 + fg) ^ 7);
        if (a & 0x08) attributes |= A_BOLD;
        if (a & 0x80) attributes |= A_BLINK;
        wchar_t glyph[2] = {static_cast<wchar_t>(platform::cp437Glyph(frame.cells[cell * 2])), 0};
        cchar_t c;
        setcchar(&c, glyph, attributes, 0, nullptr);
        mvadd_wch(cell / 80, cell % 80, &c);
      }
      refresh();
      const size_t now = drained();
      perFrame.push_back(now - before);
      before = now;
    }
    endwin();
    delscreen(screen);
  }
  done = true;
  reader.join();
  fclose(out);
  fclose(in);
  close(master);
  return perFrame;
}

std::vector<size_t> rendererBytes(const std::vector<Recorded>& frames, session::Charset charset,
                                  size_t& startBytes) {
  session::ShownTerminal shown;
  startBytes = std::strlen(session::kPlayStartBytes);
  std::vector<size_t> perFrame;
  for (const Recorded& frame : frames) {
    perFrame.push_back(session::renderFrame(shown, frame.cells.data(), charset).size());
  }
  return perFrame;
}

// The time from a slide's first frame to the last byte of its last frame on
// a line of this speed, through the output that drops frames. The terminal
// shows the frame before the slide already.
struct SlideTime {
  double averageMs = 0;
  double worstMs = 0;
  int framesPresented = 0;
  int framesSent = 0;
};

SlideTime slideTimes(const std::vector<Recorded>& frames, int baud) {
  SlideTime result;
  int slides = 0;
  for (int slide = 1; slide <= 20; ++slide) {
    size_t first = 0;
    while (first < frames.size() && frames[first].slide != slide) ++first;
    if (first == 0 || first == frames.size()) continue;
    size_t last = first;
    while (last + 1 < frames.size() && frames[last + 1].slide == slide) ++last;

    platform::SimulatedPlatform host;
    auto peer = platform::SimulatedPeer::attach(host);
    peer->setTransmitPace(baud);
    serial::SerialDriver serial(host);
    serial.openPort("COM1:" + std::to_string(baud) + ",N,8,1");
    session::TerminalOutput output(serial, host, session::Charset::kUtf8);
    output.begin();
    output.present(frames[first - 1].cells.data());
    output.flush(host.now() + 600'000'000);
    const platform::Micros start = host.now();
    const size_t before = peer->sent().size();
    for (size_t i = first; i <= last; ++i) {
      output.sleepFor(
          std::max<platform::Micros>(0, start + (frames[i].at - frames[first].at) - host.now()));
      output.present(frames[i].cells.data());
    }
    output.flush(host.now() + 600'000'000);
    const platform::Micros end = peer->sent().size() > before ? peer->sent().back().at : start;
    const double ms = static_cast<double>(end - start) / 1000.0;
    result.averageMs += ms;
    result.worstMs = std::max(result.worstMs, ms);
    result.framesPresented += output.framesPresented() - 1;
    result.framesSent += output.framesSent() - 1;
    ++slides;
  }
  if (slides > 0) result.averageMs /= slides;
  return result;
}

size_t sum(const std::vector<size_t>& v, const std::vector<Recorded>& frames, int slide) {
  size_t total = 0;
  for (size_t i = 0; i < v.size(); ++i) {
    if (slide == 0 || frames[i].slide == slide) total += v[i];
  }
  return total;
}

}  // namespace

int main() {
  const std::filesystem::path installation = std::filesystem::current_path();
  if (!std::filesystem::exists(installation / "UTIL1.TB") ||
      !std::filesystem::exists(installation / "FIG1.PUZ")) {
    std::printf("terminal_play: cannot run: no default installation here (run it from build/)\n");
    return 0;
  }
  const std::vector<Recorded> frames = recordGame(installation);
  int slides = 0;
  for (const Recorded& f : frames) slides = std::max(slides, f.slide);
  std::printf("recorded %zu frames of a local game (title, picture, %d slides, help, quit)\n",
              frames.size(), slides);

  size_t cursesStart = 0, utf8Start = 0, cp437Start = 0;
  const std::vector<size_t> curses = ncursesBytes(frames, cursesStart);
  if (curses.size() != frames.size()) {
    std::printf("terminal_play: cannot run ncurses on a pty (TERM=ansi)\n");
    return 0;
  }
  const std::vector<size_t> utf8 = rendererBytes(frames, session::Charset::kUtf8, utf8Start);
  const std::vector<size_t> cp437 = rendererBytes(frames, session::Charset::kCp437, cp437Start);
  const double cursesAll = static_cast<double>(cursesStart + sum(curses, frames, 0));
  const double utf8All = static_cast<double>(utf8Start + sum(utf8, frames, 0));
  const double cp437All = static_cast<double>(cp437Start + sum(cp437, frames, 0));
  std::printf("whole game, every frame sent:\n");
  std::printf("  ncurses (TERM=ansi, UTF-8)  %9.0f bytes\n", cursesAll);
  std::printf("  renderer, UTF-8             %9.0f bytes  %.3f of ncurses\n", utf8All,
              utf8All / cursesAll);
  std::printf("  renderer, CP437             %9.0f bytes  %.3f of ncurses\n", cp437All,
              cp437All / cursesAll);
  // The look-alikes of terminals that print less.
  for (const auto& [name, charset] :
       {std::pair{"CP437, no controls", session::Charset::kCp437NoControlGlyphs},
        std::pair{"ASCII", session::Charset::kAscii}}) {
    size_t start = 0;
    const double all = static_cast<double>(sum(rendererBytes(frames, charset, start), frames, 0));
    std::printf("  renderer, %-17s%9.0f bytes  %.3f of ncurses\n", name, all + start,
                (all + start) / cursesAll);
  }

  double cursesSlides = 0, utf8Slides = 0, worstRatio = 0;
  for (int s = 1; s <= slides; ++s) {
    const double c = static_cast<double>(sum(curses, frames, s));
    const double u = static_cast<double>(sum(utf8, frames, s));
    cursesSlides += c;
    utf8Slides += u;
    if (c > 0) worstRatio = std::max(worstRatio, u / c);
    if (getenv("TERMINAL_PLAY_SLIDES"))
      std::printf("  slide %2d: ncurses %5.0f, renderer %5.0f\n", s, c, u);
  }
  if (slides > 0) {
    std::printf(
        "per slide (UTF-8): ncurses %.0f bytes, renderer %.0f bytes on average (%.3f; worst slide "
        "%.3f)\n",
        cursesSlides / slides, utf8Slides / slides, utf8Slides / cursesSlides, worstRatio);
  }
  for (int baud : {2400, 9600, 38400}) {
    const SlideTime t = slideTimes(frames, baud);
    std::printf(
        "a slide reaches the caller at %5d bps in %.0f ms on average, %.0f ms at worst "
        "(%d of %d frames sent, the others dropped)\n",
        baud, t.averageMs, t.worstMs, t.framesSent, t.framesPresented);
  }
  return 0;
}
