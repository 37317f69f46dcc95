#include "client/client_game.h"

#include "client/client_art.h"
#include "display/status_line.h"
#include "puzzle/commands.h"
#include "puzzle/dialogue.h"
#include "toolbox/clock_text.h"

namespace talvenik::client {

using platform::Micros;

std::string printable(std::string_view text) {
  std::string shown(text);
  for (char& c : shown) {
    if (static_cast<uint8_t>(c) < 0x20) c = '?';
  }
  return shown;
}

display::ScreenImage imageOf(std::string_view file) {
  display::ScreenImage image;
  display::decodeScreenImage(file).copyTo(image);
  return image;
}

ClientGame::ClientGame(GameServices& s)
    : services(s),
      link(s.link),
      platform(s.link.platform()),
      serial(s.link.serial()),
      video(s.video),
      playGraphics(imageOf(embeddedScreen(installation::Screen::kPlayGraphics))),
      files(s.files, s.dataDirectory, s.makeDataDirectory, s.protocol) {}

bool ClientGame::fail(GameEnd end, std::string message) {
  outcome.end = end;
  outcome.message = std::move(message);
  return false;
}

// A wait that did not get what it wanted.
bool ClientGame::failed(ReadResult result, const std::string& waitingFor) {
  if (result == ReadResult::kLineLost) return fail(GameEnd::kLineLost, "");
  if (result == ReadResult::kLeft) return fail(GameEnd::kLeft, "");
  return fail(GameEnd::kFailed,
              "The door went silent while the client waited for " + waitingFor + ".");
}

// Called once the door's last line has begun: the game is over.
bool ClientGame::lastLine() {
  LastLine line = link.readLastLine();
  outcome.end = GameEnd::kSessionOver;
  outcome.message = std::move(line.message);
  outcome.following = std::move(line.following);
  return false;
}

// A read that brought no byte for what the client waited for.
bool ClientGame::notRead(ReadResult r, const std::string& waitingFor) {
  if (r == ReadResult::kLastLine) return lastLine();
  return failed(r, waitingFor);
}

// A byte of a message; false when the game is over instead.
bool ClientGame::nextOf(const std::string& what, Micros deadline, char* byte) {
  const ReadResult r = link.nextGameByte(deadline, byte);
  return r == ReadResult::kOk || notRead(r, what);
}

// Reads until text has come; the door's last line instead ends the game.
bool ClientGame::expect(std::string_view text, const std::string& what) {
  const Micros deadline = platform.now() + DoorLink::kReplyMicros;
  std::string got;
  for (;;) {
    char byte = 0;
    if (!nextOf(what, deadline, &byte)) return false;
    got += byte;
    if (got.ends_with(text)) return true;
    if (got.size() > 4096) got.erase(0, 2048);
  }
}

// Exactly n bytes of a message.
bool ClientGame::takeMessage(size_t n, const std::string& what, std::string* bytes) {
  const Micros deadline = platform.now() + DoorLink::kReplyMicros;
  bytes->clear();
  while (bytes->size() < n) {
    char byte = 0;
    if (!nextOf(what, deadline, &byte)) return false;
    *bytes += byte;
  }
  return true;
}

// The bytes that came meanwhile, without waiting: true for each byte in
// *byte; false once they are used up (*ended: the game is over).
bool ClientGame::arrived(char* byte, bool* ended) {
  const ReadResult r = link.nextGameByte(0, byte);
  *ended = r != ReadResult::kOk && r != ReadResult::kTimedOut;
  if (*ended) notRead(r, "");
  return r == ReadResult::kOk;
}

transfer::TransferServices ClientGame::transferServices() {
  return transfer::TransferServices{
      serial, services.files, video, platform, std::nullopt, [this] { return platform.leaving(); }};
}

// A transfer's progress on the status line.
transfer::TransferProgress onStatusLine(std::string caption) {
  return {std::move(caption), puzzle::kDialogueStatus};
}

// A transfer that did not complete; the door's side decides what follows.
bool ClientGame::transferAbandoned() {
  if (platform.leaving()) return fail(GameEnd::kLeft, "");
  if (!serial.carrierPresent()) return fail(GameEnd::kLineLost, "");
  return fail(GameEnd::kFailed, "The door did not start its file transfer.");
}

void ClientGame::status(const std::string& text) {
  display::showStatusLine(video, text, puzzle::kDialogueStatus);
}

// A terminal smaller than the game's 80 x 25 would show a clipped game:
// the caller is told so, in lines short enough for any terminal, until it
// is resized (the screen then comes back as it was) or the caller leaves.
// Meanwhile the door's words wait on the line.
bool ClientGame::roomForTheGame() {
  std::optional<platform::TerminalSize> size = platform.console().terminalSize();
  if (!size || size->holdsScreen()) return true;
  display::ScreenImage saved;
  video.getBlock(1, 1, 25, 80, saved.bytes.data());
  while (size && !size->holdsScreen()) {
    {
      display::DirectVideo::PresentBatch batch(video);
      video.clearScreen();
      video.printAt("Talvenik Box needs", 1, 1, 0x0F);
      video.printAt("80 x 25 to play;", 2, 1, 0x0F);
      video.printAt("this terminal is " + std::to_string(size->columns) + " x " +
                        std::to_string(size->rows) + ".",
                    3, 1, 0x07);
      video.printAt("Make it larger,", 4, 1, 0x07);
      video.printAt("or Ctrl-] leaves.", 5, 1, 0x07);
    }
    const platform::TerminalSize shown = *size;
    while (size && size->columns == shown.columns && size->rows == shown.rows) {
      // No key plays while the game cannot be seen; Ctrl-] leaves.
      while (std::optional<platform::Key> key = platform.console().readKey()) {
        if (key->character == kLeaveKey) return fail(GameEnd::kLeft, "");
      }
      if (!serial.carrierPresent()) return fail(GameEnd::kLineLost, "");
      platform.wait(platform.now() + kSecond / 4);
      size = platform.console().terminalSize();
    }
  }
  video.putBlock(1, 1, 25, 80, 80, saved.bytes.data());
  return true;
}

// The caller's key (sent as a blank, which no wait takes for a command)
// or the door's "X" ends it.
bool ClientGame::anyKeyWait(Micros keysFrom) {
  for (;;) {
    // What came before a hang-up is read first: the door's last line.
    char byte = 0;
    bool ended = false;
    while (arrived(&byte, &ended)) {
      if (byte == puzzle::kLocalKeyEndedWait) return true;
    }
    if (ended) return false;
    if (platform.now() < keysFrom) {
      platform.waitForLine(keysFrom);  // keys stay queued meanwhile
      continue;
    }
    if (std::optional<platform::Key> key = platform.console().readKey()) {
      if (key->character == kLeaveKey) return fail(GameEnd::kLeft, "");
      send(" ");
      return true;
    }
    platform.wait(platform.now() + kSecond);
  }
}

// A received score file is merged into the caller's only when it is whole.
void ClientGame::storeScoreFile(const std::string& got) {
  if (!isDoorScoreFile(got, services.protocol.scoreKey)) {
    status("The door's score file was damaged; yours is kept as it was");
    return;
  }
  const std::string file = got.substr(0, puzzle::kScoreFileLength);
  tables = puzzle::readScoreFile(file, services.protocol.scoreKey);
  mergeDoorScores(callerScores, file, services.protocol.scoreKey);
  if (!files.keepCallerScores(callerScores)) {
    status("The client could not keep the new scores");
  }
}

// Play is timed by the session clock in whole seconds, as the door's is:
// a step of the wall clock moves neither side's count.
int32_t ClientGame::secondsPlayed() {
  return secondsPlayedBefore + toolbox::elapsedSince(gameStart, platform.sessionSeconds());
}

}  // namespace talvenik::client
