/*
 * Runs a transfer on the door's own line, files, screen and time limit, and turns the outcomes the
 * session cannot survive into its end. Both directions pass their result through endIfAbandoned,
 * so callers see only results they can act on. A send tests for a silent receiver before that
 * step, which would end the session without a message.
 */
#include "session/file_transfer.h"

#include "session/return_to_board.h"

namespace talvenik::session {

namespace {

transfer::TransferServices servicesOf(Door& door, toolbox::FileErrorCode* fileError) {
  transfer::TransferServices services{door.serial, door.files, door.video, door.platform,
                                      door.sessionEnd};
  services.fileError = fileError;
  return services;
}

// Without a slash rfind gives npos, and npos + 1 wraps to 0, so "OUT.TB" comes back whole;
// "a/OUT.TB" gives "OUT.TB".
std::string baseName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// A template because receive and send have separate result types that share these two enumerator
// names.
template <typename Result>
Result endIfAbandoned(Door& door, Result result) {
  if (result == Result::kAbandoned) returnToBoard(door, "");
  if (result == Result::kOnlineTimeOver) {
    returnToBoard(door, "Your on-line time has expired.  Returning to " + door.config.boardName);
  }
  return result;
}

}  // namespace

transfer::ReceiveResult receiveFile(Door& door, const std::string& fileName,
                                    const transfer::TransferProgress& progress,
                                    toolbox::FileErrorCode* fileError) {
  return endIfAbandoned(door,
                        transfer::receiveFile(servicesOf(door, fileError), fileName, progress));
}

transfer::SendResult sendFile(Door& door, const std::string& fileName,
                              const transfer::TransferProgress& progress,
                              toolbox::FileErrorCode* fileError) {
  const transfer::SendResult result =
      transfer::sendFile(servicesOf(door, fileError), fileName, progress);
  // The door passes no cancel: abandoned with the line still there, the
  // receiver never answered "send".
  if (result == transfer::SendResult::kAbandoned && door.serial.carrierPresent()) {
    logErrorAndExit(door, "Error sending " + baseName(fileName) + ": no answer", 0);
  }
  // An abandoned send gets here only with the carrier gone.
  return endIfAbandoned(door, result);
}

}  // namespace talvenik::session
