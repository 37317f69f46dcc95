// The dialogue with the caller's remote client before play, remote or local:
// version, board name, score exchange, the question about an unfinished
// puzzle, the picture, the first key. The words and their order are the
// client's too (puzzle/dialogue.h); here is the door's side of them.
#pragma once

#include <string>

#include "puzzle/saved_puzzle.h"
#include "session/door.h"

namespace talvenik::session {

// In this order:
//   remote: discards what was received, sends the acknowledgement word;
//   the title flies in with the year (row 11, column 46);
//   remote: kDoorVersion, then the client's kVersionAnswer;
//   the version on the title (row 9, column 48);
//   remote: the board field (kBoardFieldLength); the board's name centred
//   in columns 26 to 55 of row 16, cut to those 30 columns;
//   exchangeScores, chooseSavedPuzzle, choosePicture;
//   the picture closes in, "UTIL1.TB" is the play graphics, the prompt line;
//   remote: kSynch and the client's kSynch, then the received bytes go;
//   one key. Returns the game the dialogue settled on.
// A terminal caller (remote with door.callerTerminal) gets the local form,
// none of the client's words or transfers, but for the saved game: see
// chooseSavedPuzzle.
struct ChosenGame {
  std::string pictureName;  // the picture's file name
  std::string savedPuzzle;  // the unscrambled saved game to continue, or empty
};
ChosenGame runSessionDialogue(Door& door, bool remote);

// Local: the score table is only sorted. Remote: the client's
// kBoardAnswer, kSynch, the client's score file into the exchange file, merged when it
// came whole (a failed transfer leaves the table as it is), the merged
// score file written to the exchange file and sent back (its result not
// examined). Failures of the exchange file log "RMTSCORE." + node tag with
// " (1)" open, " (2)" read, " (3)" close, " (4)" made anew (create and
// open in one step, FileLayer::createScratchFile), " (6)" write, " (7)"
// close, " (9)" not readable for sending, and end the run; " (8)", the
// client's file not stored (its create or a block's write, the client
// cancelled at once), is logged and the run goes on with this board's table.
void exchangeScores(Door& door, bool remote);

// The unscrambled text of the unfinished game to continue, or empty. Local: when "UTIL9.TB"
// exists, the question "Do you wish to continue the old puzzle ? (Y/n)" on
// the status row and one key (the limits of every key wait apply); any key
// but N or n continues. A terminal caller: the caller's own saved game
// (loadTerminalGame), asked with the same question when there is one; N or n
// starts a new game, Y, y or Enter continues, other keys are passed over (a
// stray arrow answers nothing); a key of the sysop's answers as in a local
// game. Remote with the client: the client's kContinueGame or kNewGame
// within kReplySeconds, read only up to the answer (so that the transfer may
// follow at once); kContinueGame wins when a batch holds both. After it, the
// client's saved puzzle into the exchange file: a failed transfer logs
// "Error receiving old Puzzle file" and ends the run.
std::string chooseSavedPuzzle(Door& door, bool remote);

// The picture's file name, blanks trimmed. A saved game (its unscrambled
// text) names its own and nothing is sent. Otherwise one of
// installedPictures, each equally likely, but for a file larger than a
// picture can be (display::kLargestPictureFile), which is logged and passed
// over, never read or sent; none logs "FIG*.PUZ" with code 53 and ends the
// run. Remote: the name padded to kPictureNameLength, the client's
// kPictureReady, the picture file; a failed transfer logs "Error sending " +
// the name.
std::string choosePicture(Door& door, bool remote, const std::string& savedPuzzle);

}  // namespace talvenik::session
