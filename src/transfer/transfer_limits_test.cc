// The limits of a whole transfer on virtual time: far ends that answer just
// often enough to hold the line for ever are cut off, in both directions; the
// largest file still passes on the slowest line; the caller's on-line time
// ends a transfer.
#include <gtest/gtest.h>

#include "transfer/transfer_fixture.h"

namespace talvenik::transfer {
namespace {

using platform::kSecond;
constexpr size_t kPictureBytes = 4007;    // the largest file the door moves
constexpr Micros kLimit = 300 * kSecond;  // the whole transfer's, as documented

// A receiver that answers each block late, with nine NAKs before each ACK
// (the door sends every block ten times), and ACKs EOT.
class StubbornReceiver {
 public:
  StubbornReceiver(platform::SimulatedPlatform& platform, platform::SimulatedPeer& peer,
                   Micros replyDelay)
      : platform_(platform), peer_(peer), delay_(replyDelay) {
    peer_.onTransmit([this](uint8_t byte) { onByte(static_cast<char>(byte)); });
  }

 private:
  void onByte(char byte) {
    if (!announced_) {
      heard_ += byte;
      if (heard_.ends_with("send")) {
        announced_ = true;
        peer_.deliver("rec");
        peer_.deliverAt(platform_.now() + 50'000, std::string(1, kCrcRequest));
      }
      return;
    }
    if (frame_.empty() && byte == kEot) {
      peer_.deliver(std::string(1, kAck));
      return;
    }
    frame_ += byte;
    if (frame_[0] != kSoh) {
      frame_.clear();
    } else if (frame_.size() == 3 + 128 + 2) {
      frame_.clear();
      const char reply = ++transmissions_ % 10 == 0 ? kAck : kNak;
      peer_.deliverAt(platform_.now() + delay_, std::string(1, reply));
    }
  }

  platform::SimulatedPlatform& platform_;
  platform::SimulatedPeer& peer_;
  Micros delay_;
  std::string heard_;
  std::string frame_;
  bool announced_ = false;
  int transmissions_ = 0;
};

class TransferLimitTest : public TransferTest {
 protected:
  // A sender that announces itself and then, after "rec", does what onByte
  // says with each byte the door sends.
  void hostileSender(std::function<void(char)> onByte) {
    peer_->deliver("send");
    peer_->onTransmit([this, onByte, heard = std::string()](uint8_t byte) mutable {
      if (!heard.ends_with("rec")) {
        heard += static_cast<char>(byte);
        if (heard.ends_with("rec")) recAt_ = platform_.now();
        return;
      }
      onByte(static_cast<char>(byte));
    });
  }

  TransferServices until(int32_t lastSecond) {
    TransferServices s = services();
    s.lastSecond = lastSecond;
    return s;
  }

  Micros recAt_ = 0;
  std::unique_ptr<ScriptedSender> sender_;
  std::unique_ptr<ScriptedReceiver> receiver_;
};

// What the door does with the 128-byte block 1, sent again after every
// reply of the door's, for ever: each repeat is acknowledged and resets the
// error count, so only the whole-transfer limit ends it (the far end gives
// up after half an hour, so that a door without the limit fails the test
// instead of hanging it).
void resendBlockOne(platform::SimulatedPlatform& platform, platform::SimulatedPeer& peer, char b) {
  if (platform.now() < 1800 * kSecond && (b == kCrcRequest || b == kAck || b == kNak)) {
    peer.deliverAt(platform.now() + 500'000, makeBlock(1, pattern(128), true));
  }
}

TEST_F(TransferLimitTest, ReceiverCutsOffASenderThatNeverEnds) {
  struct Case {
    const char* name;
    std::function<void()> start;
    Micros atMost;  // from the call to its end
  } cases[] = {
      {"block 1 again and again",
       [this] { hostileSender([this](char b) { resendBlockOne(platform_, *peer_, b); }); },
       kLimit + kSecond},
      // One byte every 0.4 s after "rec": each purge still ends, and the
      // errors cancel.
      {"a byte every 0.4 s",
       [this] {
         hostileSender([](char) {});
         for (int k = 1; k < 2500; ++k) peer_->deliverAt(platform_.now() + k * 400'000, "x");
       },
       kLimit},
      // Nine bad transmissions of every block, then a good one, a second
      // apart: each block takes about 20 s, the picture ten minutes.
      {"each block nine times damaged",
       [this] {
         sender_ = std::make_unique<ScriptedSender>(platform_, *peer_, pattern(kPictureBytes));
         sender_->shape = [](int, int attempt, std::string block) {
           if (attempt % 10 < 9) block[40] ^= 1;
           return std::vector<Piece>{{kSecond, block}};
         };
         peer_->deliver("send");
       },
       kLimit + kSecond},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    peer_->takeSentText();
    const Micros start = platform_.now();
    c.start();
    EXPECT_EQ(ReceiveResult::kTooManyErrors, receive());
    EXPECT_LE(platform_.now() - start, c.atMost);
    EXPECT_TRUE(peer_->sentText().ends_with(kCancel));
  }
}

// With bytes trickling in, the purge before the first request still ends
// after at most kPurgeTicks.
TEST_F(TransferLimitTest, PurgeEndsWhileBytesKeepComing) {
  hostileSender([](char) {});
  for (int k = 1; k < 2500; ++k) peer_->deliverAt(k * 300'000, "x");
  receive();
  Micros firstRequest = 0;
  for (const platform::SimulatedPeer::Sent& sent : peer_->sent()) {
    if (sent.byte == kCrcRequest) {
      firstRequest = sent.at;
      break;
    }
  }
  ASSERT_NE(0, firstRequest);
  EXPECT_GT(firstRequest - recAt_, 18 * kTickMicros);
  EXPECT_LE(firstRequest - recAt_, 182 * kTickMicros);  // about 10 s
}

TEST_F(TransferLimitTest, SenderCutsOffAReceiverThatNeverEnds) {
  // Nine NAKs for each ACK, 2 s or 58 s (just inside the reply limit) late.
  for (Micros delay : {2 * kSecond, 58 * kSecond}) {
    SCOPED_TRACE(delay);
    peer_->takeSentText();
    writeFile("OUT.TB", pattern(kPictureBytes));
    StubbornReceiver receiver(platform_, *peer_, delay);
    const Micros start = platform_.now();
    EXPECT_EQ(SendResult::kTooManyRetries, send());
    EXPECT_LE(platform_.now() - start, kLimit + kSecond);
    EXPECT_GE(platform_.now() - start, kLimit);
    EXPECT_TRUE(peer_->sentText().ends_with(kCancel));
  }
}

// A receiver that asks for the file and then sends a stray byte every
// 0.4 s but never a reply: the reply wait is not restarted by them.
TEST_F(TransferLimitTest, StrayBytesDoNotHoldTheSender) {
  writeFile("OUT.TB", pattern(kPictureBytes));
  peer_->answer("send", "rec" + std::string(1, kCrcRequest));
  for (int k = 1; k < 2500; ++k) peer_->deliverAt(k * 400'000, "x");
  EXPECT_EQ(SendResult::kTimedOut, send());
  EXPECT_LT(platform_.now(), 1082 * kTickMicros);
}

// The picture at 300 bit/s, each byte 1/30 s on the line both ways, takes
// about half the limit.
TEST_F(TransferLimitTest, LargestFilePassesAtThreeHundredBits) {
  peer_->setTransmitPace(300);
  constexpr Micros kByteTime = kSecond / 30;

  writeFile("OUT.TB", pattern(kPictureBytes));
  receiver_ = std::make_unique<ScriptedReceiver>(platform_, *peer_, kCrcRequest);
  const ScriptedReceiver& r = *receiver_;
  Micros start = platform_.now();
  EXPECT_EQ(SendResult::kComplete, send());
  EXPECT_EQ(padded(pattern(kPictureBytes)), r.received());
  const Micros sending = platform_.now() - start;
  EXPECT_GT(sending, 140 * kSecond);
  EXPECT_LT(sending, kLimit / 2 + 10 * kSecond);

  sender_ = std::make_unique<ScriptedSender>(platform_, *peer_, pattern(kPictureBytes));
  sender_->shape = [](int, int, const std::string& block) {
    std::vector<Piece> bytes;
    for (size_t i = 0; i < block.size(); ++i) {
      bytes.push_back({static_cast<Micros>(i + 1) * kByteTime, block.substr(i, 1)});
    }
    return bytes;
  };
  peer_->deliver("send");
  start = platform_.now();
  EXPECT_EQ(ReceiveResult::kComplete, receive());
  EXPECT_EQ(padded(pattern(kPictureBytes)), readFile("IN.TB"));
  const Micros receiving = platform_.now() - start;
  EXPECT_GT(receiving, 140 * kSecond);
  EXPECT_LT(receiving, kLimit / 2 + 10 * kSecond);
}

// The caller's time ends a transfer in either direction at its last second
// with 5 CAN; a transfer that would start after it sends nothing.
TEST_F(TransferLimitTest, CallersTimeEndsATransfer) {
  const int32_t lastSecond = platform_.sessionSeconds() + 30;
  const Micros end = platform_.now() + 31 * kSecond;

  hostileSender([this](char b) { resendBlockOne(platform_, *peer_, b); });
  EXPECT_EQ(ReceiveResult::kOnlineTimeOver, receiveFile(until(lastSecond), path("IN.TB"), {}));
  EXPECT_LE(platform_.now(), end);
  EXPECT_GE(platform_.now(), end - kSecond);
  EXPECT_TRUE(peer_->takeSentText().ends_with(kCancel));

  writeFile("OUT.TB", pattern(kPictureBytes));
  {
    StubbornReceiver receiver(platform_, *peer_, 2 * kSecond);
    const int32_t last = platform_.sessionSeconds() + 30;
    EXPECT_EQ(SendResult::kOnlineTimeOver, sendFile(until(last), path("OUT.TB"), {}));
    EXPECT_TRUE(peer_->takeSentText().ends_with(kCancel));
  }

  const int32_t past = platform_.sessionSeconds() - 1;
  EXPECT_EQ(SendResult::kOnlineTimeOver, sendFile(until(past), path("OUT.TB"), {}));
  peer_->deliver("send");
  EXPECT_EQ(ReceiveResult::kOnlineTimeOver, receiveFile(until(past), path("IN.TB"), {}));
  EXPECT_EQ("", peer_->sentText());
}

}  // namespace
}  // namespace talvenik::transfer
