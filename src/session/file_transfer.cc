#include "session/file_transfer.h"

#include "session/return_to_board.h"
#include "transfer/file_transfer.h"

namespace talvenik::session {

namespace {

transfer::TransferServices servicesOf(Door& door) {
  return {door.serial, door.files, door.video, door.platform, door.sessionEnd};
}

int endIfAbandoned(Door& door, int result) {
  if (result == transfer::kTransferAbandoned) returnToBoard(door, "");
  if (result == transfer::kTransferOnlineTimeOver) {
    returnToBoard(door, "Your on-line time has expired.  Returning to " + door.config.boardName);
  }
  return result;
}

}  // namespace

int receiveFile(Door& door, const std::string& fileName, const std::string& caption,
                int textAttribute, int barAttribute, int row, int width) {
  return endIfAbandoned(door, transfer::receiveFile(servicesOf(door), fileName, caption,
                                                    textAttribute, barAttribute, row, width));
}

int sendFile(Door& door, const std::string& fileName, const std::string& caption, int textAttribute,
             int barAttribute, int row, int width) {
  return endIfAbandoned(door, transfer::sendFile(servicesOf(door), fileName, caption, textAttribute,
                                                 barAttribute, row, width));
}

}  // namespace talvenik::session
