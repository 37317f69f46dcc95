// The dialogue of the door and the caller's remote client before play: its
// words, their order, how long the door waits for each reply, and where its
// transfers and messages show on the status line. The door
// (session/session_dialogue.h, session/caller_waits.h) and the client
// (client/door_game.h) speak it from here; docs/protocol.md gives its bytes.
//
// In order, door → client (>) and client → door (<):
//   > the acknowledgement word (ProtocolConstants::ackWord)
//   > kDoorVersion                          < kVersionAnswer
//   > the board's name, kBoardFieldLength bytes padded with blanks
//                                           < kBoardAnswer
//   > kSynch; then the client's score file goes to the door, and the
//     door's merged one back (a transfer each)
//                                           < kContinueGame, then the saved
//                                             puzzle's transfer; or kNewGame
//   a new game only:
//   > the picture's name, kPictureNameLength bytes
//     (saved_puzzle.h) padded with blanks
//                                           < kPictureReady, then the
//                                             picture's transfer
//   > kSynch                                < kSynch
//   the first key: < any byte for the caller's, or > kLocalKeyEndedWait
//   (commands.h) for the sysop's
// Every reply the door waits for comes within kReplySeconds, or the door
// ends with kTimeOutText + the board's name.
#pragma once

#include <cstddef>
#include <string_view>

#include "display/status_line.h"

namespace talvenik::puzzle {

// The door's version as shown and sent: "0.1" and byte 0xE1.
inline constexpr std::string_view kDoorVersion = "0.1\xE1";
inline constexpr std::string_view kVersionAnswer = "ver";
inline constexpr size_t kBoardFieldLength = 25;
inline constexpr std::string_view kBoardAnswer = "bbs";
inline constexpr std::string_view kSynch = "SYNCH";
inline constexpr std::string_view kContinueGame = "OK";
inline constexpr std::string_view kNewGame = "NO";
inline constexpr std::string_view kPictureReady = "Puz\xFB";

// The door's limit for each reply of the client, and what it then sends.
inline constexpr int kReplySeconds = 60;
inline constexpr std::string_view kTimeOutText = "TimeOut! Returning to ";

// Where the dialogue's transfers show their progress, on both sides.
inline constexpr display::StatusLinePlace kDialogueStatus{10, 96, 24, 79};

}  // namespace talvenik::puzzle
