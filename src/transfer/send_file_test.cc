// sendFile against a scripted receiver on virtual time.
#include <gtest/gtest.h>

#include "transfer/transfer_fixture.h"

namespace talvenik::transfer {
namespace {

class SendFileTest : public TransferTest {
 protected:
  ScriptedReceiver& receiver(char request) {
    receiver_ = std::make_unique<ScriptedReceiver>(platform_, *peer_, request);
    crcBlocks_ = request == kCrcRequest;
    return *receiver_;
  }
  std::unique_ptr<ScriptedReceiver> receiver_;
};

TEST_F(SendFileTest, SendsBlocksFilledWithSubInEitherCheck) {
  for (char request : {kCrcRequest, kNak}) {
    for (size_t size : {0, 1, 128, 129, 257 * 128}) {
      SCOPED_TRACE(testing::Message() << size << " bytes, request " << int{request});
      peer_->takeSentText();
      writeFile("OUT.TB", pattern(size));
      ScriptedReceiver& r = receiver(request);
      EXPECT_EQ(SendResult::kComplete, send());
      EXPECT_EQ(padded(pattern(size)), r.received());
      EXPECT_EQ(1, r.eots());
      const std::string sent = peer_->sentText();
      EXPECT_EQ("send", sent.substr(0, 4));
      EXPECT_EQ(r.numbers().size() * (3 + 128 + checkSize(request == kCrcRequest)) + 5,
                sent.size());
    }
  }
  // Numbers wrap after 255.
  const std::vector<int>& numbers = receiver_->numbers();
  EXPECT_EQ(1, numbers[0]);
  EXPECT_EQ(255, numbers[254]);
  EXPECT_EQ(0, numbers[255]);
  EXPECT_EQ(1, numbers[256]);
  EXPECT_EQ("Sending score file \xFE Block 257 Sent", statuses_.back());
}

// Bytes in memory go on the line exactly as the same bytes in a file.
TEST_F(SendFileTest, BytesInMemoryGoOutAsTheirFileWould) {
  for (size_t size : {0, 129, 4007}) {
    SCOPED_TRACE(testing::Message() << size << " bytes");
    writeFile("OUT.TB", pattern(size));
    peer_->takeSentText();
    receiver(kCrcRequest);
    ASSERT_EQ(SendResult::kComplete, send());
    const std::string fromFile = peer_->takeSentText();
    ScriptedReceiver& r = receiver(kCrcRequest);
    EXPECT_EQ(SendResult::kComplete, sendBytes(services(), pattern(size), {}));
    EXPECT_EQ(fromFile, peer_->takeSentText());
    EXPECT_EQ(padded(pattern(size)), r.received());
  }
}

// A missing file is found only after the announcement, which the door
// still waits for.
TEST_F(SendFileTest, MissingFileStillAnnouncesAndWaits) {
  peer_->answer("send", "rec", 30'000'000);
  EXPECT_EQ(SendResult::kNoFile, send("NONE.TB"));
  EXPECT_GE(platform_.now(), 30'000'000);
  EXPECT_EQ("send", peer_->sentText());

  peer_->takeSentText();
  const Micros start = platform_.now();
  EXPECT_EQ(SendResult::kAbandoned, send("NONE.TB"));
  EXPECT_GT(platform_.now() - start, 60'000'000);
  EXPECT_EQ("send", peer_->sentText());
}

TEST_F(SendFileTest, FirstRequestCanOrSilence) {
  writeFile("OUT.TB", "x");
  receiver(kCan);
  EXPECT_EQ(SendResult::kCancelled, send());
  EXPECT_EQ("send", peer_->sentText());

  peer_->takeSentText();
  receiver(0);
  const Micros start = platform_.now();
  EXPECT_EQ(SendResult::kTimedOut, send());
  EXPECT_EQ("send", peer_->sentText());
  EXPECT_GT(platform_.now() - start, 1080 * kTickMicros);
  EXPECT_LT(platform_.now() - start, 1082 * kTickMicros);
}

// What the receiver answers to the transmissions of block 1 (one letter a
// transmission: A ACK, N NAK, X CAN, x a stray byte, - silence).
TEST_F(SendFileTest, RepliesToABlock) {
  struct Case {
    std::string replies;
    SendResult result;
    std::string controls;  // the door's bytes after the announcement
  } cases[] = {
      {"A", SendResult::kComplete, "SE"},
      {"xA", SendResult::kComplete, "SE"},    // stray bytes are dropped
      {"XA", SendResult::kComplete, "SE"},    // one CAN then ACK counts as ACK
      {"XNA", SendResult::kComplete, "SSE"},  // CAN then NAK counts as NAK
      {"XX", SendResult::kCancelled, "S"},
      {"X-", SendResult::kTimedOut, "S"},
      {"-", SendResult::kTimedOut, "S"},
      {"NNNNNNNNNA", SendResult::kComplete, "SSSSSSSSSSE"},
      {"NNNNNNNNNN", SendResult::kTooManyRetries, "SSSSSSSSSSXXXXX"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.replies);
    peer_->takeSentText();
    statuses_.clear();
    writeFile("OUT.TB", "x");
    ScriptedReceiver& r = receiver(kCrcRequest);
    // Splits the replies at transmissions: a CAN goes with what follows it.
    std::vector<std::string> answers;
    for (char letter : c.replies) {
      const char byte = letter == 'A' ? kAck : letter == 'N' ? kNak : letter == 'X' ? kCan : 'x';
      if (!answers.empty() && (answers.back() == std::string(1, kCan) || answers.back() == "x"))
        answers.back() += letter == '-' ? "" : std::string(1, byte);
      else
        answers.push_back(letter == '-' ? "" : std::string(1, byte));
    }
    r.reply = [answers](int index, int attempt, bool) -> std::string {
      if (index < 0) return std::string(1, kAck);
      return attempt < static_cast<int>(answers.size()) ? answers[attempt] : "";
    };
    EXPECT_EQ(c.result, send());
    EXPECT_EQ(c.controls, doorControls());
    const size_t naks = std::count(c.replies.begin(), c.replies.end(), 'N');
    if (naks > 0) {
      EXPECT_EQ("Sending score file \xFE CheckSum Error Block 1", statuses_.at(0));
    }
    if (c.result == SendResult::kComplete) {
      EXPECT_EQ("Sending score file \xFE Block 1 Sent", statuses_.back());
    }
  }
}

// EOT is sent until it is acknowledged; a CAN, a NAK or silence is a
// failed EOT, and the tenth cancels.
TEST_F(SendFileTest, EndOfFile) {
  struct Case {
    std::string replies;  // to the EOTs
    SendResult result;
    int eots;
  } cases[] = {
      {"XA", SendResult::kComplete, 2},
      {"N-A", SendResult::kComplete, 3},
      {"NNNNNNNNNN", SendResult::kTooManyRetries, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.replies);
    peer_->takeSentText();
    statuses_.clear();
    writeFile("OUT.TB", "x");
    ScriptedReceiver& r = receiver(kNak);
    r.reply = [&c](int index, int attempt, bool) -> std::string {
      if (index >= 0) return std::string(1, kAck);
      const char letter = attempt < static_cast<int>(c.replies.size()) ? c.replies[attempt] : '-';
      return letter == 'A'   ? std::string(1, kAck)
             : letter == 'N' ? std::string(1, kNak)
             : letter == 'X' ? std::string(1, kCan)
                             : "";
    };
    EXPECT_EQ(c.result, send());
    EXPECT_EQ(c.eots, r.eots());
    EXPECT_EQ(c.result == SendResult::kTooManyRetries, peer_->sentText().ends_with(std::string(kCancel)));
    EXPECT_EQ("Sending score file \xFE EOT Not Acknowledge", statuses_.back());
  }
}

TEST_F(SendFileTest, LostCarrierAbandons) {
  writeFile("OUT.TB", pattern(300));
  ScriptedReceiver& r = receiver(kCrcRequest);
  r.reply = [this](int index, int, bool) -> std::string {
    if (index == 1) {
      peer_->dropCarrierAt(platform_.now() + 100 * kTickMicros);
      return "";
    }
    return std::string(1, kAck);
  };
  EXPECT_EQ(SendResult::kAbandoned, send());
  EXPECT_EQ(1u, r.numbers().size());
  EXPECT_LT(platform_.now(), 110 * kTickMicros);
}

// Replies that came in during the door's own carrier check are answered at
// once, not when the reply wait runs out.
TEST_F(SendFileTest, RepliesTakenInByTheCarrierCheckAreAnsweredAtOnce) {
  writeFile("OUT.TB", pattern(1000));
  ScriptedReceiver& r = receiver(kCrcRequest);
  r.atCarrierCheck = true;
  EXPECT_EQ(SendResult::kComplete, send());
  EXPECT_EQ(padded(pattern(1000)), r.received());
  EXPECT_EQ(1, r.eots());
  const std::vector<platform::SimulatedPeer::Sent>& sent = peer_->sent();
  EXPECT_EQ(0, sent[0].at);
  // Only the first request comes later (50 ms, as the receiver sends it).
  EXPECT_EQ(50'000, sent[4].at);
  EXPECT_EQ(50'000, sent.back().at);
}

TEST_F(SendFileTest, NothingShownWithWidthZero) {
  writeFile("OUT.TB", "x");
  receiver(kCrcRequest);
  EXPECT_EQ(SendResult::kComplete, sendFile(services(), path("OUT.TB"), {}));
  EXPECT_TRUE(statuses_.empty());
}

}  // namespace
}  // namespace talvenik::transfer
