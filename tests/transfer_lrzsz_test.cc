// The door's XMODEM side against lrzsz's sx and rx: on a kernel pty in
// both directions with the CRC and the checksum, through a relay that drops,
// changes and delays bytes, and over telnet.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <thread>

#include "display/direct_video.h"
#include "lrzsz_peer.h"
#include "platform/host_platform.h"
#include "quiet_line_fast_forward.h"
#include "platform/scratch_directory.h"
#include "serial/port_driver.h"
#include "toolbox/file_layer.h"
#include "transfer/file_transfer.h"

namespace talvenik::tests {
namespace {

std::string pattern(size_t n) {
  std::string text(n, '\0');
  for (size_t i = 0; i < n; ++i) text[i] = static_cast<char>((i * 13 + i / 256) & 0xFF);
  return text;
}

std::string padded(const std::string& data) {
  std::string text = data;
  text.resize(data.empty() ? 128 : (data.size() + 127) / 128 * 128, '\x1A');
  return text;
}

// One transfer between the door and sx or rx, the door on a line of its
// own, as a caller's call is.
class LrzszTransfer : public platform::ScratchDirectory {
 public:
  LrzszTransfer() {
    available = onPath("sx") && onPath("rx");
    setenv("TALVENIK_RECEIVE_LIMIT", "1048576", 1);
  }
  ~LrzszTransfer() {
    serial_.closePort();
    if (doorEnd_ >= 0) close(doorEnd_);
    if (farEnd_ >= 0) close(farEnd_);
  }

  bool available = false;

  // A pty for the door; or, with telnet, a socket the door speaks telnet on.
  bool openLine(bool telnet) {
    if (telnet) {
      int ends[2];
      if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return false;
      doorEnd_ = ends[0];
      farEnd_ = ends[1];
      setenv("TALVENIK_COM1", ("telnet:fd:" + std::to_string(doorEnd_)).c_str(), 1);
    } else {
      pty_ = std::make_unique<PtyPair>();
      if (pty_->slave.empty()) return false;
      setenv("TALVENIK_COM1", pty_->slave.c_str(), 1);
    }
    serial_.openPort("COM1:19200,N,8,1,RB1024,RTS");
    if (serial_.lastSerialError() != 0) return false;
    return true;
  }
  int farLine() const { return pty_ ? pty_->master : farEnd_; }

  // The door receives what sx sends of data. Returns the door's result.
  transfer::ReceiveResult doorReceives(const std::string& data, RelayOptions options, RelayResult* relayed) {
    writeFile("sent", data);
    LrzszProgram sx({"sx", "-X", "-q", path("sent")});
    options.doorReceives = true;
    // sx sends nothing more until the door answers (or for a minute, longer
    // than any wait of the door as receiver): the door's waits on a line
    // gone quiet, its purges among them, need not take their full length.
    clock_.enable(QuietLineFastForward::kQuietUntilAnswered);
    std::atomic<bool> done = false;
    options.doorDone = &done;
    std::thread farEnd([&] { *relayed = relay(farLine(), sx, options); });
    const transfer::ReceiveResult result = transfer::receiveFile(services(), path("IN.TB"), {});
    done = true;
    farEnd.join();
    return result;
  }

  // The door sends data to rx, which keeps it in "got".
  transfer::SendResult doorSends(const std::string& data, bool crc, RelayOptions options, RelayResult* relayed) {
    writeFile("OUT.TB", data);
    std::filesystem::remove(path("got"));
    std::vector<std::string> argv = {"rx", "-X", "-U", "-q", "-t", "30"};
    if (crc) argv.push_back("-c");
    argv.push_back(path("got"));
    LrzszProgram rx(argv);
    options.doorReceives = false;
    options.doorOpens = path("OUT.TB");
    // rx answers a block within seconds on its own clock, so the door's
    // waits keep real time, unless rx is stuck asking for a first block.
    options.onStuck = [this] { clock_.leapEveryWait(); };
    std::atomic<bool> done = false;
    options.doorDone = &done;
    std::thread farEnd([&] { *relayed = relay(farLine(), rx, options); });
    const transfer::SendResult result = transfer::sendFile(services(), path("OUT.TB"), {});
    done = true;
    farEnd.join();
    return result;
  }

 private:
  transfer::TransferServices services() { return {serial_, files_, video_, clock_}; }

  std::unique_ptr<PtyPair> pty_;
  int doorEnd_ = -1;
  int farEnd_ = -1;
  platform::HostPlatform platform_{"/proc/self/exe"};
  QuietLineFastForward clock_{platform_};
  serial::SerialDriver serial_{clock_};
  toolbox::FileLayer files_{platform_.files()};
  display::DirectVideo video_{clock_};
};

struct Case {
  bool doorSends;
  bool crc;
  size_t size;
};

std::string caseName(const testing::TestParamInfo<Case>& info) {
  return std::string(info.param.doorSends ? "DoorToRx" : "SxToDoor") +
         (info.param.crc ? "Crc" : "Checksum") + std::to_string(info.param.size);
}

class LrzszInteropTest : public ::testing::TestWithParam<Case> {};

// What arrives is the file padded with SUB to whole blocks. The door picks
// the checksum as receiver only after four unanswered C, which the relay
// swallows; the door's waits for them pass in half a second each (the
// fallback's timing is checked in virtual time with the transfer's own tests).
TEST_P(LrzszInteropTest, FileArrivesPadded) {
  const Case c = GetParam();
  LrzszTransfer t;
  if (!t.available) GTEST_SKIP() << "lrzsz's sx and rx are not installed";
  ASSERT_TRUE(t.openLine(false));
  RelayResult relayed;
  RelayOptions options;
  options.limit = milliseconds(60000);
  if (c.doorSends) {
    EXPECT_EQ(transfer::SendResult::kComplete, t.doorSends(pattern(c.size), c.crc, options, &relayed));
    EXPECT_EQ(0, relayed.status);
    EXPECT_TRUE(padded(pattern(c.size)) == t.readFile("got")) << t.readFile("got").size();
  } else {
    if (!c.crc) options.swallowRequests = 4;
    EXPECT_EQ(transfer::ReceiveResult::kComplete, t.doorReceives(pattern(c.size), options, &relayed));
    EXPECT_EQ(0, relayed.status);
    EXPECT_TRUE(padded(pattern(c.size)) == t.readFile("IN.TB")) << t.readFile("IN.TB").size();
  }
}

std::vector<Case> interopCases() {
  std::vector<Case> cases;
  for (bool crc : {true, false}) {
    for (size_t size : {0, 1, 128, 129, 300, 65536}) cases.push_back({true, crc, size});
    // sx refuses to send an empty file.
    for (size_t size : {1, 128, 129, 300, 65536}) cases.push_back({false, crc, size});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(BothWays, LrzszInteropTest, testing::ValuesIn(interopCases()), caseName);

struct FaultCase {
  bool doorSends;
  bool crc;
  uint32_t seed;
  double corrupt;
  double drop;
  double delay;
};

class LrzszFaultTest : public ::testing::TestWithParam<FaultCase> {};

// Through a relay that damages bytes both ways, a transfer delivers the file
// intact or ends with one of its failure results; a damaged file is never
// reported as received. In checksum mode damage is one byte a block, which
// the checksum always catches.
TEST_P(LrzszFaultTest, IntactOrAFailureResult) {
  const FaultCase c = GetParam();
  SCOPED_TRACE(testing::Message() << "seed " << c.seed << ", corrupt " << c.corrupt << ", drop "
                                  << c.drop << ", delay " << c.delay);
  LrzszTransfer t;
  if (!t.available) GTEST_SKIP() << "lrzsz's sx and rx are not installed";
  ASSERT_TRUE(t.openLine(false));
  Faults faults;
  faults.corrupt = c.corrupt;
  faults.drop = c.drop;
  faults.delay = c.delay;
  faults.spacing = c.crc ? 0 : 140;
  RelayOptions options;
  options.seed = c.seed;
  options.toDoor = faults;
  options.toProgram = faults;
  options.limit = milliseconds(150000);
  const std::string data = pattern(16 * 128 + 40);
  RelayResult relayed;
  if (c.doorSends) {
    const transfer::SendResult result = t.doorSends(data, c.crc, options, &relayed);
    EXPECT_TRUE(result == transfer::SendResult::kComplete || result == transfer::SendResult::kTimedOut ||
                result == transfer::SendResult::kTooManyRetries || result == transfer::SendResult::kCancelled)
        << static_cast<int>(result);
    if (result == transfer::SendResult::kComplete && relayed.status == 0) {
      EXPECT_TRUE(padded(data) == t.readFile("got"));
    }
  } else {
    const transfer::ReceiveResult result = t.doorReceives(data, options, &relayed);
    EXPECT_TRUE(result == transfer::ReceiveResult::kComplete || result == transfer::ReceiveResult::kTooManyErrors ||
                result == transfer::ReceiveResult::kCancelled)
        << static_cast<int>(result);
    const std::string got = t.readFile("IN.TB");
    if (result == transfer::ReceiveResult::kComplete) {
      EXPECT_TRUE(padded(data) == got) << got.size() << " bytes";
    } else {
      // What was stored before the end is the file's beginning.
      EXPECT_TRUE(padded(data).starts_with(got)) << got.size() << " bytes";
    }
  }
  RecordProperty("damaged", relayed.damaged);
}

std::vector<FaultCase> faultCases() {
  std::vector<FaultCase> cases;
  for (uint32_t seed : {1u, 2u, 3u, 4u}) {
    cases.push_back({true, true, seed, 0.003, 0.0005, 0.002});
    cases.push_back({false, true, seed, 0.003, 0.0005, 0.002});
    cases.push_back({true, false, seed, 0.004, 0, 0.002});
  }
  return cases;
}

std::string faultName(const testing::TestParamInfo<FaultCase>& info) {
  return std::string(info.param.doorSends ? "DoorToRx" : "SxToDoor") +
         (info.param.crc ? "Crc" : "Checksum") + "Seed" + std::to_string(info.param.seed);
}

INSTANTIATE_TEST_SUITE_P(Seeds, LrzszFaultTest, testing::ValuesIn(faultCases()), faultName);

// Telnet doubles 0xFF on the line; a file of nothing else crosses intact.
TEST(LrzszTelnetTest, FileOfFfBytesCrossesBothWays) {
  const std::string data(1000, '\xFF');
  for (bool doorSends : {true, false}) {
    SCOPED_TRACE(doorSends ? "door to rx" : "sx to door");
    LrzszTransfer t;
    if (!t.available) GTEST_SKIP() << "lrzsz's sx and rx are not installed";
    ASSERT_TRUE(t.openLine(true));
    RelayOptions options;
    options.telnet = true;
    RelayResult relayed;
    if (doorSends) {
      EXPECT_EQ(transfer::SendResult::kComplete, t.doorSends(data, true, options, &relayed));
      EXPECT_TRUE(padded(data) == t.readFile("got"));
    } else {
      EXPECT_EQ(transfer::ReceiveResult::kComplete, t.doorReceives(data, options, &relayed));
      EXPECT_TRUE(padded(data) == t.readFile("IN.TB"));
    }
    EXPECT_EQ(0, relayed.status);
  }
}

}  // namespace
}  // namespace talvenik::tests
