// For the fuzz harnesses: a far end on the simulated line that follows a
// script the fuzzer writes, so that a harness can reach the later steps of
// a dialogue (a transfer's blocks after its announcement, the caller's keys
// after a question). The script is a list of pieces, each a header byte
// (bit 7: it comes once the near end has sent something since the last
// piece; bit 6: the caller's keys, not the far end's bytes; bits 0-5: the
// delay in fifths of a second), a length of two bytes (low first) and the
// bytes. Once the pieces are spent the far end hangs up, two seconds later
// unless the harness says otherwise.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/simulated_line.h"

namespace talvenik::platform {

// One piece of a script.
struct FuzzPiece {
  bool afterNearEnd = false;  // comes once the near end has sent something since the last piece
  bool keys = false;          // the caller's keys, not the far end's bytes
  Micros delay = 0;
  std::string bytes;
};

// The pieces of a script's bytes; a piece cut short by the end keeps what is there.
inline std::vector<FuzzPiece> piecesOf(const uint8_t* data, size_t size) {
  std::vector<FuzzPiece> pieces;
  size_t at = 0;
  while (at + 3 <= size) {
    FuzzPiece piece;
    piece.afterNearEnd = (data[at] & 0x80) != 0;
    piece.keys = (data[at] & 0x40) != 0;
    piece.delay = Micros{data[at] & 0x3F} * 200'000;
    const size_t n = std::min<size_t>(data[at + 1] | data[at + 2] << 8, size - at - 3);
    piece.bytes.assign(reinterpret_cast<const char*>(data + at + 3), n);
    pieces.push_back(std::move(piece));
    at += 3 + n;
  }
  return pieces;
}

class FuzzScript {
 public:
  // The script is data; it runs on platform's clock, to and from peer.
  FuzzScript(SimulatedPlatform& platform, SimulatedPeer& peer, const uint8_t* data, size_t size,
             Micros hangUpDelay = 2'000'000)
      : platform_(platform), peer_(peer), pieces_(piecesOf(data, size)), hangUpDelay_(hangUpDelay) {
    peer_.onTransmit([this](uint8_t) {
      if (!peer_.carrier()) ++sentAfterHangUp_;
      if (!waiting_) return;
      waiting_ = false;
      platform_.after(pieces_[next_].delay, [this] { deliver(); });
    });
    scheduleNext();
  }
  ~FuzzScript() { peer_.onTransmit(nullptr); }
  FuzzScript(const FuzzScript&) = delete;
  FuzzScript& operator=(const FuzzScript&) = delete;

  // Bytes the near end sent once the far end had hung up.
  size_t sentAfterHangUp() const { return sentAfterHangUp_; }
  // When the far end hangs up, once the pieces are spent.
  std::optional<Micros> hangUpAt() const { return hangUpAt_; }

 private:
  void scheduleNext() {
    if (next_ >= pieces_.size()) {
      hangUpAt_ = platform_.now() + hangUpDelay_;
      peer_.dropCarrierAt(*hangUpAt_);  // the far end hangs up
      return;
    }
    if (pieces_[next_].afterNearEnd) {
      waiting_ = true;
    } else {
      platform_.after(pieces_[next_].delay, [this] { deliver(); });
    }
  }
  void deliver() {
    const FuzzPiece& piece = pieces_[next_++];
    if (piece.keys) {
      for (const char c : piece.bytes)
        platform_.simulatedConsole().pushKey({static_cast<uint8_t>(c), 0});
    } else {
      peer_.deliver(piece.bytes);
    }
    scheduleNext();
  }

  SimulatedPlatform& platform_;
  SimulatedPeer& peer_;
  std::vector<FuzzPiece> pieces_;
  Micros hangUpDelay_;
  std::optional<Micros> hangUpAt_;
  size_t next_ = 0;
  size_t sentAfterHangUp_ = 0;
  bool waiting_ = false;
};

}  // namespace talvenik::platform
