#include "client/game_dialogue.h"

#include "board_view/play_screen.h"
#include "board_view/title_screen.h"
#include "client/client_art.h"
#include "display/screen_presentation.h"
#include "puzzle/dialogue.h"
#include "puzzle/picture_name.h"
#include "puzzle/score_file.h"
#include "toolbox/text.h"

namespace talvenik::client {

namespace {

using platform::Micros;

// How long after its "SYNCH" the client holds the caller's first key back.
constexpr Micros kFirstKeyDelayMicros = 500'000;
// The caller answers the saved-puzzle question within this, well inside the
// door's wait for the answer.
constexpr Micros kQuestionMicros = (puzzle::kReplySeconds - 10) * kSecond;
constexpr size_t kPictureTransferLimit = display::kLargestPictureFile;

bool exchangeScores(ClientGame& g) {
  // The caller's own tables, carried from board to board; damaged slots
  // are not sent on.
  g.callerScores = g.files.callerScores();
  const std::string mine = puzzle::encodeScoreFile(g.callerScores, g.services.protocol.scoreKey);
  g.tables = g.callerScores;
  const transfer::SendResult sent =
      transfer::sendBytes(g.transferServices(), mine, onStatusLine("Sending score file"));
  if (sent == transfer::SendResult::kAbandoned) return g.transferAbandoned();
  std::string got;
  const transfer::ReceiveResult result =
      transfer::receiveBytes(g.transferServices(), &got, onStatusLine("Receiving score file"));
  if (result == transfer::ReceiveResult::kAbandoned) return g.transferAbandoned();
  // The door goes on whatever became of this transfer: so does the client,
  // with its own file as it was.
  if (result == transfer::ReceiveResult::kComplete) g.storeScoreFile(got);
  return true;
}

void showPicture(ClientGame& g) { display::closeDoors(g.video, g.picture); }

bool answerSynch(ClientGame& g, bool alreadyHeard) {
  if (!alreadyHeard && !g.expect(puzzle::kSynch, "the picture's SYNCH")) return false;
  g.send(puzzle::kSynch);
  board_view::showStartPrompt(g.video);
  // The door empties its buffer once the answer is in, then waits for the
  // key: a key sent at once would be lost there.
  return g.anyKeyWait(g.platform.now() + kFirstKeyDelayMicros);
}

bool receivePicture(ClientGame& g, const std::string& nameField) {
  const std::string name = toolbox::trimBlanks(nameField);
  if (!puzzle::isPlainFileName(name)) {
    return g.fail(GameEnd::kFailed, "The door named no picture file a door sends.");
  }
  g.pictureName = name;
  g.send(puzzle::kPictureReady);
  std::string got;
  const transfer::ReceiveResult result =
      transfer::receiveBytes(g.transferServices(), &got, onStatusLine("Receiving picture file"));
  if (result == transfer::ReceiveResult::kAbandoned) return g.transferAbandoned();
  const bool complete = result == transfer::ReceiveResult::kComplete;
  // A picture file is a few thousand bytes; a longer one is none a door sends.
  const std::optional<size_t> length =
      complete && got.size() <= kPictureTransferLimit ? pictureFileLength(got) : std::nullopt;
  if (!length) {
    return g.fail(GameEnd::kFailed, complete
                                        ? "The door's picture " + name + " is not a screen image."
                                        : "The picture " + name + " did not come through.");
  }
  g.pictureFile = got.substr(0, *length);
  g.picture = imageOf(g.pictureFile);
  showPicture(g);
  return answerSynch(g, false);
}

bool choosePuzzle(ClientGame& g) {
  // The caller's unfinished puzzle for this board, when it and its picture
  // are whole.
  std::optional<ContinuableGame> saved = g.files.continuableGame();
  bool continuing = false;
  if (saved) {
    g.status("Do you wish to continue the old puzzle ? (Y/n)");
    std::optional<platform::Key> key;
    const Micros deadline = g.platform.now() + kQuestionMicros;
    while (!key && g.platform.now() < deadline) {
      if (!g.serial.carrierPresent()) return g.fail(GameEnd::kLineLost, "");
      key = g.platform.console().readKey();
      if (!key) g.platform.wait(deadline);
    }
    if (key && key->character == kLeaveKey) return g.fail(GameEnd::kLeft, "");
    // Any key but N, Enter and none included, continues, as at the board.
    continuing = !key || (key->character != 'n' && key->character != 'N');
  }
  if (!continuing) {
    g.send(puzzle::kNewGame);
  } else {
    g.send(puzzle::kContinueGame);
    // The answer and "send" must not reach the door in one batch.
    g.platform.sleepFor(kSecond);
    const transfer::SendResult result = transfer::sendBytes(
        g.transferServices(), saved->kept.record, onStatusLine("Sending old puzzle"));
    if (result == transfer::SendResult::kAbandoned) return g.transferAbandoned();
  }
  // Next: "SYNCH" for a continued puzzle, or the name of a new picture.
  std::string message;
  const Micros deadline = g.platform.now() + DoorLink::kReplyMicros;
  while (message.size() < puzzle::kPictureNameLength &&
         !(continuing && message == puzzle::kSynch)) {
    char byte = 0;
    if (!g.nextOf("the picture", deadline, &byte)) return false;
    message += byte;
  }
  if (continuing && message == puzzle::kSynch) {
    g.savedGame = saved->game;
    g.pictureFile = saved->kept.picture;
    g.picture = imageOf(g.pictureFile);
    g.pictureName = saved->game.pictureName;
    showPicture(g);
    return answerSynch(g, /*alreadyHeard=*/true);
  }
  return receivePicture(g, message);
}

bool dialogue(ClientGame& g) {
  g.video.clearScreen();
  g.status("Talvenik Box: the door is starting the game");
  // The title the sysop sees meanwhile; the door's words wait on the line.
  board_view::showTitle(g.video, g.services.random, imageOf(embeddedScreen(installation::Screen::kTitle)),
                        g.platform.localTime());
  if (!g.expect(puzzle::kDoorVersion, "the door's version")) return false;
  board_view::showVersionOnTitle(g.video, puzzle::kDoorVersion);
  g.send(puzzle::kVersionAnswer);
  std::string field;
  if (!g.takeMessage(puzzle::kBoardFieldLength, "the board's name", &field)) return false;
  g.boardField = field;
  board_view::showBoardOnTitle(g.video, printable(field));
  g.files.setBoard(field);
  g.send(puzzle::kBoardAnswer);
  if (!g.expect(puzzle::kSynch, "the score exchange")) return false;
  if (!exchangeScores(g)) return false;
  return choosePuzzle(g);
}

}  // namespace

bool runGameDialogue(ClientGame& game) { return dialogue(game); }

}  // namespace talvenik::client
