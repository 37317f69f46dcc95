#include "client/game_play.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "board_view/play_command.h"
#include "board_view/play_screen.h"
#include "puzzle/commands.h"
#include "toolbox/clock_text.h"
#include "toolbox/text.h"

namespace talvenik::client {

namespace {

using platform::Micros;

constexpr int kClockAttribute = 0x0B;
// How long the client waits for the door's FB before it sends a letter
// again; well above any line's round trip, below a slide's length.
constexpr Micros kAcknowledgementMicros = 4 * kSecond;
constexpr int kLetterTries = 3;

std::string twoDigits(int value) {
  char text[8];
  std::snprintf(text, sizeof text, "%02d", value);
  return text;
}

// How the game goes on after a command.
enum class Turn { kGoOn, kSolved, kQuit };

void drawTile(ClientGame& g, int row, int column, int pictureOffset) {
  board_view::drawTile(g.video, g.picture, row, column, pictureOffset);
}

bool receivePlacements(ClientGame& g) {
  g.board = puzzle::PuzzleBoard{};
  g.board.tileAt[1] = puzzle::kHoleTile;
  std::array<bool, puzzle::kTileCount + 1> used{};
  for (int p = 2; p <= puzzle::kTileCount; ++p) {
    std::string digits;
    if (!g.takeMessage(2, "the tile placements", &digits)) return false;
    std::string tile;
    const Micros deadline = g.platform.now() + DoorLink::kReplyMicros;
    for (;;) {
      char byte = 0;
      if (!g.nextOf("the tile placements", deadline, &byte)) return false;
      if (byte == puzzle::kAcknowledgement) break;
      tile += byte;
      if (tile.size() > 2) break;
    }
    const bool digitsOnly = !tile.empty() && std::all_of(tile.begin(), tile.end(), [](char c) {
      return c >= '0' && c <= '9';
    });
    const int r = digitsOnly && tile.size() <= 2 ? std::stoi(tile) : 0;
    if (digits != twoDigits(p) || r < 1 || r >= puzzle::kHoleTile || used[r]) {
      return g.fail(GameEnd::kFailed, "The door sent a tile placement no door sends.");
    }
    used[r] = true;
    g.board.tileAt[p] = static_cast<int16_t>(r);
    g.board.pictureOffset[p] = static_cast<int16_t>(puzzle::pictureOffsetOf(r));
    drawTile(g, puzzle::screenRowOf(p), puzzle::screenColumnOf(p), g.board.pictureOffset[p]);
    g.send(digits);
  }
  puzzle::setHole(g.board, 1);
  g.board.direction = puzzle::Direction::kWest;
  g.board.clockShown = true;
  g.secondsPlayedBefore = 0;
  return true;
}

bool setUpBoard(ClientGame& g) {
  board_view::beginBoard(g.video);
  if (g.savedGame) {
    g.board = g.savedGame->board;
    for (int p = 1; p <= puzzle::kTileCount; ++p) {
      drawTile(g, puzzle::screenRowOf(p), puzzle::screenColumnOf(p), g.board.pictureOffset[p]);
    }
    g.secondsPlayedBefore = g.savedGame->secondsPlayed;
  } else if (!receivePlacements(g)) {
    return false;
  }
  g.gameStart = g.platform.sessionSeconds();
  return true;
}

void drawArrow(ClientGame& g) { board_view::drawArrow(g.video, g.playGraphics, g.board); }

void drawClock(ClientGame& g) {
  g.video.printAt(toolbox::secondsToClock(g.secondsPlayed()), g.board.holeScreenRow + 3,
                  g.board.holeScreenColumn + 1, kClockAttribute);
}

// What the caller's program knows for its help: the board and the time
// played, where the door shows the caller's name and time left.
std::string helpInfoLine(ClientGame& g) {
  std::string board = "BOARD: " + printable(toolbox::trimBlanks(g.boardField));
  board.resize(33, ' ');
  return board + "PLAYED: " + toolbox::secondsToClock(g.secondsPlayed());
}

// The command of a letter carried out on the client's board, as the door
// carries it out on its own; false once the game is over.
bool carryOut(ClientGame& g, char letter, Turn* turn) {
  *turn = Turn::kGoOn;
  const puzzle::Command* command = puzzle::commandForLetter(letter);
  if (!command) return true;
  display::ScreenImage saved;
  board_view::PlaySide side{
      .video = g.video,
      .picture = g.picture,
      .playGraphics = g.playGraphics,
      .saved = saved,
      .random = g.services.random,
      .viewer = puzzle::Viewer::kCaller,
      .helpInfoLine = [&g] { return helpInfoLine(g); },
      .waitForKey = [&g](board_view::OverBoard) { return g.anyKeyWait(); },
  };
  switch (board_view::carryOutCommand(side, g.board, *command)) {
    case board_view::Turn::kSolved:
      *turn = Turn::kSolved;
      return true;
    case board_view::Turn::kQuit:
      *turn = Turn::kQuit;
      return true;
    case board_view::Turn::kEnded:
      return false;
    case board_view::Turn::kGoOn:
      break;
  }
  return true;
}

// Sends the caller's letter until its FB comes. A letter of the door that
// crosses it is carried out instead, and the caller's is not taken.
bool sendLetter(ClientGame& g, char letter, Turn* turn, bool* taken) {
  for (int attempt = 0; attempt < kLetterTries; ++attempt) {
    g.send(std::string(1, letter));
    const Micros deadline = g.platform.now() + kAcknowledgementMicros;
    for (;;) {
      char byte = 0;
      const ReadResult r = g.link.nextGameByte(deadline, &byte);
      if (r == ReadResult::kTimedOut) break;
      if (r != ReadResult::kOk) return g.notRead(r, "the door's acknowledgement");
      if (byte == puzzle::kAcknowledgement) {
        *taken = true;
        return true;
      }
      if (puzzle::kPlayLetters.find(byte) != std::string_view::npos) {
        g.send(std::string(1, puzzle::kAcknowledgement));
        *taken = false;
        return carryOut(g, byte, turn);
      }
    }
  }
  *taken = false;  // the door is not taking commands: the caller may try again
  return true;
}

// One command, from the caller or the door, carried out. turn says how the
// game goes on.
bool nextCommand(ClientGame& g, Turn* turn) {
  Micros nextClock = 0;
  for (;;) {
    if (!g.roomForTheGame()) return false;
    if (g.board.clockShown && g.platform.now() >= nextClock) {
      drawClock(g);
      nextClock = g.platform.now() + (kSecond - g.platform.sessionMicros() % kSecond);
    }
    char byte = 0;
    bool ended = false;
    while (g.arrived(&byte, &ended)) {
      if (puzzle::kPlayLetters.find(byte) != std::string_view::npos) {
        // The sysop's command: applied, then acknowledged.
        g.send(std::string(1, puzzle::kAcknowledgement));
        return carryOut(g, byte, turn);
      }
      // ">" announces the last line; anything else is not for this wait.
    }
    if (ended) return false;
    if (std::optional<platform::Key> key = g.platform.console().readKey()) {
      if (key->character == kLeaveKey) return g.fail(GameEnd::kLeft, "");
      if (std::optional<char> letter = puzzle::letterForCallerKey(*key)) {
        bool taken = false;
        if (!sendLetter(g, *letter, turn, &taken)) return false;
        if (taken) return carryOut(g, *letter, turn);
        // Not taken: the door's own command came first (carried out), or
        // the door takes none now and the caller may press again.
        return true;
      }
    }
    g.platform.wait(g.board.clockShown ? nextClock : g.platform.now() + kSecond);
  }
}

bool play(ClientGame& g, PlayEnd* end) {
  for (;;) {
    drawArrow(g);
    Turn turn = Turn::kGoOn;
    if (!nextCommand(g, &turn)) return false;
    if (turn == Turn::kSolved || turn == Turn::kQuit) {
      *end = turn == Turn::kSolved ? PlayEnd::kSolved : PlayEnd::kQuit;
      return true;
    }
  }
}

}  // namespace

bool setUpGameBoard(ClientGame& game) { return setUpBoard(game); }

bool playGame(ClientGame& game, PlayEnd* end) { return play(game, end); }

}  // namespace talvenik::client
