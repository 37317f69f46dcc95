// receiveFile against a scripted sender on virtual time.
#include <gtest/gtest.h>

#include "platform/faulty_file_system.h"
#include "transfer/transfer_fixture.h"

namespace talvenik::transfer {
namespace {

class ReceiveFileTest : public TransferTest {
 protected:
  // The sender announces itself at once.
  ScriptedSender& sender(const std::string& data) {
    sender_ = std::make_unique<ScriptedSender>(platform_, *peer_, data);
    peer_->deliver("send");
    return *sender_;
  }
  std::unique_ptr<ScriptedSender> sender_;
};

TEST_F(ReceiveFileTest, StoresWholeBlocksWithTheChosenCheck) {
  struct Case {
    size_t size;
    int ignoredRequests;
    bool crc;
    std::string controls;
  } cases[] = {
      {0, 0, true, "CAA"},  // one block of SUB: C, its ACK, the ACK of EOT
      {128, 0, true, "CAA"},      {129, 0, true, "CAAA"},
      {300, 3, true, "CCCCAAAA"}, {300, 4, false, "CCCCNAAAA"},  // four silent requests: checksum
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.size << " bytes, " << c.ignoredRequests << " ignored");
    peer_->takeSentText();
    ScriptedSender& s = sender(pattern(c.size));
    s.ignoredRequests = c.ignoredRequests;
    EXPECT_EQ(ReceiveResult::kComplete, receive());
    EXPECT_TRUE(s.finished());
    EXPECT_EQ(c.crc, s.crc());
    EXPECT_EQ(padded(pattern(c.size)), readFile("IN.TB"));
    const std::string sent = peer_->sentText();
    EXPECT_EQ("rec", sent.substr(0, 3));
    std::string controls;
    for (char b : sent.substr(3))
      controls += b == kCrcRequest ? 'C' : b == kNak ? 'N' : b == kAck ? 'A' : '?';
    EXPECT_EQ(c.controls, controls);
  }
}

// Received into memory: the same answers on the line, the same blocks kept,
// and what the buffer held before is gone.
TEST_F(ReceiveFileTest, IntoMemoryKeepsWhatTheFileWould) {
  const std::string data = pattern(300);
  sender(data);
  ASSERT_EQ(ReceiveResult::kComplete, receive());
  const std::string toFile = peer_->takeSentText();
  sender(data);
  std::string got(1000, 'o');
  EXPECT_EQ(ReceiveResult::kComplete, receiveBytes(services(), &got, {}));
  EXPECT_EQ(toFile, peer_->takeSentText());
  EXPECT_EQ(padded(data), got);
}

TEST_F(ReceiveFileTest, ReplacesAnOldFile) {
  writeFile("IN.TB", std::string(1000, 'o'));
  sender("new");
  EXPECT_EQ(ReceiveResult::kComplete, receive());
  EXPECT_EQ(padded("new"), readFile("IN.TB"));
}

// Block numbers wrap from 255 to 0, and a block sent again because its ACK
// was missed (the first one, and 255 while 0 is expected) is acknowledged
// and not stored twice.
TEST_F(ReceiveFileTest, RepeatedPreviousBlockIsAcknowledgedNotStored) {
  const std::string data = pattern(257 * 128 + 5);
  ScriptedSender& s = sender(data);
  s.missedAcks = {0, 254};
  EXPECT_EQ(ReceiveResult::kComplete, receive());
  EXPECT_EQ(padded(data), readFile("IN.TB"));
  const std::string sent = peer_->sentText();
  EXPECT_EQ(258 + 2 + 1, std::count(sent.begin(), sent.end(), kAck));
  EXPECT_EQ(0, std::count(sent.begin(), sent.end(), kNak));
}

// One thing wrong with the first transmission of block 2: the door shows
// why, purges, NAKs once, and takes the block sent again.
TEST_F(ReceiveFileTest, DamagedBlockIsRejectedOnceAndTakenAgain) {
  using Shape = std::function<std::vector<Piece>(const std::string&)>;
  struct Case {
    const char* name;
    Shape shape;
    std::string status;
  } cases[] = {
      {"data byte",
       [](std::string b) {
         b[3 + 77] ^= 0x20;
         return std::vector<Piece>{{0, b}};
       },
       "CheckSum Error Block 2"},
      {"check byte",
       [](std::string b) {
         b[132] ^= 0x01;
         return std::vector<Piece>{{0, b}};
       },
       "CheckSum Error Block 2"},
      {"complement",
       [](std::string b) {
         b[2] = 0;
         return std::vector<Piece>{{0, b}};
       },
       "Header Error Block 2"},
      {"number ahead",
       [](std::string b) {
         b[1] = 3;
         b[2] = static_cast<char>(252);
         return std::vector<Piece>{{0, b}};
       },
       "Header Error Block 2"},
      {"number missing",
       [](std::string b) {
         return std::vector<Piece>{{0, b.substr(0, 1)}};
       },
       "Header Error Block 2"},
      {"check missing",
       [](std::string b) {
         return std::vector<Piece>{{0, b.substr(0, 131)}};
       },
       "Check Error Block 2"},
      {"data short",
       [](std::string b) {
         return std::vector<Piece>{{0, b.substr(0, 130)}};
       },
       "Data Error Block 2"},
      // Correct but late: the data count as missing, and the purge takes
      // the late bytes before the NAK.
      {"data late",
       [](std::string b) {
         return std::vector<Piece>{{0, b.substr(0, 3)}, {185 * kTickMicros, b.substr(3)}};
       },
       "Data Error Block 2"},
      {"start byte",
       [](std::string b) {
         return std::vector<Piece>{{0, "x"}, {0, b}};
       },
       "SOH Error Block 2: 120"},
      {"block dropped", [](std::string) { return std::vector<Piece>{}; }, "SOH Error Block 2: 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    statuses_.clear();
    peer_->takeSentText();
    ScriptedSender& s = sender(pattern(300));
    s.shape = [&](int index, int attempt, const std::string& block) {
      if (index == 1 && attempt == 0) return c.shape(block);
      return std::vector<Piece>{{0, block}};
    };
    EXPECT_EQ(ReceiveResult::kComplete, receive());
    EXPECT_EQ(padded(pattern(300)), readFile("IN.TB"));
    const std::string sent = peer_->sentText();
    EXPECT_EQ(1, std::count(sent.begin(), sent.end(), kNak));
    EXPECT_EQ((std::vector<std::string>{"Receiving Score File \xFE Block 1 Received",
                                        "Receiving Score File \xFE " + c.status,
                                        "Receiving Score File \xFE Block 2 Received",
                                        "Receiving Score File \xFE Block 3 Received"}),
              statuses_);
  }
}

TEST_F(ReceiveFileTest, LateDataArePurgedBeforeTheNak) {
  ScriptedSender& s = sender(pattern(128));
  Micros lateAt = 0;
  s.shape = [&](int, int attempt, const std::string& block) {
    if (attempt > 0) return std::vector<Piece>{{0, block}};
    lateAt = platform_.now() + 185 * kTickMicros;
    return std::vector<Piece>{{0, block.substr(0, 3)}, {185 * kTickMicros, block.substr(3)}};
  };
  EXPECT_EQ(ReceiveResult::kComplete, receive());
  EXPECT_EQ(pattern(128), readFile("IN.TB"));
  for (const platform::SimulatedPeer::Sent& sent : peer_->sent()) {
    if (sent.byte == kNak) {
      EXPECT_GT(sent.at, lateAt + 18 * kTickMicros);
    }
  }
}

// Ten bad transmissions of a block in a row are borne and the good one
// resets the count; the eleventh cancels with 5 CAN and keeps what was
// stored.
TEST_F(ReceiveFileTest, ElevenErrorsInARowCancel) {
  for (int bad : {10, 11}) {
    SCOPED_TRACE(bad);
    peer_->takeSentText();
    ScriptedSender& s = sender(pattern(3 * 128));
    s.shape = [bad](int index, int attempt, std::string block) {
      if (index > 0 && attempt < bad) block[50] ^= 1;
      return std::vector<Piece>{{0, block}};
    };
    const ReceiveResult result = receive();
    const std::string sent = peer_->sentText();
    if (bad == 10) {
      EXPECT_EQ(ReceiveResult::kComplete, result);
      EXPECT_EQ(pattern(3 * 128), readFile("IN.TB"));
      EXPECT_EQ(20, std::count(sent.begin(), sent.end(), kNak));
    } else {
      EXPECT_EQ(ReceiveResult::kTooManyErrors, result);
      EXPECT_EQ(pattern(128), readFile("IN.TB"));
      EXPECT_TRUE(sent.ends_with(std::string(11, kNak) + std::string(5, kCan)));
    }
  }
}

// A sender that never answers: ten requests (four C, then NAK), then the
// block phase NAKs eleven errors and cancels.
TEST_F(ReceiveFileTest, SilentSenderGetsTenRequestsThenElevenNaksThenCancel) {
  peer_->deliver("send");
  EXPECT_EQ(ReceiveResult::kTooManyErrors, receive());
  EXPECT_EQ("rec" + std::string(4, kCrcRequest) + std::string(6 + 11, kNak) + std::string(5, kCan),
            peer_->sentText());
  EXPECT_EQ((std::vector<std::string>{"Receiving Score File \xFE Header Error Block 1",
                                      "Receiving Score File \xFE SOH Error Block 1: 0"}),
            statuses_);
  EXPECT_EQ("", readFile("IN.TB"));
}

TEST_F(ReceiveFileTest, CanFromTheSenderEndsAndKeepsTheBlocks) {
  ScriptedSender& s = sender(pattern(3 * 128));
  s.shape = [](int index, int, const std::string& block) {
    return std::vector<Piece>{{0, index == 2 ? std::string(1, kCan) : block}};
  };
  EXPECT_EQ(ReceiveResult::kCancelled, receive());
  EXPECT_EQ(pattern(2 * 128), readFile("IN.TB"));
  EXPECT_FALSE(peer_->sentText().ends_with(std::string(1, kCan)));
}

// The sender, told "rec", is cancelled at once rather than left waiting
// for a request; the caller learns why.
TEST_F(ReceiveFileTest, FileThatCannotBeCreated) {
  peer_->deliver("send");
  toolbox::FileErrorCode why = 0;
  TransferServices withError = services();
  withError.fileError = &why;
  EXPECT_EQ(ReceiveResult::kCannotCreate, receiveFile(withError, path("missing/IN.TB"), {}));
  EXPECT_EQ("rec" + std::string(5, '\x18'), peer_->sentText());
  EXPECT_EQ(76, why);  // path not found
}

TEST_F(ReceiveFileTest, AnnouncementWithinSixtySeconds) {
  peer_->deliverAt(59'000'000, "se");
  peer_->deliverAt(59'500'000, "nd");
  sender_ = std::make_unique<ScriptedSender>(platform_, *peer_, "x");
  EXPECT_EQ(ReceiveResult::kComplete, receive());

  peer_->takeSentText();
  const Micros start = platform_.now();
  peer_->deliverAt(start + 62'000'000, "send");
  EXPECT_EQ(ReceiveResult::kAbandoned, receive());
  EXPECT_EQ("", peer_->sentText());
  EXPECT_LE(platform_.now() - start, 62'000'000);
  EXPECT_GT(platform_.now() - start, 60'000'000);
}

// A lost carrier abandons the transfer wherever the door is waiting.
TEST_F(ReceiveFileTest, LostCarrierAbandons) {
  for (Micros at : {Micros{30'000'000}, Micros{1'000'000}, Micros{8 * kTickMicros}}) {
    SCOPED_TRACE(at);
    peer_->setCarrier(true);
    const Micros start = platform_.now();
    if (at == 30'000'000) {  // in the announcement wait
      peer_->dropCarrierAt(start + at);
    } else {  // in the request phase, or in the middle of block 2
      ScriptedSender& s = sender(pattern(300));
      s.ignoredRequests = at == 1'000'000 ? 10 : 0;
      s.shape = [&](int index, int, const std::string& block) {
        if (index == 1) {
          peer_->dropCarrierAt(platform_.now() + at);
          return std::vector<Piece>{{0, block.substr(0, 50)}};
        }
        return std::vector<Piece>{{0, block}};
      };
      if (at == 1'000'000) peer_->dropCarrierAt(start + at);
    }
    EXPECT_EQ(ReceiveResult::kAbandoned, receive());
    EXPECT_LT(platform_.now() - start, at + 2'000'000);
  }
}

// Bytes that came in during the door's own carrier check are answered at
// once, not when the wait runs out: the announcement, each block, the EOT.
TEST_F(ReceiveFileTest, BytesTakenInByTheCarrierCheckAreAnsweredAtOnce) {
  sender_ = std::make_unique<ScriptedSender>(platform_, *peer_, pattern(1000));
  sender_->shape = [](int, int, const std::string& block) {
    return std::vector<Piece>{{0, block, true}};
  };
  peer_->deliverAtCarrierCheck("send");
  EXPECT_EQ(ReceiveResult::kComplete, receive());
  EXPECT_EQ(padded(pattern(1000)), readFile("IN.TB"));
  const std::vector<platform::SimulatedPeer::Sent>& sent = peer_->sent();
  ASSERT_EQ(3u + 1 + 8 + 1, sent.size());  // rec, C, 8 ACKs, the ACK of EOT
  EXPECT_EQ(0, sent[0].at);
  EXPECT_EQ(sent[3].at, sent.back().at);  // the purge before C is the only wait
}

// A sender that never stops is cut off before the file passes the limit.
TEST_F(ReceiveFileTest, SizeLimitCancelsAndKeepsNothingPastIt) {
  struct Case {
    const char* setting;  // nullptr: unset
    int keptBlocks;
  } cases[] = {{nullptr, 512}, {"65536", 512}, {"300", 2}, {"256", 2}, {"0", 0}, {"1e6", 512}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting ? c.setting : "unset");
    if (c.setting)
      platform_.setEnvironment("TALVENIK_RECEIVE_LIMIT", c.setting);
    else
      platform_.unsetEnvironment("TALVENIK_RECEIVE_LIMIT");
    peer_->takeSentText();
    sender(pattern(600 * 128));
    EXPECT_EQ(ReceiveResult::kTooManyErrors, receive());
    EXPECT_EQ("C" + std::string(static_cast<size_t>(c.keptBlocks), 'A') + "XXXXX", doorControls());
    EXPECT_TRUE(pattern(static_cast<size_t>(c.keptBlocks) * 128) == readFile("IN.TB"));
  }
}

// A block the disk does not take cancels right after its ACK: five CAN,
// result 1 (the file refused), the file closed with what was stored before.
TEST_F(ReceiveFileTest, FailedWriteCancelsAtOnce) {
  platform::FaultyFileSystem faulty(platform_.files());
  toolbox::FileLayer files(faulty);
  ScriptedSender& s = sender(pattern(3 * 128));
  // Armed as the third block is shaped, right after the second one's ACK:
  // the door's next file call, the second block's write, fails.
  s.shape = [&](int index, int, const std::string& block) {
    if (index == 2) faulty.failCall(1, {}, platform::FaultyFileSystem::Persistence::kOnce);
    return std::vector<Piece>{{0, block}};
  };
  EXPECT_EQ(ReceiveResult::kCannotCreate,
            receiveFile({serial_, files, video_, platform_}, path("IN.TB"), {}));
  EXPECT_EQ("CAAXXXXX", doorControls());
  EXPECT_TRUE(faulty.faulted());
  EXPECT_EQ(pattern(128), readFile("IN.TB"));
  // Closed: another writer may open it.
  EXPECT_GE(files.openFile(path("IN.TB"), 1, 1), 0);
}

TEST_F(ReceiveFileTest, StatusTextOnItsRow) {
  sender("x");
  EXPECT_EQ(ReceiveResult::kComplete, receive("Receiving old Puzzle"));
  const platform::VideoMemory& video = platform_.simulatedConsole().video();
  const std::string text = " Receiving old Puzzle \xFE Block 1 Received ";
  const int from = 23 * 80 + (80 - static_cast<int>(text.size()) + 2) / 2 - 1;
  std::string row;
  for (int i = 0; i < static_cast<int>(text.size()); ++i)
    row += static_cast<char>(video.character(from + i));
  EXPECT_EQ(text, row);
  EXPECT_EQ(10, video.attribute(from + 1));
  EXPECT_EQ(96, video.attribute(23 * 80));
  EXPECT_EQ(96, video.attribute(23 * 80 + 78));
  EXPECT_NE(96, video.attribute(23 * 80 + 79));  // width 79
}

}  // namespace
}  // namespace talvenik::transfer
