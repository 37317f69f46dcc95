// What the tests of the built door played in a caller's own terminal share:
// a tmux pane (UTF-8) on the door's pty through the caller's line relay, the
// pane's screen read back with its colours and held against the door's
// video memory, and the door of one call (TerminalPlayTest).
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "puzzle/activation_box.h"
#include "puzzle/protocol_constants.h"
#include "puzzle/saved_puzzle.h"
#include "puzzle/score_file.h"
#include "puzzle/test_boards.h"
#include "terminal_play/terminal_query.h"
#include "terminal_play/terminal_render.h"
#include "session/terminal_saved_games.h"
#include "tests/caller_pane.h"
#include "tests/door_process.h"
#include "toolbox/text.h"

namespace talvenik::tests {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

inline const std::string kBoard = "Talvenik Test Board";  // the default installation's
inline const puzzle::ProtocolConstants kProtocol;

inline std::string row(const Cells& cells, int r, int column = 1, int length = 80) {
  std::string text;
  for (int i = 0; i < length && cells.size() == platform::kVideoBytes; ++i) {
    text += cells[static_cast<size_t>(((r - 1) * 80 + column - 1 + i) * 2)];
  }
  return text;
}
// The characters of all 25 rows, one after the other.
inline std::string screenText(const Cells& cells) {
  std::string text;
  for (int r = 1; r <= 25; ++r) text += row(cells, r);
  return text;
}
inline bool prompting(const Cells& cells) {
  return row(cells, 25).find("Press any key to continue.") != std::string::npos;
}
inline bool askingToContinue(const Cells& cells) {
  return row(cells, 24).find("Do you wish to continue the old puzzle ? (Y/n)") != std::string::npos;
}

// Whether bytes are well-formed UTF-8 throughout.
inline bool wellFormedUtf8(const std::string& bytes) {
  for (size_t i = 0; i < bytes.size();) {
    const auto b = static_cast<uint8_t>(bytes[i]);
    const size_t length = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : 0;
    if (length == 0 || i + length > bytes.size()) return false;
    for (size_t k = 1; k < length; ++k) {
      if ((static_cast<uint8_t>(bytes[i + k]) & 0xC0) != 0x80) return false;
    }
    i += length;
  }
  return true;
}

// The cells of place p (1..40) of a screen of the board.
inline std::string tileCells(const Cells& cells, int place) {
  std::string out;
  const int top = (place - 1) / 8 * 5, left = (place - 1) % 8 * 10;
  for (int r = 0; r < 5; ++r)
    out += cells.substr(static_cast<size_t>(((top + r) * 80 + left) * 2), 20);
  return out;
}

// A caller's saved game one move from solved.
inline std::string savedGameOneMoveFromSolved(int secondsPlayed) {
  return puzzle::scrambledSavedPuzzle(puzzle::oneMoveFromSolved(), secondsPlayed, "FIG2.PUZ",
                                      kProtocol.puzzleKey);
}

class TerminalPlayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxPane::available()) GTEST_SKIP() << "tmux is not installed";
  }

  // A door for a caller in the pane, its screen in the file "screen".
  // speed: what the board's drop file says of the line.
  void call(CallerPane& pane, const std::string& callerName = "Ann Caller",
            const std::string& speed = "19200") {
    const std::string line = pane.line();
    ASSERT_FALSE(line.empty()) << "the relay opened no line";
    door_.writeDropFile("COM1:", "3600", callerName, "1", speed);
    door_.start({{"TALVENIK_COM1", line}, {"TALVENIK_SCREEN", (door_.dir() / "screen").string()}});
  }
  Cells screen() { return door_.readFile("screen"); }

  // Waits until the door's screen satisfies the condition; false after the
  // time.
  bool eventually(const std::function<bool(const Cells&)>& condition, milliseconds timeout = 20s) {
    const auto end = Clock::now() + timeout;
    while (Clock::now() < end) {
      if (const Cells cells = screen(); cells.size() == platform::kVideoBytes && condition(cells)) {
        return true;
      }
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }
  // A caller's terminal as the tests drive it: keys typed by their tmux
  // names, its screen read back as cells, its text.
  struct Viewer {
    std::function<void(const std::string&)> type;
    std::function<Cells()> cells;
    std::function<std::string()> text;
    terminal_play::Charset charset = terminal_play::Charset::kUtf8;
  };
  static Viewer viewerOf(CallerPane& pane) {
    return {[&pane](const std::string& keys) { pane.type(keys); }, [&pane] { return pane.cells(); },
            [&pane] { return pane.text(); }};
  }

  // Waits until the door's screen has held still for 300 ms and the viewer
  // shows it cell for cell; empty then, else the difference left.
  std::string viewerShowsDoor(const Viewer& viewer, milliseconds timeout = 15s) {
    const auto end = Clock::now() + timeout;
    Cells last;
    auto since = Clock::now();
    std::string difference = "no screen";
    while (Clock::now() < end) {
      const Cells door = screen();
      if (door != last) {
        last = door;
        since = Clock::now();
      }
      difference = differenceFrom(viewer.cells(), door, viewer.charset);
      if (difference.empty() && Clock::now() - since >= 300ms) return "";
      std::this_thread::sleep_for(30ms);
    }
    return difference;
  }
  std::string paneShowsDoor(CallerPane& pane, milliseconds timeout = 15s) {
    return viewerShowsDoor(viewerOf(pane), timeout);
  }
  // Types a key and waits for the door's screen to change and the viewer to
  // show it.
  std::string typeAndCompare(const Viewer& viewer, const std::string& key) {
    const Cells before = screen();
    viewer.type(key);
    eventually([&](const Cells& s) { return s != before; }, 3s);
    return viewerShowsDoor(viewer);
  }
  std::string typeAndCompare(CallerPane& pane, const std::string& key) {
    return typeAndCompare(viewerOf(pane), key);
  }
  bool returned(const Viewer& viewer, milliseconds timeout) {
    const auto end = Clock::now() + timeout;
    do {
      if (viewer.text().find("Returning to " + kBoard) != std::string::npos) return true;
      std::this_thread::sleep_for(30ms);
    } while (Clock::now() < end);
    return false;
  }

  std::filesystem::path callerGame(const std::string& name = "Ann Caller") {
    return door_.dir() / session::terminalSavedGameFile(name).value();
  }
  std::optional<puzzle::SavedGame> savedGame(const std::string& name = "Ann Caller") {
    std::string record = fileContents(callerGame(name).string());
    if (record.size() != 119) return std::nullopt;
    toolbox::scrambleText(record, kProtocol.puzzleKey);
    return puzzle::readSavedPuzzle(record);
  }
  bool showsBoard(const Cells& cells, const puzzle::SavedGame& game) {
    const std::string picture = door_.readFile(game.pictureName).substr(7, 4000);
    for (int p = 1; p <= 40; ++p) {
      if (p == game.board.holePosition) continue;
      if (tileCells(cells, p) != tileCells(picture, game.board.tileAt[p])) return false;
    }
    return true;
  }
  // Past the picture's prompts to the kept board, goOn pressing the key at
  // each; whether the board of game shows in the end.
  bool reachTheBoard(const puzzle::SavedGame& game, const std::function<void()>& goOn) {
    for (int i = 0; i < 5 && !showsBoard(screen(), game); ++i) {
      if (eventually(prompting, 5s)) goOn();
      eventually([&](const Cells& s) { return showsBoard(s, game); }, 5s);
    }
    return showsBoard(screen(), game);
  }

  // From the box to the door's end: Space at every prompt, each screen the
  // viewer shows held against the door's; the difference of the first that
  // differs.
  std::string keyAtEveryPromptToTheEnd(const Viewer& viewer) {
    for (int i = 0; i < 20; ++i) {
      if (returned(viewer, 100ms)) return "";
      if (!eventually(prompting, 15s)) break;
      if (std::string d = viewerShowsDoor(viewer); !d.empty()) return d;
      const Cells before = screen();
      viewer.type("Space");
      // The next screen settled on the viewer, or the door's last line: after
      // it the door's screen is cleared, which the viewer never shows.
      const auto saysReturning = [&] {
        return viewer.text().find("Returning to " + kBoard) != std::string::npos;
      };
      eventually([&](const Cells& s) { return s != before || saysReturning(); }, 3s);
      if (!saysReturning()) viewerShowsDoor(viewer);
    }
    return returned(viewer, 10s) ? "" : "never returned\n" + viewer.text();
  }
  std::string keyAtEveryPromptToTheEnd(CallerPane& pane) {
    return keyAtEveryPromptToTheEnd(viewerOf(pane));
  }

  // From the board the viewer shows: q, every prompt to the door's end, and
  // the game kept for the caller, held to that board; none where none was
  // kept.
  std::optional<puzzle::SavedGame> quitKeepingTheBoard(const Viewer& viewer) {
    const Cells board = screen();
    viewer.type("q");
    EXPECT_EQ("", keyAtEveryPromptToTheEnd(viewer));
    EXPECT_EQ(0, door_.waitForExit(5s));
    std::optional<puzzle::SavedGame> game = savedGame();
    EXPECT_TRUE(game) << "no game kept for the caller";
    if (game) {
      EXPECT_TRUE(showsBoard(board, *game)) << "the kept game is not the board that was left";
    }
    return game;
  }

  // Ann Caller's win after a kept game of 754 s, within window seconds of
  // the call: her time in both tables of UTIL5.TB, her kept game gone, the
  // sysop's untouched.
  void expectWinInTheTables(int window) {
    const puzzle::ScoreTables tables =
        puzzle::readScoreFile(door_.readFile("UTIL5.TB"), kProtocol.scoreKey);
    std::string mine;
    for (const std::string& record : tables.table) {
      if (record.find("Ann Caller") != std::string::npos) mine = record;
    }
    ASSERT_FALSE(mine.empty()) << "the win is not in the table";
    const int seconds = std::stoi(mine.substr(0, 2)) * 3600 + std::stoi(mine.substr(3, 2)) * 60 +
                        std::stoi(mine.substr(6, 2));
    EXPECT_GE(seconds, 754);
    EXPECT_LE(seconds, 754 + window + 1);
    EXPECT_EQ(puzzle::makeScoreRecord(seconds, "Ann Caller", kBoard), mine);
    EXPECT_EQ(puzzle::makeLocalScoreRecord(seconds, "Ann Caller"), tables.localTable[0]);
    EXPECT_FALSE(std::filesystem::exists(callerGame())) << "the won game is still kept";
    EXPECT_EQ("the sysop's game", door_.readFile("UTIL9.TB"));
    EXPECT_FALSE(std::filesystem::exists(door_.dir() / "ERROR.LOG")) << door_.readFile("ERROR.LOG");
  }

  DoorProcess door_;
};

}  // namespace talvenik::tests
