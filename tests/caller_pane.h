// A tmux pane as a caller's own terminal (UTF-8, 80 x 25) on a door's line:
// the pane runs caller_line_relay, whose pty is the door's device. The test
// types in the pane as a caller does, or writes keys into the line at the
// times it chooses, reads the pane back with its colours, and hangs up.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/scratch_directory.h"
#include "platform/video_memory.h"
#include "terminal_play/caller_terminal_model.h"
#include "terminal_play/terminal_render.h"
#include "tests/tmux_pane.h"

namespace talvenik::tests {

using Cells = std::string;  // 4000 bytes: CP437 character, PC attribute

// A pane's coloured capture in the SGR that the caller's terminal model
// reads. tmux writes a bright foreground as the program in the pane set it:
// as bold (1, the door's own bytes) or as a colour of 90..97 (a program
// that draws with 16 colours, as the client does through curses); on the PC
// both are the one intensity bit, which the model takes as bold (1 or 22).
inline std::string captureForModel(const std::string& capture) {
  std::string out;
  bool bold = false;
  bool brightColour = false;
  for (size_t i = 0; i < capture.size(); ++i) {
    const size_t end =
        capture.compare(i, 2, "\x1b[") == 0 ? capture.find('m', i) : std::string::npos;
    if (end == std::string::npos || capture.find_first_not_of("0123456789;", i + 2) != end) {
      out += capture[i];
      continue;
    }
    std::vector<int> parameters;
    std::istringstream in(capture.substr(i + 2, end - i - 2));
    for (std::string p; std::getline(in, p, ';');) {
      parameters.push_back(p.empty() ? 0 : std::stoi(p));
    }
    if (parameters.empty()) parameters.push_back(0);
    std::string rewritten;
    auto add = [&rewritten](int p) { rewritten += std::to_string(p) + ";"; };
    for (size_t k = 0; k < parameters.size(); ++k) {
      const int p = parameters[k];
      if (p == 0) {
        bold = brightColour = false;
        add(0);
      } else if (p == 1 || p == 22) {
        bold = p == 1;
      } else if ((p >= 30 && p <= 37) || p == 39) {
        brightColour = false;
        add(p);
      } else if (p >= 90 && p <= 97) {
        brightColour = true;
        add(p - 60);
      } else if ((p == 38 || p == 48) && k + 2 < parameters.size() && parameters[k + 1] == 5) {
        // A colour of the 256: the first 16 are the 8 and their bright ones.
        const int colour = parameters[k + 2];
        k += 2;
        if (colour >= 16) continue;
        if (p == 38) brightColour = colour >= 8;
        add((p == 38 ? 30 : 40) + colour % 8);
      } else {
        add(p);
      }
    }
    out += "\x1b[" + rewritten + (bold || brightColour ? "1" : "22") + "m";
    i = end;
  }
  return out;
}

// The screen a pane's coloured capture shows, as 80 x 25 CP437 cells (what
// the glyphs stand for) and PC attributes, through the caller's terminal
// model. tmux's capture leaves out the cells of a line past its last
// written one, among them cells erased in a colour (CSI K): those are taken
// from the bytes the terminal was sent, replayed on the model first.
inline Cells paneCells(const std::string& capture, const std::string& sent = "") {
  terminal_play::CallerTerminalModel screen({terminal_play::CallerTerminalModel::Wrap::kPending, true, true});
  // Not a sequence the line has only begun.
  const size_t escape = sent.rfind('\x1b');
  const bool ended = escape == std::string::npos ||
                     std::any_of(sent.begin() + static_cast<long>(escape) + 1, sent.end(),
                                 [](char c) { return c >= 0x40 && c <= 0x7E && c != '['; });
  screen.feed(ended ? sent : sent.substr(0, escape));
  screen.feed("\x1b[0m\x1b[H");
  std::string lines = captureForModel(capture);
  while (!lines.empty() && lines.back() == '\n') lines.pop_back();
  std::string bytes;
  // The colours of one line go on into the next, as tmux writes them.
  for (const char c : lines) bytes += c == '\n' ? std::string("\r\n") : std::string(1, c);
  screen.feed(bytes);
  return Cells(reinterpret_cast<const char*>(screen.cells()), platform::kVideoBytes);
}

// The screen of a pane of any size as a model of that size reads its
// coloured capture: the top left 80 x 25 cells (see paneCells), and whether
// the rest of it is blank. Cells past a line's last written one, which the
// capture leaves out, are taken as blanks on black: the door erases only
// in black (a terminal in front of the pane must write its colours).
struct PaneScreen {
  Cells cells;
  bool restClean = false;
};
inline PaneScreen paneScreen(const std::string& capture, int columns, int rows) {
  terminal_play::CallerTerminalModel::Options options;
  options.utf8 = true;
  options.columns = columns;
  options.rows = rows;
  terminal_play::CallerTerminalModel screen(options);
  std::string lines = captureForModel(capture);
  while (!lines.empty() && lines.back() == '\n') lines.pop_back();
  std::string bytes;
  for (const char c : lines) bytes += c == '\n' ? std::string("\r\n") : std::string(1, c);
  screen.feed(bytes);
  return {Cells(reinterpret_cast<const char*>(screen.cells()), platform::kVideoBytes),
          screen.outsideClean()};
}

// The terminals a caller has, as a pane shows them.
enum class CallerTerminalKind {
  kTmux,          // tmux itself: UTF-8, colour erase, auto-wrap
  kWrapOff,       // tmux with auto-wrap turned off
  kScreen,        // GNU screen with its defaults (no background colour erase)
  kScreenLatin1,  // GNU screen with its window in ISO 8859-1
};

class CallerPane {
 public:
  // bps 0: the line as fast as the pty. With shown false the door's bytes
  // go nowhere, as to a terminal that never answers a query.
  explicit CallerPane(const std::string& name, long bps = 0, bool shown = true)
      : pane_("caller-" + name,
              std::string(TALVENIK_CALLER_LINE_RELAY) + " " + dir_.dir_.string() + " " +
                  std::to_string(bps) + (shown ? "" : " > /dev/null"),
              120) {}
  // A pane of the size with the terminal in it on the line.
  CallerPane(const std::string& name, CallerTerminalKind kind, int columns, int rows)
      : pane_("caller-" + name,
              terminalAround(kind) + " " + std::string(TALVENIK_CALLER_LINE_RELAY) + " " +
                  dir_.dir_.string() + " 0",
              120, columns, rows),
        columns_(columns),
        rows_(rows) {}
  ~CallerPane() { hangUp(); }
  CallerPane(const CallerPane&) = delete;
  CallerPane& operator=(const CallerPane&) = delete;

  const std::filesystem::path& dir() const { return dir_.dir_; }

  // The door's device, once the relay has opened it; empty after 5 s.
  std::string line() {
    for (int i = 0; i < 250; ++i) {
      if (std::filesystem::exists(dir() / "line")) return fileContents((dir() / "line").string());
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return "";
  }

  // Keys typed in the pane, as tmux send-keys names them ("Enter", "Up").
  void type(const std::string& keys) { pane_.sendKeys(keys); }
  // Bytes written into the line at once, as the caller's terminal sends them.
  void press(const std::string& bytes) {
    if (keys_ < 0) keys_ = open((dir() / "keys").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (keys_ >= 0) (void)!write(keys_, bytes.data(), bytes.size());
  }

  // The caller hangs up: the relay closes the door's pty and ends.
  void hangUp() {
    if (keys_ >= 0) close(keys_);
    keys_ = -1;
    const std::string pid = fileContents((dir() / "pid").string());
    if (pid.empty() || hungUp_) return;
    hungUp_ = true;
    kill(std::stoi(pid), SIGTERM);
    for (int i = 0;
         i < 200 && fileContents((dir() / "events").string()).find("hangup") == std::string::npos;
         ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  // The pane's text, and its screen as cells (see paneCells).
  std::string text() { return pane_.capture(); }
  PaneScreen screenOfSize() { return paneScreen(pane_.captureColoured(), columns_, rows_); }
  Cells cells() {
    const std::string sent = received();
    return paneCells(pane_.captureColoured(), sent);
  }

  // Every byte the door sent to the pane so far.
  std::string received() const { return fileContents((dir() / "out").string()); }

  // The relay's record: one entry a chunk.
  struct Event {
    std::string kind;  // "out", "in", "closed", "hangup"
    std::chrono::steady_clock::time_point at;
    long bytes;
  };
  std::vector<Event> events() const {
    std::vector<Event> list;
    std::istringstream in(fileContents((dir() / "events").string()));
    Event e;
    long long micros;
    while (in >> e.kind >> micros >> e.bytes) {
      e.at = std::chrono::steady_clock::time_point(std::chrono::microseconds(micros));
      list.push_back(e);
    }
    return list;
  }

  // Whether the pane's text shows text within the time.
  bool waitFor(const std::string& wanted, std::chrono::milliseconds timeout) {
    return pane_.waitFor(wanted, timeout);
  }

 private:
  // The relay's files; declared first, so that it is there before the pane
  // starts the relay and goes only after the pane is gone.
  platform::ScratchDirectory dir_;

  // The command before the relay's that puts the terminal of the kind in
  // front of it. GNU screen is told that the pane has no colour erase (its
  // TERM), so that it writes every coloured cell, which tmux's capture
  // shows (it leaves cells erased in a colour out).
  std::string terminalAround(CallerTerminalKind kind) const {
    const std::filesystem::path rc = dir_.dir_ / "screenrc";
    switch (kind) {
      case CallerTerminalKind::kTmux:
        return "";
      case CallerTerminalKind::kWrapOff:
        return "tput rmam;";
      case CallerTerminalKind::kScreen:
        std::ofstream(rc) << "startup_message off\n";
        break;
      case CallerTerminalKind::kScreenLatin1:
        std::ofstream(rc) << "startup_message off\ndefencoding iso8859-1\n";
        break;
    }
    return "env TERM=screen screen -c " + rc.string() + " -U";
  }

  TmuxPane pane_;
  int columns_ = 80;
  int rows_ = 25;
  int keys_ = -1;
  bool hungUp_ = false;
};

// The cells where the caller's screen does not look like the door's video
// memory, as "row R column C" of the first and their count; empty when it
// looks the same everywhere. A terminal shows the look-alikes it is sent
// (cellAsSent).
inline std::string differenceFrom(const Cells& shown, const Cells& door,
                                  terminal_play::Charset charset = terminal_play::Charset::kUtf8) {
  if (shown.size() != platform::kVideoBytes || door.size() != platform::kVideoBytes) {
    return "no screen";
  }
  std::string first;
  int count = 0;
  for (int cell = 0; cell < platform::kScreenCells; ++cell) {
    const auto at = [&](const Cells& s, int i) { return static_cast<uint8_t>(s[cell * 2 + i]); };
    const terminal_play::SentCell sent = terminal_play::cellAsSent(at(door, 0), at(door, 1), charset);
    if (!terminal_play::sameLook(at(shown, 0), at(shown, 1), sent.character, sent.attribute)) {
      if (count++ == 0) {
        char look[64];
        std::snprintf(look, sizeof look, ": %02X/%02X shown, %02X/%02X on the door's screen",
                      at(shown, 0), at(shown, 1), at(door, 0), at(door, 1));
        first = "row " + std::to_string(cell / 80 + 1) + " column " +
                std::to_string(cell % 80 + 1) + look;
      }
    }
  }
  return count == 0 ? "" : first + " (" + std::to_string(count) + " cells)";
}

}  // namespace talvenik::tests
