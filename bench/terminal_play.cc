// What terminal play sends to the caller for a fixed game: a local game of
// the default installation on the simulated platform (title, picture, 20
// slides, help, quit), every frame of the door's video memory recorded, then
//   - the renderer's bytes with every frame sent (no line pacing), in UTF-8
//     and CP437, beside what ncurses sends to draw the same frames, in all
//     and per slide. ncurses is given a fair chance: every cell's colours
//     (its pair in setcchar's own argument), the ansi terminal description
//     with back-colour erase (compiled with tic), blanks made canonical,
//     and for CP437 an IBM437 locale (made with localedef). Both sides'
//     bytes are replayed through a terminal model; a side that draws any
//     frame wrong is named, FAILED, and no ratio is printed (exit status 1);
//   - the time a slide takes to be complete on the caller's screen at 2400,
//     9600 and 38400 bps and unpaced, in UTF-8 and CP437, through the output
//     that drops frames on a slow line, the door drawing slides as it does
//     for that line (at once where the line cannot carry the steps), beside
//     the line's limit: the longer of the slide's animation and one
//     before->after difference at the line's speed; and the time to the
//     first byte of the slide.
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

#include "bench/scratch_installation.h"
#include "platform/console_render.h"
#include "platform/simulated_line.h"
#include "platform/simulated_platform.h"
#include "platform/video_memory.h"
#include "session/door.h"
#include "session/door_run.h"
#include "session/return_to_board.h"
#include "terminal_play/caller_terminal_model.h"
#include "terminal_play/terminal_caller.h"
#include "terminal_play/terminal_output.h"
#include "terminal_play/terminal_render.h"

namespace {

using namespace talvenik;
using Frame = std::array<uint8_t, platform::kVideoBytes>;

struct Recorded {
  Frame cells;
  platform::Micros at;
  int slide;  // 0 before the first slide, k during the k-th, -1 after the last
};

// The local game, every presented frame with its virtual time.
// animated: slides drawn step by step, as for a local game or a fast line.
std::vector<Recorded> recordGame(const std::filesystem::path& installation, bool animated) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("terminal_play." + std::to_string(getpid()));
  bench::copyInstallation(installation, dir);
  bench::writeDropFile(dir, "COM0:", "19200");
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
  door.terminal().mirror.animateSlides(animated);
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

// The frames as ncurses is handed them: a blank (space, NUL or 255)
// canonical, grey on its background without bold or blink, since its
// foreground does not show; and in CP437 a character that an 8-bit locale
// cannot send as a glyph (a control code's position) as a '?'.
Frame forNcurses(const Frame& frame, bool cp437) {
  Frame cells = frame;
  for (int cell = 0; cell < platform::kScreenCells; ++cell) {
    uint8_t& c = cells[cell * 2];
    uint8_t& a = cells[cell * 2 + 1];
    if (c == 0x00 || c == 0x20 || c == 0xFF) {
      c = ' ';
      a = static_cast<uint8_t>((a & 0x70) | 0x07);
    } else if (cp437 && (c < 0x20 || c == 0x7F)) {
      c = '?';
    }
  }
  return cells;
}

// A terminal description for ncurses: ansi (what the renderer's bytes are
// for) with back-colour erase and 25 lines, compiled into dir. False when
// tic cannot make it.
bool makeTerminalDescription(const std::filesystem::path& dir) {
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "talvenik-ansi.src")
      << "talvenik-ansi|ansi with back-colour erase and 25 lines,\n\tbce, lines#25, use=ansi,\n";
  const std::string command =
      "tic -x -o " + dir.string() + " " + (dir / "talvenik-ansi.src").string() + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

// The IBM437 locale for ncurses's CP437 run, made with localedef into dir
// (LOCPATH). False when the system has no IBM437 character map.
bool makeIbm437Locale(const std::filesystem::path& dir) {
  std::filesystem::create_directories(dir);
  const std::string command =
      "localedef -c -i en_US -f IBM437 " + (dir / "en_US.IBM437").string() + " >/dev/null 2>&1";
  std::system(command.c_str());
  return std::filesystem::exists(dir / "en_US.IBM437");
}

// What ncurses sends to draw the frames, each refreshed in turn, on a pty
// with the terminal description above, in the current locale; per frame,
// after the bytes of its start (start). Empty when ncurses cannot start.
std::vector<std::string> ncursesOutput(const std::vector<Frame>& frames, std::string& start) {
  int master = -1, slave = -1;
  winsize size{25, 80, 0, 0};
  if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) return {};
  fcntl(master, F_SETFL, O_NONBLOCK);
  std::mutex lock;
  std::string received;
  std::atomic<bool> done{false};
  std::thread reader([&] {
    char buffer[65536];
    while (!done) {
      pollfd p{master, POLLIN, 0};
      if (poll(&p, 1, 5) <= 0) continue;
      std::lock_guard<std::mutex> hold(lock);
      const ssize_t n = read(master, buffer, sizeof buffer);
      if (n > 0) received.append(buffer, static_cast<size_t>(n));
    }
  });
  // Everything written so far, once it has all been read.
  size_t taken = 0;
  auto drained = [&] {
    for (;;) {
      {
        std::lock_guard<std::mutex> hold(lock);
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, 0) == 0) {
          std::string bytes = received.substr(taken);
          taken = received.size();
          return bytes;
        }
      }
      usleep(50);
    }
  };
  setenv("LINES", "25", 1);
  setenv("COLUMNS", "80", 1);
  FILE* out = fdopen(slave, "w");
  FILE* in = fdopen(dup(slave), "r");
  SCREEN* screen = newterm("talvenik-ansi", out, in);
  std::vector<std::string> perFrame;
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
    start = drained();
    for (const Frame& frame : frames) {
      for (int cell = 0; cell < platform::kScreenCells; ++cell) {
        const uint8_t a = frame[cell * 2 + 1];
        const int fg = platform::kAnsiOfPc[a & 7], bg = platform::kAnsiOfPc[(a >> 4) & 7];
        attr_t attributes = A_NORMAL;
        if (a & 0x08) attributes |= A_BOLD;
        if (a & 0x80) attributes |= A_BLINK;
        wchar_t glyph[2] = {0, 0};
        const char byte = static_cast<char>(frame[cell * 2]);
        if (MB_CUR_MAX == 1) {
          mbstate_t state{};
          mbrtowc(&glyph[0], &byte, 1, &state);
        } else {
          glyph[0] = static_cast<wchar_t>(platform::cp437Glyph(frame[cell * 2]));
        }
        // The pair goes in setcchar's own argument: there a COLOR_PAIR in
        // the attributes is not taken.
        cchar_t c;
        setcchar(&c, glyph, attributes, static_cast<short>((bg * 8 + fg) ^ 7), nullptr);
        mvadd_wch(cell / 80, cell % 80, &c);
      }
      refresh();
      perFrame.push_back(drained());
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

std::vector<std::string> rendererOutput(const std::vector<Recorded>& frames,
                                        terminal_play::Charset charset) {
  terminal_play::ShownTerminal shown;
  std::vector<std::string> perFrame;
  for (const Recorded& frame : frames) {
    perFrame.push_back(terminal_play::renderFrame(shown, frame.cells.data(), charset));
  }
  return perFrame;
}

// Whether two cells look the same, as the renderer's own rule has it: a
// blank shows only its background, a full block only its foreground.
bool looksAlike(const uint8_t* shown, const uint8_t* wanted) {
  return terminal_play::sameLook(shown[0], shown[1], wanted[0], wanted[1]);
}

// Replays one side's bytes through the terminal model: "" when every frame
// came out as wanted[i] with no scroll, else the first fault.
std::string replay(const std::string& start, const std::vector<std::string>& output,
                   const std::vector<Frame>& wanted, bool utf8) {
  // The ansi description's terminal: auto margins without a pending wrap.
  terminal_play::CallerTerminalModel terminal(
      {.wrap = terminal_play::CallerTerminalModel::Wrap::kAtOnce, .utf8 = utf8});
  terminal.feed(start);
  for (size_t i = 0; i < output.size(); ++i) {
    terminal.feed(output[i]);
    if (terminal.unknown() > 0) {
      return "frame " + std::to_string(i) +
             ": sequence the model does not know: " + terminal.firstUnknown();
    }
    if (terminal.unprinted() > 0) {
      return "frame " + std::to_string(i) + ": a control byte the terminal does not print";
    }
    if (terminal.scrolls() > 0) return "frame " + std::to_string(i) + ": the screen scrolled";
    const uint8_t* shown = terminal.cells();
    for (int cell = 0; cell < platform::kScreenCells; ++cell) {
      if (!looksAlike(shown + cell * 2, wanted[i].data() + cell * 2)) {
        char text[160];
        std::snprintf(text, sizeof text,
                      "frame %zu, row %d column %d: shows %02X/%02X where the door has %02X/%02X",
                      i, cell / 80 + 1, cell % 80 + 1, shown[cell * 2], shown[cell * 2 + 1],
                      wanted[i][cell * 2], wanted[i][cell * 2 + 1]);
        return text;
      }
    }
  }
  return "";
}

// The time from a slide's first frame to the last byte of its last frame on
// a line of this speed (0: unpaced), through the output that drops frames,
// from the frames the door draws for that line; beside the line's limit for
// the slide. The terminal shows the frame before the slide already.
struct SlideTime {
  double averageMs = 0;
  double worstMs = 0;
  double worstOfLimit = 0;  // the largest time / limit of a slide
  double firstByteMs = 0;   // the longest wait for a slide's first byte
  int framesPresented = 0;
  int framesSent = 0;
};

// The frames of a slide, first to last; {0, 0} when there is none.
std::pair<size_t, size_t> slideFrames(const std::vector<Recorded>& frames, int slide) {
  size_t first = 0;
  while (first < frames.size() && frames[first].slide != slide) ++first;
  if (first == 0 || first == frames.size()) return {0, 0};
  size_t last = first;
  while (last + 1 < frames.size() && frames[last + 1].slide == slide) ++last;
  return {first, last};
}

SlideTime slideTimes(const std::vector<Recorded>& animatedFrames,
                     const std::vector<Recorded>& atOnceFrames, int baud,
                     terminal_play::Charset charset) {
  const std::vector<Recorded>& frames =
      terminal_play::TerminalOutput::carriesAnimations(baud) ? animatedFrames : atOnceFrames;
  SlideTime result;
  int slides = 0;
  for (int slide = 1; slide <= 20; ++slide) {
    const auto [first, last] = slideFrames(frames, slide);
    const auto [animatedFirst, animatedLast] = slideFrames(animatedFrames, slide);
    if (first == 0 || animatedFirst == 0) continue;
    // The limit: the animation, or one difference from before to after.
    terminal_play::ShownTerminal shown;
    terminal_play::renderFrame(shown, animatedFrames[animatedFirst - 1].cells.data(), charset);
    const size_t difference =
        terminal_play::renderFrame(shown, animatedFrames[animatedLast].cells.data(), charset)
            .size();
    const double animationMs =
        static_cast<double>(animatedFrames[animatedLast].at - animatedFrames[animatedFirst].at) /
        1000.0;
    const double lineMs = baud > 0 ? static_cast<double>(difference) * 10'000.0 / baud : 0;
    const double limitMs = std::max(animationMs, lineMs);

    platform::SimulatedPlatform host;
    auto peer = platform::SimulatedPeer::attach(host);
    if (baud > 0) peer->setTransmitPace(baud);
    serial::SerialDriver serial(host);
    serial.openPort("COM1:" + std::to_string(baud > 0 ? baud : 115200) + ",N,8,1");
    terminal_play::TerminalOutput output(serial, host, charset, baud);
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
    const bool sent = peer->sent().size() > before;
    const platform::Micros end = sent ? peer->sent().back().at : start;
    const double ms = static_cast<double>(end - start) / 1000.0;
    if (sent) {
      result.firstByteMs = std::max(result.firstByteMs,
                                    static_cast<double>(peer->sent()[before].at - start) / 1000.0);
    }
    result.averageMs += ms;
    result.worstMs = std::max(result.worstMs, ms);
    if (limitMs > 0) result.worstOfLimit = std::max(result.worstOfLimit, ms / limitMs);
    result.framesPresented += output.framesPresented() - 1;
    result.framesSent += output.framesSent() - 1;
    ++slides;
  }
  if (slides > 0) result.averageMs /= slides;
  return result;
}

size_t sum(const std::vector<std::string>& v, const std::vector<Recorded>& frames, int slide) {
  size_t total = 0;
  for (size_t i = 0; i < v.size(); ++i) {
    if (slide == 0 || frames[i].slide == slide) total += v[i].size();
  }
  return total;
}

// One character set's comparison: the renderer's bytes and ncurses's for
// the same frames, each replayed through the terminal model. Prints the
// figures, or in one line why there is no fair ratio; false when a side
// drew a frame wrong.
bool compare(const char* name, const std::vector<Recorded>& frames,
             const std::vector<std::string>& renderer, const std::vector<Frame>& rendererWanted,
             const std::string& cursesStart, const std::vector<std::string>& curses,
             const std::vector<Frame>& cursesWanted, bool utf8) {
  const std::string rendererFault =
      replay(terminal_play::kPlayStartBytes, renderer, rendererWanted, utf8);
  const std::string cursesFault = replay(cursesStart, curses, cursesWanted, utf8);
  if (!rendererFault.empty() || !cursesFault.empty()) {
    if (!rendererFault.empty())
      std::printf("FAILED: the %s renderer draws %s\n", name, rendererFault.c_str());
    if (!cursesFault.empty())
      std::printf("FAILED: ncurses (%s) draws %s\n", name, cursesFault.c_str());
    std::printf("%s: no ratio, a side does not draw every frame right\n", name);
    return false;
  }
  int slides = 0;
  for (const Recorded& f : frames) slides = std::max(slides, f.slide);
  const double cursesAll = static_cast<double>(cursesStart.size() + sum(curses, frames, 0));
  const double rendererAll =
      static_cast<double>(std::strlen(terminal_play::kPlayStartBytes) + sum(renderer, frames, 0));
  std::printf("%s, every frame sent and replayed right on both sides:\n", name);
  std::printf("  whole game: ncurses %.0f bytes, renderer %.0f bytes: %.3f of ncurses\n", cursesAll,
              rendererAll, rendererAll / cursesAll);
  double cursesSlides = 0, rendererSlides = 0, worstRatio = 0;
  for (int s = 1; s <= slides; ++s) {
    const double c = static_cast<double>(sum(curses, frames, s));
    const double r = static_cast<double>(sum(renderer, frames, s));
    cursesSlides += c;
    rendererSlides += r;
    if (c > 0) worstRatio = std::max(worstRatio, r / c);
    if (getenv("TERMINAL_PLAY_SLIDES"))
      std::printf("    slide %2d: ncurses %5.0f, renderer %5.0f\n", s, c, r);
  }
  if (slides > 0) {
    std::printf(
        "  per slide: ncurses %.0f bytes, renderer %.0f bytes on average (%.3f; worst "
        "slide %.3f)\n",
        cursesSlides / slides, rendererSlides / slides, rendererSlides / cursesSlides, worstRatio);
  }
  return true;
}

}  // namespace

int main() {
  const std::filesystem::path installation = std::filesystem::current_path();
  if (!std::filesystem::exists(installation / "UTIL1.TB") ||
      !std::filesystem::exists(installation / "FIG1.PUZ")) {
    std::printf("terminal_play: cannot run: no default installation here (run it from build/)\n");
    return 0;
  }
  const std::vector<Recorded> frames = recordGame(installation, true);
  const std::vector<Recorded> atOnce = recordGame(installation, false);
  int slides = 0;
  for (const Recorded& f : frames) slides = std::max(slides, f.slide);
  std::printf("recorded %zu frames of a local game (title, picture, %d slides, help, quit)\n",
              frames.size(), slides);

  const std::filesystem::path scratch = std::filesystem::temp_directory_path() /
                                        ("terminal_play_ncurses." + std::to_string(getpid()));
  if (!makeTerminalDescription(scratch / "terminfo")) {
    std::printf(
        "terminal_play: cannot compare: tic cannot make the ansi description with "
        "back-colour erase\n");
    std::filesystem::remove_all(scratch);
    return 0;
  }
  setenv("TERMINFO", (scratch / "terminfo").c_str(), 1);

  // What each side must show after each frame.
  std::vector<Frame> door, cp437Door, cursesUtf8, cursesCp437;
  for (const Recorded& r : frames) {
    door.push_back(r.cells);
    Frame sent = r.cells;
    for (int cell = 0; cell < platform::kScreenCells; ++cell) {
      sent[cell * 2] = terminal_play::cp437Byte(sent[cell * 2]);
    }
    cp437Door.push_back(sent);
    cursesUtf8.push_back(forNcurses(r.cells, false));
    cursesCp437.push_back(forNcurses(r.cells, true));
  }
  bool right = true;

  setlocale(LC_ALL, "C.UTF-8");
  std::string utf8Start;
  const std::vector<std::string> cursesUtf8Out = ncursesOutput(cursesUtf8, utf8Start);
  if (cursesUtf8Out.size() != frames.size()) {
    std::printf("terminal_play: cannot run ncurses on a pty\n");
    std::filesystem::remove_all(scratch);
    return 0;
  }
  right &= compare("UTF-8", frames, rendererOutput(frames, terminal_play::Charset::kUtf8), door,
                   utf8Start, cursesUtf8Out, cursesUtf8, true);

  std::string cp437Start;
  std::vector<std::string> cursesCp437Out;
  if (makeIbm437Locale(scratch / "locale")) {
    setenv("LOCPATH", (scratch / "locale").c_str(), 1);
    if (setlocale(LC_ALL, "en_US.IBM437") != nullptr) {
      cursesCp437Out = ncursesOutput(cursesCp437, cp437Start);
    }
    setlocale(LC_ALL, "C.UTF-8");
  }
  if (cursesCp437Out.size() != frames.size()) {
    std::printf(
        "CP437: no ratio, no IBM437 locale for ncurses here (localedef and its IBM437 "
        "character map)\n");
  } else {
    std::printf(
        "(CP437: ncurses in an IBM437 locale, which cannot send a control code's glyph: "
        "ncurses gets a '?' there)\n");
    right &= compare("CP437", frames, rendererOutput(frames, terminal_play::Charset::kCp437),
                     cp437Door, cp437Start, cursesCp437Out, cursesCp437, false);
  }
  std::filesystem::remove_all(scratch);

  for (const terminal_play::Charset charset :
       {terminal_play::Charset::kUtf8, terminal_play::Charset::kCp437}) {
    for (int baud : {2400, 9600, 38400, 0}) {
      const SlideTime t = slideTimes(frames, atOnce, baud, charset);
      const std::string line = baud > 0 ? std::to_string(baud) + " bps" : "unpaced";
      std::printf(
          "%s %-9s: a slide is complete in %.0f ms on average, %.0f ms at worst, at worst "
          "%.3f of the line's limit; first byte within %.1f ms (%d of %d frames sent, the "
          "others dropped)\n",
          charset == terminal_play::Charset::kUtf8 ? "UTF-8" : "CP437", line.c_str(), t.averageMs,
          t.worstMs, t.worstOfLimit, t.firstByteMs, t.framesSent, t.framesPresented);
    }
  }
  return right ? 0 : 1;
}
