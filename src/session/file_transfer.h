// The session's file transfers: the door's receive and send procedures on
// the caller's line, ending the session when the transfer cannot go on.
#pragma once

#include <string>

#include "session/door.h"
#include "transfer/file_transfer.h"

namespace talvenik::session {

// transfer::receiveFile on the door's serial driver, files and screen,
// stopping at the end of the caller's on-line time (sessionEnd). When the
// carrier is lost or the sender's announcement does not come within 60
// seconds, ends the session through returnToBoard with empty text (never
// returns); when the on-line time is over, with "Your on-line time has
// expired.  Returning to " + the board's name, after 5 CAN. Otherwise
// returns receiveFile's result: complete, cannot create, too many errors or
// past the whole-transfer limit (5 CAN sent), cancelled by the sender.
transfer::ReceiveResult receiveFile(Door& door, const std::string& fileName,
                                    const transfer::TransferProgress& progress);

// transfer::sendFile in the same way; returns complete, no such file, timed
// out, too many retries or past the whole-transfer limit (5 CAN sent),
// cancelled by the receiver.
transfer::SendResult sendFile(Door& door, const std::string& fileName,
                              const transfer::TransferProgress& progress);

}  // namespace talvenik::session
