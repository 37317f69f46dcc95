// The door's side of a transfer on the simulated platform, and scripted
// XMODEM far ends for it: a sender the door receives from and a receiver
// the door sends to, each answering on the line as the door talks, with
// hooks that damage one thing.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "display/direct_video.h"
#include "platform/scratch_directory.h"
#include "platform/simulated_line.h"
#include "serial/port_driver.h"
#include "toolbox/file_layer.h"
#include "transfer/block_protocol.h"
#include "transfer/file_transfer.h"

namespace talvenik::transfer {

using platform::kTickMicros;
using platform::Micros;

// How a far end hears the door's bytes: through the peer's transmit hook,
// or from a script that plays several far ends in turn (their hear()).
enum class Hearing { kOwnHook, kFromScript };

// Bytes the far end delivers, delay after the door's byte that prompted them.
struct Piece {
  Micros delay = 0;
  std::string bytes;
  // Delivered while the door's next carrier check runs (delay unused).
  bool atCarrierCheck = false;
};

// n bytes that differ from their neighbours and include every value.
inline std::string pattern(size_t n) {
  std::string text(n, '\0');
  for (size_t i = 0; i < n; ++i) text[i] = static_cast<char>((i * 7 + i / 256) & 0xFF);
  return text;
}

// What the receiver keeps of a file: whole blocks, the last filled with SUB.
inline std::string padded(const std::string& data) {
  const size_t blocks = data.empty() ? 1 : (data.size() + 127) / 128;
  std::string text = data;
  text.resize(blocks * 128, kSub);
  return text;
}

// A far end that sends a file: it waits for "rec", answers the first
// request it does not ignore with block 1, and then each NAK with the same
// block again and each ACK with the next block, or EOT after the last.
class ScriptedSender {
 public:
  ScriptedSender(platform::SimulatedPlatform& platform, platform::SimulatedPeer& peer,
                 std::string data, Hearing hearing = Hearing::kOwnHook)
      : platform_(platform), peer_(peer) {
    const std::string whole = padded(data);
    for (size_t at = 0; at < whole.size(); at += 128) blocks_.push_back(whole.substr(at, 128));
    if (hearing == Hearing::kOwnHook) {
      peer_.onTransmit([this](uint8_t byte) { hear(static_cast<char>(byte)); });
    }
  }

  // Requests left unanswered before the sender starts.
  int ignoredRequests = 0;
  // What goes on the line for a transmission of block index (0-based) on
  // its attempt (0 first); default: the block at once.
  std::function<std::vector<Piece>(int index, int attempt, const std::string& block)> shape;
  // Indices of blocks whose first ACK the sender misses (it sends them again).
  std::set<int> missedAcks;

  bool crc() const { return crc_; }
  int requests() const { return requests_; }
  // The door acknowledged EOT.
  bool finished() const { return finished_; }

  // One byte the door transmitted.
  void hear(char byte) {
    if (!announced_) {
      heard_ += byte;
      announced_ = heard_.ends_with("rec");
      return;
    }
    if (!started_ && (byte == kCrcRequest || byte == kNak)) {
      if (++requests_ <= ignoredRequests) return;
      started_ = true;
      crc_ = byte == kCrcRequest;
      transmit();
    } else if (started_ && byte == kNak) {
      transmit();
    } else if (started_ && byte == kAck) {
      if (index_ == static_cast<int>(blocks_.size())) {
        finished_ = true;
        return;
      }
      if (missedAcks.erase(index_) == 0) {
        ++index_;
        attempt_ = 0;
      }
      transmit();
    }
  }

 private:
  void transmit() {
    if (index_ == static_cast<int>(blocks_.size())) {
      peer_.deliver(std::string(1, kEot));
      return;
    }
    const std::string block = makeBlock(index_ + 1, blocks_[index_], crc_);
    const std::vector<Piece> pieces =
        shape ? shape(index_, attempt_, block) : std::vector<Piece>{{0, block}};
    ++attempt_;
    for (const Piece& piece : pieces) {
      if (piece.atCarrierCheck)
        peer_.deliverAtCarrierCheck(piece.bytes);
      else if (piece.delay == 0)
        peer_.deliver(piece.bytes);
      else
        peer_.deliverAt(platform_.now() + piece.delay, piece.bytes);
    }
  }

  platform::SimulatedPlatform& platform_;
  platform::SimulatedPeer& peer_;
  std::vector<std::string> blocks_;
  std::string heard_;
  bool announced_ = false;
  bool started_ = false;
  bool crc_ = true;
  bool finished_ = false;
  int requests_ = 0;
  int index_ = 0;
  int attempt_ = 0;
};

// A far end that receives a file: it answers "send" with "rec", then asks
// with its first request, checks every block, keeps the good new ones and
// answers as reply says (default: ACK a good block, NAK a bad one, ACK EOT).
class ScriptedReceiver {
 public:
  ScriptedReceiver(platform::SimulatedPlatform& platform, platform::SimulatedPeer& peer,
                   char request, Hearing hearing = Hearing::kOwnHook)
      : platform_(platform), peer_(peer), request_(request) {
    if (hearing == Hearing::kOwnHook) {
      peer_.onTransmit([this](uint8_t byte) { hear(static_cast<char>(byte)); });
    }
  }

  // The answer to transmission attempt (0-based) of block index, or of EOT
  // (index -1); empty: silence. good says whether the block checked out.
  std::function<std::string(int index, int attempt, bool good)> reply;
  // "rec" and every reply come in during the door's next carrier check.
  bool atCarrierCheck = false;
  // The first request; empty: silence.
  std::string firstRequest() const { return std::string(1, request_); }

  const std::string& received() const { return received_; }
  const std::vector<int>& numbers() const { return numbers_; }
  int eots() const { return eots_; }
  // An EOT was acknowledged: the file is complete.
  bool finished() const { return finished_; }

  // One byte the door transmitted.
  void hear(char byte) {
    if (!announced_) {
      heard_ += byte;
      if (heard_.ends_with("send")) {
        announced_ = true;
        deliver("rec");
        if (request_ != 0) peer_.deliverAt(platform_.now() + 50'000, firstRequest());
      }
      return;
    }
    frame_ += byte;
    if (frame_[0] == kEot) {
      frame_.clear();
      finished_ = answer(-1, eots_++, true).ends_with(kAck);
      return;
    }
    if (frame_[0] != kSoh) {
      frame_.clear();
      return;
    }
    if (frame_.size() < static_cast<size_t>(3 + 128 + checkSize(crc()))) return;
    const auto number = static_cast<uint8_t>(frame_[1]);
    const std::string data = frame_.substr(3, 128);
    const bool good = static_cast<uint8_t>(frame_[2]) == 255 - number &&
                      frame_.substr(131) == blockCheck(data, crc());
    const int index = static_cast<int>(numbers_.size());
    frame_.clear();
    // A block is kept once it is acknowledged.
    if (answer(index, attempts_++, good).ends_with(kAck) && good &&
        number == ((index + 1) & 0xFF)) {
      numbers_.push_back(number);
      received_ += data;
      attempts_ = 0;
    }
  }

 private:
  bool crc() const { return request_ == kCrcRequest; }

  std::string answer(int index, int attempt, bool good) {
    std::string text;
    if (reply)
      text = reply(index, attempt, good);
    else
      text = std::string(1, good ? kAck : kNak);
    if (!text.empty()) deliver(text);
    return text;
  }

  void deliver(const std::string& text) {
    if (atCarrierCheck)
      peer_.deliverAtCarrierCheck(text);
    else
      peer_.deliver(text);
  }

  platform::SimulatedPlatform& platform_;
  platform::SimulatedPeer& peer_;
  char request_;
  std::string heard_;
  std::string frame_;
  std::string received_;
  std::vector<int> numbers_;
  bool announced_ = false;
  bool finished_ = false;
  int eots_ = 0;
  int attempts_ = 0;
};

// The door's services on the simulated platform with its line open as the
// door opens it, files in a temporary directory, and every status text the
// sysop saw on row 24.
class TransferTest : public ::testing::Test, public platform::ScratchDirectory {
 protected:
  void SetUp() override {
    serial_.openPort("COM1:19200,N,8,1,RB1024,RTS");
    ASSERT_EQ(0, serial_.lastSerialError());
    platform_.simulatedConsole().onPresent([this](const platform::VideoMemory& video) {
      std::string row;
      for (int cell = 23 * 80; cell < 24 * 80; ++cell) {
        const char c = static_cast<char>(video.character(cell));
        row += c == '\0' ? ' ' : c;
      }
      const size_t first = row.find_first_not_of(' ');
      if (first == std::string::npos) return;
      row = row.substr(first, row.find_last_not_of(' ') - first + 1);
      if (statuses_.empty() || statuses_.back() != row) statuses_.push_back(row);
    });
  }

  TransferServices services() { return {serial_, files_, video_, platform_}; }

  ReceiveResult receive(const std::string& caption = "Receiving Score File") {
    return receiveFile(services(), path("IN.TB"), {caption, {10, 96, 24, 79}});
  }
  SendResult send(const std::string& name = "OUT.TB", const std::string& caption = "Sending score file") {
    return sendFile(services(), path(name), {caption, {10, 96, 24, 79}});
  }

  // The door's control bytes after the announcement, as letters: C, N
  // (NAK), A (ACK), X (CAN), E (EOT), S (a block's SOH).
  std::string doorControls() const {
    std::string text = peer_->sentText();
    std::string out;
    size_t skip = 0;
    for (size_t i = 0; i < text.size(); ++i) {
      if (skip > 0) {
        --skip;
        continue;
      }
      switch (text[i]) {
        case kCrcRequest:
          out += 'C';
          break;
        case kNak:
          out += 'N';
          break;
        case kAck:
          out += 'A';
          break;
        case kCan:
          out += 'X';
          break;
        case kEot:
          out += 'E';
          break;
        case kSoh:
          out += 'S';
          skip = 2 + 128 + (crcBlocks_ ? 2 : 1);
          break;
        default:
          break;
      }
    }
    return out;
  }

  platform::SimulatedPlatform platform_;
  std::shared_ptr<platform::SimulatedPeer> peer_ = platform::SimulatedPeer::attach(platform_);
  serial::SerialDriver serial_{platform_};
  toolbox::FileLayer files_{platform_.files()};
  display::DirectVideo video_{platform_};
  std::vector<std::string> statuses_;
  bool crcBlocks_ = true;  // how doorControls() skips the door's blocks
};

}  // namespace talvenik::transfer
