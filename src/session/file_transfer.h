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
// returns receiveFile's result: complete, cannot create (the file layer's
// code in *fileError when given), too many errors or past the
// whole-transfer limit (5 CAN sent), cancelled by the sender.
transfer::ReceiveResult receiveFile(Door& door, const std::string& fileName,
                                    const transfer::TransferProgress& progress,
                                    toolbox::FileErrorCode* fileError = nullptr);

// transfer::sendFile in the same way, but for a receiver that never
// answers the door's "send" within 60 seconds while the line is there:
// that is logged ("Error sending " + the file's name + ": no answer") and
// the session returns to the board with "Returning to " + the board's name.
// Returns complete, no such file or one that does not read (the code in
// *fileError when given), timed out, too many retries or past the
// whole-transfer limit (5 CAN sent), cancelled by the receiver.
transfer::SendResult sendFile(Door& door, const std::string& fileName,
                              const transfer::TransferProgress& progress,
                              toolbox::FileErrorCode* fileError = nullptr);

}  // namespace talvenik::session
