// The door's XMODEM side against lrzsz's sx and rx on a kernel pty, in both
// directions, with the CRC and (door sending) the checksum.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <thread>

#include "display/direct_video.h"
#include "lrzsz_peer.h"
#include "platform/host_platform.h"
#include "platform/scratch_directory.h"
#include "serial/port_driver.h"
#include "toolbox/file_layer.h"
#include "transfer/file_transfer.h"

namespace talvenik::tests {
namespace {

using std::chrono::milliseconds;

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

class LrzszTransferTest : public ::testing::Test, public platform::ScratchDirectory {
 protected:
  void SetUp() override {
    if (!onPath("sx") || !onPath("rx")) GTEST_SKIP() << "lrzsz's sx and rx are not installed";
  }

  // Every case on a line of its own, as a caller's call is.
  void openLine() {
    serial_.closePort();
    pty_ = std::make_unique<PtyPair>();
    ASSERT_FALSE(pty_->slave.empty());
    setenv("TALVENIK_COM1", pty_->slave.c_str(), 1);
    serial_.openPort("COM1:19200,N,8,1,RB1024,RTS");
    ASSERT_EQ(0, serial_.lastSerialError());
  }

  transfer::TransferServices services() { return {serial_, files_, video_, platform_}; }

  std::unique_ptr<PtyPair> pty_;
  platform::HostPlatform platform_{"/proc/self/exe"};
  serial::SerialDriver serial_{platform_};
  toolbox::FileLayer files_{platform_.files()};
  display::DirectVideo video_{platform_};
};

const size_t kSizes[] = {0, 1, 128, 129, 5000};

TEST_F(LrzszTransferTest, DoorSendsToRx) {
  for (bool crc : {true, false}) {
    for (size_t size : kSizes) {
      SCOPED_TRACE(testing::Message() << size << " bytes, " << (crc ? "CRC" : "checksum"));
      openLine();
      writeFile("OUT.TB", pattern(size));
      std::filesystem::remove(path("got"));
      int rxStatus = -2;
      std::thread farEnd([&] {
        if (!readUntil(pty_->master, "send", milliseconds(3000))) return;
        writeAll(pty_->master, "rec");
        // Lets the door take the answer and clear its buffer before rx asks.
        usleep(100'000);
        std::vector<std::string> argv = {"rx", "-X", "-U", "-q", "-t", "30"};
        if (crc) argv.push_back("-c");
        argv.push_back(path("got"));
        rxStatus = runOnLine(argv, pty_->master, milliseconds(15000));
        // A far end that gave up cancels, so that the door's wait for its
        // reply ends now and the case fails at once instead of after a minute.
        if (rxStatus != 0) writeAll(pty_->master, std::string(10, '\x18'));
      });
      const int result = transfer::sendFile(services(), path("OUT.TB"), "", 0, 0, 0, 0);
      farEnd.join();
      EXPECT_EQ(transfer::kSendComplete, result);
      EXPECT_EQ(0, rxStatus);
      EXPECT_TRUE(padded(pattern(size)) == readFile("got")) << readFile("got").size() << " bytes";
    }
  }
}

TEST_F(LrzszTransferTest, DoorReceivesFromSx) {
  // sx refuses to send an empty file, so the door's empty case is sent only.
  for (size_t size : {1, 128, 129, 5000}) {
    SCOPED_TRACE(testing::Message() << size << " bytes");
    openLine();
    writeFile("sent", pattern(size));
    int sxStatus = -2;
    std::thread farEnd([&] {
      writeAll(pty_->master, "send");
      if (!readUntil(pty_->master, "rec", milliseconds(3000))) return;
      // Lets the door make and open the file before sx is forked: a child
      // forked while the door's thread holds a file's lock descriptor for a
      // moment would hold the lock until it execs, and the door's next open
      // of that file would meet it. (The door itself never forks.)
      usleep(300'000);
      sxStatus = runOnLine({"sx", "-X", "-q", path("sent")}, pty_->master, milliseconds(15000));
      if (sxStatus != 0) writeAll(pty_->master, std::string(10, '\x18'));
    });
    const int result = transfer::receiveFile(services(), path("IN.TB"), "", 0, 0, 0, 0);
    farEnd.join();
    EXPECT_EQ(transfer::kReceiveComplete, result);
    EXPECT_EQ(0, sxStatus);
    EXPECT_TRUE(padded(pattern(size)) == readFile("IN.TB")) << readFile("IN.TB").size() << " bytes";
  }
}

}  // namespace
}  // namespace talvenik::tests
