/*
 * Lends the door's own drivers and time limit to the transfer layer, then filters the outcome: two
 * results end the session, the rest go back to the caller.
 */
#include "session/file_transfer.h"

#include "session/return_to_board.h"

namespace talvenik::session {

namespace {

transfer::TransferServices servicesOf(Door& door) {
  return {door.serial, door.files, door.video, door.platform, door.sessionEnd};
}

// A template because receiving and sending have separate result enums; each must define kAbandoned
// and kOnlineTimeOver.
template <typename Result>
Result endIfAbandoned(Door& door, Result result) {
  // returnToBoard leaves by throwing SessionEnded, so neither of these two results reaches the
  // return below.
  if (result == Result::kAbandoned) returnToBoard(door, "");
  if (result == Result::kOnlineTimeOver) {
    returnToBoard(door, "Your on-line time has expired.  Returning to " + door.config.boardName);
  }
  return result;
}

}  // namespace

transfer::ReceiveResult receiveFile(Door& door, const std::string& fileName,
                                    const transfer::TransferProgress& progress) {
  return endIfAbandoned(door, transfer::receiveFile(servicesOf(door), fileName, progress));
}

transfer::SendResult sendFile(Door& door, const std::string& fileName,
                              const transfer::TransferProgress& progress) {
  return endIfAbandoned(door, transfer::sendFile(servicesOf(door), fileName, progress));
}

}  // namespace talvenik::session
