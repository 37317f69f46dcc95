#include "session/session_dialogue.h"

#include "board_view/play_screen.h"
#include "board_view/title_screen.h"
#include "display/screen_image.h"
#include "display/screen_presentation.h"
#include "display/status_line.h"
#include "installation/installation.h"
#include "installation/installation_files.h"
#include "installation/installed_pictures.h"
#include "puzzle/dialogue.h"
#include "puzzle/score_file.h"
#include "session/caller_waits.h"
#include "session/command_input.h"
#include "session/file_transfer.h"
#include "session/return_to_board.h"
#include "session/screen_files.h"
#include "terminal_play/terminal_caller.h"
#include "session/terminal_play.h"
#include "session/terminal_saved_games.h"
#include "session/unfinished_game.h"
#include "toolbox/clock_text.h"
#include "toolbox/text.h"

namespace talvenik::session {

namespace {

// A transfer's progress on the status line.
transfer::TransferProgress onStatusLine(std::string caption) {
  return {std::move(caption), puzzle::kDialogueStatus};
}

const char kQuestion[] = "Do you wish to continue the old puzzle ? (Y/n)";
constexpr int kQuestionAttribute = 138;  // blinking light green on black

// The question is shown where the transfers show their progress.
void showQuestion(Door& door) {
  display::StatusLinePlace place = puzzle::kDialogueStatus;
  place.textAttribute = kQuestionAttribute;
  display::showStatusLine(door.video, kQuestion, place);
}

std::string exchangeFile(const Door& door) {
  return installation::fileOfPattern(installation::kExchangeFilePattern, door.drop.nodeTag);
}

// Looks at the last file call only, so it has to follow directly the call it is meant for.
void failIfFileFailed(Door& door, const std::string& tag) {
  if (door.files.fileFailed()) logErrorAndExit(door, tag, door.files.lastFileError());
}

void showTitle(Door& door) {
  loadScreenFile(door, installation::screenFile(installation::Screen::kTitle), door.titleScreen());
  board_view::showTitle(door.video, door.random, door.titleScreen(), door.platform.localTime());
}

// A terminal caller on a slow line is spared the title and the picture's
// doors (startTerminalPlay holds the frames), which would take longer there
// than they last: the frames go again once the caller is asked something or
// the picture is whole.
void endTitleHold(Door& door) {
  if (terminal_play::TerminalOutput* const output =
          door.callerTerminal ? door.terminal().mirror.attached() : nullptr) {
    output->hold(false);
  }
}

void showBoardOnTitle(Door& door) {
  board_view::showBoardOnTitle(door.video, door.config.boardName);
}

// The client's answer to the question, read a byte at a time so that what
// follows it stays for the transfer. Within one batch kContinueGame wins
// over kNewGame.
bool clientContinues(Door& door) {
  static_assert(puzzle::kContinueGame.size() == 2 && puzzle::kNewGame.size() == 2);
  serial::SerialDriver& serial = door.serial;
  const int32_t start = door.secondsNow();
  char previous = 0;  // only the byte before can begin an answer
  for (;;) {
    bool no = false;
    while (serial.bytesWaiting() != 0) {
      const std::string byte = serial.readReceived(1);
      const char c = byte.empty() ? '\0' : byte[0];
      if (previous == puzzle::kContinueGame[0] && c == puzzle::kContinueGame[1]) return true;
      no = no || (previous == puzzle::kNewGame[0] && c == puzzle::kNewGame[1]);
      previous = c;
    }
    if (no) return false;
    if (!serial.carrierPresent()) returnToBoard(door, "");
    if (toolbox::elapsedSince(start, door.secondsNow()) > puzzle::kReplySeconds) {
      returnToBoard(door, replyTimeOutMessage(door));
    }
    endIfOnlineTimeOver(door);
    serial.waitForInput(nextWholeSecond(door.platform));
  }
}

}  // namespace

void exchangeScores(Door& door, bool remote) {
  std::vector<std::string>& table = door.scores.table;
  if (!remote) {
    toolbox::sortTexts(table, 0, 10, false);
    return;
  }
  waitForReply(door, puzzle::kBoardAnswer);
  door.serial.sendText(puzzle::kSynch);
  const std::string name = exchangeFile(door);
  const std::string path = door.programDir + name;
  toolbox::FileLayer& files = door.files;
  toolbox::FileErrorCode fault = 0;
  const transfer::ReceiveResult received =
      receiveFile(door, path, onStatusLine("Receiving Score File"), &fault);
  if (received == transfer::ReceiveResult::kComplete) {
    std::string bytes;
    if (const auto readFault = installation::readFileBlock(files, path, 700, name, &bytes)) {
      logErrorAndExit(door, readFault->tag, readFault->code);
    }
    puzzle::mergeScoreTables(table, bytes, door.protocol.scoreKey);
  } else {
    // The client's tables are not stored: this board's stay in force.
    if (received == transfer::ReceiveResult::kCannotCreate) {
      appendErrorLog(door, name + " (8)", fault);
    }
    toolbox::sortTexts(table, 0, 10, false);
  }

  // Made anew and written through the handle it was made with: nothing at
  // the name is followed.
  const std::string merged = puzzle::encodeScoreFile(door.scores, door.protocol.scoreKey);
  const int handle = files.createScratchFile(path);
  failIfFileFailed(door, name + " (4)");
  files.writeBlock(handle, merged);
  if (files.fileFailed()) {
    const toolbox::FileErrorCode code = files.lastFileError();
    files.closeFile(handle);
    logErrorAndExit(door, name + " (6)", code);
  }
  files.closeFile(handle);
  failIfFileFailed(door, name + " (7)");
  // The client waits for the blocks once it has answered "send".
  if (sendFile(door, path, onStatusLine("Sending score file"), &fault) ==
      transfer::SendResult::kNoFile) {
    logErrorAndExit(door, name + " (9)", fault);
  }
}

std::string chooseSavedPuzzle(Door& door, bool remote) {
  if (remote && door.callerTerminal) {
    // The caller's own saved game, kept by the door; the caller answers with
    // N for a new game, Y or Enter to continue (other keys are passed over).
    const std::string saved = loadTerminalGame(door, door.drop.callerName);
    if (saved.empty()) return "";
    endTitleHold(door);  // the question is for the caller to see
    showQuestion(door);
    const puzzle::CommandCode key = commandInput(door, kNoClock, "NYE", false);
    return key == 'N' ? "" : saved;
  }
  if (!remote) {
    if (!door.files.fileExists(door.programDir + installation::kSavedGameFile)) return "";
    showQuestion(door);
    // In a local session every key ends the wait with its own code.
    const puzzle::CommandCode key = commandInput(door, kNoClock, "N", false);
    if (key == 'N') return "";
    return checkSavedPuzzle(door, installation::kSavedGameFile);
  }
  if (!clientContinues(door)) return "";
  door.video.waitTicks(30);
  const std::string name = exchangeFile(door);
  if (receiveFile(door, door.programDir + name, onStatusLine("Receiving old Puzzle")) !=
      transfer::ReceiveResult::kComplete) {
    logErrorAndExit(door, "Error receiving old Puzzle file", 0);
  }
  return checkSavedPuzzle(door, name);
}

namespace {

// A file larger than any picture is logged and passed over: it would be
// read whole and sent to the caller.
bool pictureTooLarge(Door& door, const std::string& name) {
  toolbox::FileLayer& files = door.files;
  const int handle =
      files.openFile(door.programDir + name, toolbox::kReadAccess, toolbox::kDenyNone);
  if (handle < 0) return false;  // the load or the transfer says what is wrong
  const int32_t size = files.fileSize(handle);
  files.closeFile(handle);
  if (size <= display::kLargestPictureFile) return false;
  appendErrorLog(door, name + " is larger than a picture (" + std::to_string(size) + " bytes)", 0);
  return true;
}

}  // namespace

std::string choosePicture(Door& door, bool remote, const std::string& savedPuzzle) {
  if (!savedPuzzle.empty()) return puzzle::readSavedPuzzle(savedPuzzle)->pictureName;
  std::vector<std::string> names = installation::installedPictures(door.files, door.programDir);
  std::string name;
  while (name.empty()) {
    if (names.empty()) logErrorAndExit(door, installation::kPicturePattern, toolbox::kFileNotFound);
    const size_t pick =
        std::min(static_cast<size_t>(static_cast<float>(names.size()) * door.random.next()),
                 names.size() - 1);
    if (pictureTooLarge(door, names[pick])) {
      names.erase(names.begin() + static_cast<std::ptrdiff_t>(pick));
    } else {
      name = names[pick];
    }
  }
  if (remote) {
    std::string word = name;
    word.resize(puzzle::kPictureNameLength, ' ');
    door.serial.sendText(word);
    waitForReply(door, puzzle::kPictureReady);
    if (sendFile(door, door.programDir + name, onStatusLine("Sending picture file")) !=
        transfer::SendResult::kComplete) {
      logErrorAndExit(door, "Error sending " + name, 0);
    }
  }
  return name;
}

ChosenGame runSessionDialogue(Door& door, bool remote) {
  // A terminal caller's dialogue is the local one, but for the saved game.
  const bool terminal = remote && door.callerTerminal;
  const bool client = remote && !terminal;
  if (client) {
    door.serial.flushReceive();
    door.serial.sendText(door.protocol.ackWord);
  }
  showTitle(door);
  if (client) {
    door.serial.sendText(puzzle::kDoorVersion);
    waitForReply(door, puzzle::kVersionAnswer);
  }
  board_view::showVersionOnTitle(door.video, puzzle::kDoorVersion);
  if (client) {
    std::string field = door.config.boardName;
    field.resize(puzzle::kBoardFieldLength, ' ');
    door.serial.sendText(field);
  }
  showBoardOnTitle(door);

  exchangeScores(door, client);
  const std::string saved = chooseSavedPuzzle(door, remote);
  const std::string picture = choosePicture(door, client, saved);

  loadScreenFile(door, picture, door.pictureImage);
  loadScreenFile(door, installation::screenFile(installation::Screen::kPlayGraphics),
                 door.playGraphics());
  display::closeDoors(door.video, door.pictureImage, whileCallerOnLine(door));
  endIfCarrierLost(door);
  endTitleHold(door);
  board_view::showStartPrompt(door.video);
  if (client) {
    door.serial.sendText(puzzle::kSynch);
    waitForReply(door, puzzle::kSynch);
    door.serial.flushReceive();
  }
  commandInput(door, kNoClock, "", false);
  return {picture, saved};
}

}  // namespace talvenik::session
