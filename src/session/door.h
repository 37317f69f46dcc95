// The records of one run of the door, owned by one object and passed to the
// operations: what the start-up reads (drop file, configuration, program
// directory, session end), the score tables, the screen buffers, and the
// services the door works through (files, screen, serial driver, the
// pseudo-random generator). Set up once; no globals.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "display/direct_video.h"
#include "display/screen_image.h"
#include "installation/installation.h"
#include "platform/platform.h"
#include "puzzle/protocol_constants.h"
#include "puzzle/puzzle_board.h"
#include "puzzle/score_file.h"
#include "serial/port_driver.h"
#include "session/drop_file.h"
#include "session/local_keyboard.h"
#include "toolbox/file_layer.h"
#include "toolbox/random.h"

namespace talvenik::terminal_play {
// Terminal play's state (terminal_play/terminal_caller.h), which only the
// stages that talk to a caller's own terminal need.
struct TerminalCaller;
}  // namespace talvenik::terminal_play

namespace talvenik::session {

// The words and keys live with the game's rules, which the client shares.
using puzzle::ProtocolConstants;


struct Door {
  explicit Door(platform::Platform& host);
  ~Door();
  Door(const Door&) = delete;
  Door& operator=(const Door&) = delete;

 private:
  // First: the door's platform is its mirror.
  std::unique_ptr<terminal_play::TerminalCaller> terminal_;
  // The installation's screens, one at a time (titleScreen() and after).
  display::ScreenImage screenFile_;

 public:
  // The host as the door sees it: terminal().mirror, which only forwards
  // until terminal play attaches its output.
  platform::Platform& platform;
  toolbox::FileLayer files;
  toolbox::RandomGenerator random;
  display::DirectVideo video;
  serial::SerialDriver serial;
  ProtocolConstants protocol;
  LocalKeyboard keyboard;  // the sysop's keys during play, at most 15 queued

  std::string programDir;  // ends in "/", or empty for the current directory
  DropFileInfo drop;
  installation::DoorConfig config;
  // Seconds of day; may pass 86400. No end until the start-up fixes it.
  int32_t sessionEnd = INT32_MAX;
  puzzle::ScoreTables scores;
  // The file that keeps this session's win until it is published
  // (installation/kept_wins.h); empty when there is none.
  std::string keptWin;
  puzzle::PuzzleBoard board;

  // The installation's screens load one after another into one buffer, each
  // over the one before: a screen file shorter than a whole screen keeps
  // the rest of the screen before it. In turn: the title, the play graphics
  // (the arrows and the help box that play copies out), the win screen and
  // the closing screen. Each stage names the one it loaded.
  display::ScreenImage& titleScreen() { return screenFile_; }
  display::ScreenImage& playGraphics() { return screenFile_; }
  display::ScreenImage& winScreen() { return screenFile_; }
  display::ScreenImage& closingScreen() { return screenFile_; }
  display::ScreenImage pictureImage;
  display::ScreenImage savedScreen;

  // The caller plays in a terminal of their own, not with the client: the
  // line carries keys (decoded by terminal().keys) and the screen's frames,
  // and none of the client's bytes (0xFB, "X", ">") go out. Set, with a
  // remote line, once the caller has chosen terminal play; the frames'
  // output is then terminal().mirror.attached().
  bool callerTerminal = false;
  // What the door keeps of the caller's terminal, for the stages that talk
  // to it: its answers, its keys, its window, the mirror to it.
  terminal_play::TerminalCaller& terminal() { return *terminal_; }

  bool remote() const { return drop.commSpec != "LOCAL"; }
  // The line carries the client's protocol: a remote game with the client.
  bool clientLine() const { return remote() && !callerTerminal; }

  // The session clock in whole seconds: the time of day at start-up plus
  // the monotonic time since, so seconds since the midnight of the start-up
  // day; it passes 86400 after midnight and no step of the wall clock moves
  // it. Every time limit of the session is measured on it; what is shown or
  // logged as a time of day reads platform.localTime().
  int32_t secondsNow();
};

}  // namespace talvenik::session
