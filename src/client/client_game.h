// What the stages of the client's game with the door share: the services
// it was given, what each stage found (the board's name, the tables, the
// picture, the saved game, the board), how the game ended, and the waits on
// the door's line that every stage uses. Each wait returns false once the
// game is over, with outcome saying how; the stage then returns false too.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "client/caller_files.h"
#include "client/door_link.h"
#include "client/game_services.h"
#include "display/direct_video.h"
#include "display/screen_image.h"
#include "puzzle/puzzle_board.h"
#include "puzzle/saved_puzzle.h"
#include "puzzle/score_file.h"
#include "transfer/file_transfer.h"

namespace talvenik::client {

using platform::kSecond;

// Text from the line with every control byte shown as "?", so that no
// terminal control reaches the screen.
std::string printable(std::string_view text);

// A screen image from the bytes of its file (header checked by the caller).
display::ScreenImage imageOf(std::string_view file);

// A transfer's progress on the status line.
transfer::TransferProgress onStatusLine(std::string caption);

struct ClientGame {
  explicit ClientGame(GameServices& s);

  // --- the end of the game ---

  // Ends the game as end, with message for the caller; returns false.
  bool fail(GameEnd end, std::string message);
  // A wait that did not get what it wanted (line lost, left, or silence
  // while waiting for waitingFor); returns false.
  bool failed(ReadResult result, const std::string& waitingFor);
  // Called once the door's last line has begun: reads it into outcome;
  // returns false.
  bool lastLine();
  // A read that brought no byte: the door's last line, or failed().
  bool notRead(ReadResult r, const std::string& waitingFor);

  // --- the door's line ---

  // The next byte of a message by deadline.
  bool nextOf(const std::string& what, platform::Micros deadline, char* byte);
  // Reads until text has come (within the reply limit).
  bool expect(std::string_view text, const std::string& what);
  // Exactly n bytes of a message (within the reply limit).
  bool takeMessage(size_t n, const std::string& what, std::string* bytes);
  // The bytes that came meanwhile, without waiting: true for each byte in
  // *byte; false once they are used up (*ended: the game is over).
  bool arrived(char* byte, bool* ended);
  void send(std::string_view text) { link.send(text); }
  transfer::TransferServices transferServices();
  // A transfer that did not complete; the door's side decides what follows.
  bool transferAbandoned();

  // --- the caller's screen and keys ---

  void status(const std::string& text);
  // A terminal smaller than the game's 80 x 25 would show a clipped game:
  // the caller is told so until it is resized (the screen then comes back
  // as it was) or the caller leaves.
  bool roomForTheGame();
  // The caller's key (sent as a blank, which no wait takes for a command)
  // or the door's "X" ends it; keys wait until keysFrom.
  bool anyKeyWait(platform::Micros keysFrom = 0);

  // --- what the game keeps ---

  // A received score file is merged into the caller's only when it is whole.
  void storeScoreFile(const std::string& got);
  // The seconds played, by the session clock in whole seconds as the door's.
  int32_t secondsPlayed();

  GameServices& services;
  DoorLink& link;
  ClientPlatform& platform;
  serial::SerialDriver& serial;
  display::DirectVideo& video;
  display::ScreenImage playGraphics;  // "UTIL1.TB": the arrows and the help box
  GameOutcome outcome;
  BoardFiles files;
  std::string boardField;                                         // as the door sent it
  puzzle::ScoreTables tables = puzzle::freshScoreTables();        // the door's, as it shows them
  puzzle::ScoreTables callerScores = puzzle::freshScoreTables();  // what the client carries
  std::optional<puzzle::SavedGame> savedGame;                     // the game continued
  std::string pictureFile;
  std::string pictureName;
  display::ScreenImage picture;
  puzzle::PuzzleBoard board;
  int32_t secondsPlayedBefore = 0;  // of a continued game
  int32_t gameStart = 0;            // session second at which play began
};

}  // namespace talvenik::client
