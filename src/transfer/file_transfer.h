// The door's side of a block transfer: receiveFile and sendFile move one
// file, receiveBytes and sendBytes the same bytes held in memory, over the
// open serial port with XMODEM (128-byte blocks, checksum or CRC as the
// receiver asks), after the "send"/"rec" announcement, and report progress
// on one row of the sysop's screen. What goes on the line is the same
// whether the bytes are a file's or memory's.
//
// Each call is self-contained: nothing survives it but the file on disk (or
// the bytes received) and the last status text on the screen. A
// TransferProgress says where the status texts go (showStatusLine); a width
// of 0 shows nothing. The status texts are the caption and one of these
// endings, n being the current block number (blocks stored or
// acknowledged so far plus one) and b a byte value:
//   " \xFE Header Error Block n"    receiver: block-number bytes missing or wrong
//   " \xFE Data Error Block n"      receiver: data bytes missing
//   " \xFE Check Error Block n"     receiver: check bytes missing
//   " \xFE CheckSum Error Block n"  receiver: check differs; sender: NAK
//   " \xFE Block n Received"        receiver: new block stored
//   " \xFE SOH Error Block n: b"    receiver: block start neither SOH, EOT
//                                    nor CAN (b 0 when nothing came)
//   " \xFE Block n Sent"            sender: block acknowledged
//   " \xFE EOT Not Acknowledge"     sender: EOT not acknowledged
// Nothing is shown before the first block or error, nor at the end.
//
// Every wait ends each pass in the driver's waitForInput with its own
// deadline, so a waiting transfer uses no CPU, wakes at once when a byte
// arrives and never sleeps on a byte already in the driver's buffer. Keys
// do not wake it. Time limits run on the session clock.
//
// Besides the protocol's own limits, a whole transfer ends after at most
// kTransferSeconds, and a purge after at most kPurgeTicks, so that no far
// end can hold the line by answering just often enough: the side that stops
// sends 5 CAN. The limit is far above what the largest file needs at the
// slowest line (the 4007-byte picture, 32 blocks, takes about 150 s at 300
// bit/s with every block's turn-round).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "display/direct_video.h"
#include "display/status_line.h"
#include "platform/platform.h"
#include "serial/port_driver.h"
#include "toolbox/file_layer.h"

namespace talvenik::transfer {

// What a transfer works through. All must outlive the call; the serial
// driver's current record must be the open caller's line.
struct TransferServices {
  serial::SerialDriver& serial;
  toolbox::FileLayer& files;
  display::DirectVideo& video;
  platform::Platform& platform;
  // The session second (platform.sessionSeconds()) after which the
  // transfer may not run on: the caller's on-line time. Unset: no such end.
  std::optional<int32_t> lastSecond = std::nullopt;
  // Asked on every pass of every wait; true gives the transfer up at once,
  // sending nothing more, as a lost carrier does (kAbandoned). The
  // door passes none; the caller's program gives up when its caller leaves.
  std::function<bool()> cancelled = {};
  // Where the file layer's code goes when a step on the transfer's file
  // fails: the receiver's create or a block's write (kCannotCreate), the
  // sender's open or read (kNoFile; 53 for a missing file). Left alone
  // otherwise; may be null.
  toolbox::FileErrorCode* fileError = nullptr;
};

// Where a transfer shows its progress: the caption, and the place that goes
// unchanged to showStatusLine with every status text (width 0: nothing is
// shown).
struct TransferProgress {
  std::string caption;
  display::StatusLinePlace place;
};

// The longest a whole transfer may take, from the call to its end.
inline constexpr int32_t kTransferSeconds = 300;
// The longest a receiver's purge waits for the line to go quiet; then it
// discards what came all the same.
inline constexpr int32_t kPurgeTicks = 180;

// How a receive ended.
enum class ReceiveResult {
  kComplete,  // EOT came; the file is complete and closed
  // The file cannot be created, or a block cannot be written to it: 5 CAN
  // are sent (after "rec" once the line is quiet, or right after the
  // block's ACK) and the file is closed.
  kCannotCreate,
  // 11 errors in a row, the file would pass the size limit, or the whole
  // transfer ran past kTransferSeconds; 5 CAN sent.
  kTooManyErrors,
  kCancelled,  // the sender sent CAN
  // The carrier was lost, the transfer was cancelled by its caller, or the
  // sender's announcement did not come within 60 seconds: the session
  // cannot go on, and the caller ends it with nothing more sent
  // (session/file_transfer.h does). Blocks stored so far stay in a received
  // file.
  kAbandoned,
  // The session clock passed lastSecond: 5 CAN were sent when the far end
  // was already in the transfer (nothing at all when the time was over
  // before the call), and the caller ends the session for the caller's time.
  kOnlineTimeOver,
};

// How a send ended.
enum class SendResult {
  kComplete,  // the receiver acknowledged EOT
  kNoFile,    // no such file, or it cannot be opened or read: nothing is sent
  kTimedOut,  // no reply within 1080 ticks; no CAN sent
  // 10 NAKs for a block, 10 failed EOTs, or the whole transfer ran past
  // kTransferSeconds; 5 CAN sent.
  kTooManyRetries,
  kCancelled,       // the receiver cancelled with CAN
  kAbandoned,       // as ReceiveResult::kAbandoned (the receiver's answer)
  kOnlineTimeOver,  // as ReceiveResult::kOnlineTimeOver
};

// The most a received file may hold, in bytes: the setting
// TALVENIK_RECEIVE_LIMIT (decimal digits), or kDefaultReceiveLimit when it
// is unset or not a number. Far above what the door receives (a 1040-byte
// score file, a 119-byte saved puzzle), and a sender that never stops
// cannot fill the board's disk.
inline constexpr int64_t kDefaultReceiveLimit = 65536;
int64_t receiveLimit(platform::Platform& platform);

// Waits up to 60 seconds for the sender's 4-byte announcement (not
// examined), answers "rec", makes the file anew (FileLayer::createScratchFile:
// nothing at the name is followed or written through) and stores every new
// good block whole (filler
// included), so the file's length is a multiple of 128. A block is
// acknowledged before it is written (a failed write then cancels), EOT
// only once the file is stored and closed. A block that would take the file
// past receiveLimit() is not stored: 5 CAN, kTooManyErrors. The blocks
// stored before a cancel stay in the file.
ReceiveResult receiveFile(TransferServices services, const std::string& fileName,
                          const TransferProgress& progress);

// receiveFile into memory: *bytes is emptied where the file would be
// replaced, and holds the blocks stored, filler included.
ReceiveResult receiveBytes(TransferServices services, std::string* bytes,
                           const TransferProgress& progress);

// Sends "send", waits up to 60 seconds for the receiver's 3-byte answer (not
// examined), then sends the file in blocks, the last one filled up with SUB
// (an empty file as one block of 128 SUB). A missing file is found only
// after the announcement.
SendResult sendFile(TransferServices services, const std::string& fileName,
                    const TransferProgress& progress);

// sendFile of bytes held in memory (never kNoFile).
SendResult sendBytes(TransferServices services, std::string_view bytes,
                     const TransferProgress& progress);

}  // namespace talvenik::transfer
