// Fuzz harness: what a sender sends the XMODEM receiver, on the door's side
// (the session's receive, which ends the session when the transfer is
// abandoned) and on the client's (the transfer's own). Whatever comes, the
// result is one of the documented ones, the receiver answers only with its
// protocol's bytes, and the file holds whole blocks within the size limit.
#include <filesystem>
#include <random>
#include <string>

#include "platform/fuzz_check.h"
#include "platform/fuzz_scratch.h"
#include "platform/fuzz_script.h"
#include "puzzle/dialogue.h"
#include "session/door.h"
#include "session/file_transfer.h"
#include "session/return_to_board.h"
#include "transfer/block_protocol.h"
#include "transfer/file_transfer.h"

namespace {

using namespace talvenik;
namespace fs = std::filesystem;

const fs::path& root() { return platform::fuzzScratchRoot("receive"); }

}  // namespace

// The first byte: bit 0 the door's side, bit 1 a receive limit of 1024
// bytes; the rest is the sender's script (platform/fuzz_script.h).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool doorSide = (data[0] & 1) != 0;
  const int64_t limit = (data[0] & 2) != 0 ? 1024 : transfer::kDefaultReceiveLimit;
  fs::remove_all(root());
  fs::create_directories(root());
  const std::string file = (root() / "RECEIVED").string();
  transfer::ReceiveResult result = transfer::ReceiveResult::kComplete;
  {
    platform::SimulatedPlatform platform;
    if (limit != transfer::kDefaultReceiveLimit) {
      platform.setEnvironment("TALVENIK_RECEIVE_LIMIT", std::to_string(limit));
    }
    auto peer = platform::SimulatedPeer::attach(platform);
    session::Door door(platform);
    door.drop.commSpec = "COM1:19200,N,8,1";
    door.serial.openPort("COM1:19200,N,8,1,RB1024,RTS");
    door.sessionEnd = door.secondsNow() + 3600;
    platform::FuzzScript script(platform, *peer, data + 1, size - 1);
    bool ended = false;
    if (doorSide) {
      try {
        result = session::receiveFile(door, file, {"Receiving", puzzle::kDialogueStatus});
      } catch (const session::SessionEnded&) {
        ended = true;  // the transfer was abandoned
      }
    } else {
      const transfer::TransferServices services{door.serial, door.files, door.video, platform};
      result = transfer::receiveFile(services, file, {"Receiving", puzzle::kDialogueStatus});
      ended = result == transfer::ReceiveResult::kAbandoned;
    }
    if (!ended) {
      TALVENIK_FUZZ_CHECK(result == transfer::ReceiveResult::kComplete ||
                          result == transfer::ReceiveResult::kCannotCreate ||
                          result == transfer::ReceiveResult::kTooManyErrors ||
                          result == transfer::ReceiveResult::kCancelled);
    }
    // The receiver's words: its answer to the announcement, then requests,
    // acknowledgements and cancels; the door's side may add its farewell.
    std::string sent = peer->sentText();
    if (!doorSide || !ended) {
      if (sent.starts_with(transfer::kRecWord)) sent.erase(0, transfer::kRecWord.size());
      for (const char c : sent) {
        TALVENIK_FUZZ_CHECK(c == transfer::kCrcRequest || c == transfer::kNak ||
                            c == transfer::kAck || c == transfer::kCan);
      }
    }
  }
  std::error_code error;
  if (fs::exists(file)) {
    const auto bytes = static_cast<int64_t>(fs::file_size(file, error));
    TALVENIK_FUZZ_CHECK(bytes % transfer::kBlockDataSize == 0 && bytes <= limit);
  }
  fs::remove_all(root(), error);
  return 0;
}
