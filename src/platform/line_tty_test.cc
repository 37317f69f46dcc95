// The terminal backend on a real kernel pty: settings land in termios as the
// device reports them, bytes pass untouched, and closing gives the device
// back as it was found.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/host_platform.h"
#include "platform/line_posix.h"

namespace talvenik::platform {
namespace {

class PtyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master_, 0);
    ASSERT_EQ(0, grantpt(master_));
    ASSERT_EQ(0, unlockpt(master_));
    slavePath_ = ptsname(master_);
    // A second holder of the slave, as the board would be, to look at the
    // device from outside the line.
    watcher_ = open(slavePath_.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(watcher_, 0);
  }

  void TearDown() override {
    if (watcher_ >= 0) close(watcher_);
    if (master_ >= 0) close(master_);
  }

  std::unique_ptr<Line> openSlave() {
    LineOpenError error = LineOpenError::kBadSpec;
    std::unique_ptr<Line> line = openHostLine(slavePath_, &error);
    EXPECT_EQ(LineOpenError::kNone, error);
    return line;
  }

  termios deviceTermios() {
    termios t{};
    EXPECT_EQ(0, tcgetattr(watcher_, &t));
    return t;
  }

  // Reads what arrives on fd until count bytes came or half a second passed.
  static std::string readFrom(int fd, size_t count) {
    std::string got;
    while (got.size() < count) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 500) <= 0) break;
      char buffer[512];
      const ssize_t n = read(fd, buffer, sizeof buffer);
      if (n <= 0) break;
      got.append(buffer, static_cast<size_t>(n));
    }
    return got;
  }

  int master_ = -1;
  int watcher_ = -1;
  std::string slavePath_;
};

// A pty keeps 8 bits without parity whatever it is told, so the data format
// reaches a real serial device through these flags alone.
TEST(TermiosFormatTest, DataFormatsBecomeControlFlagsAndBack) {
  struct Case {
    LineSettings format;
    unsigned flags;
  };
  const Case cases[] = {
      {{0, 'E', 7, 1}, CS7 | PARENB},
      {{0, 'N', 8, 1}, CS8},
      {{0, 'O', 5, 2}, CS5 | PARENB | PARODD | CSTOPB},
      {{0, 'N', 6, 2}, CS6 | CSTOPB},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, c.format.parity) + std::to_string(c.format.dataBits));
    EXPECT_EQ(c.flags, termiosFormatFlags(c.format));
    EXPECT_EQ(c.format, formatOfTermiosFlags(c.flags));
  }
}

TEST_F(PtyTest, LineSettingsBecomeTheDevicesTermios) {
  struct Case {
    LineSettings settings;
    speed_t speed;
  };
  const Case cases[] = {
      {{2400, 'E', 7, 1}, B2400},
      {{19200, 'N', 8, 1}, B19200},
      {{2400, 'N', 8, 2}, B2400},
  };
  std::unique_ptr<Line> line = openSlave();
  ASSERT_TRUE(line);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings.baud * 10 + c.settings.stopBits);
    ASSERT_TRUE(line->applySettings(c.settings));
    const termios t = deviceTermios();
    EXPECT_EQ(c.speed, cfgetospeed(&t));
    EXPECT_EQ(c.speed, cfgetispeed(&t));
    EXPECT_EQ(c.settings.stopBits == 2, (t.c_cflag & CSTOPB) != 0);
    EXPECT_FALSE(t.c_lflag & (ICANON | ECHO | ISIG));
    EXPECT_FALSE(t.c_iflag & (IXON | ICRNL));
    // The kernel's pty keeps 8 bits without parity whatever it is told.
    EXPECT_EQ(CS8, t.c_cflag & CSIZE);
    EXPECT_FALSE(t.c_cflag & PARENB);
    EXPECT_EQ((LineSettings{c.settings.baud, 'N', 8, c.settings.stopBits}),
              line->currentSettings());
  }
}

TEST_F(PtyTest, SpeedWithoutAClassicConstantIsAppliedExactly) {
  std::unique_ptr<Line> line = openSlave();
  ASSERT_TRUE(line);
  const LineSettings odd{14400, 'N', 8, 1};
  ASSERT_TRUE(line->applySettings(odd));
  EXPECT_EQ(odd, line->currentSettings());
}

TEST_F(PtyTest, ClosingPutsTheDeviceBackAsFound) {
  termios found = deviceTermios();
  cfsetospeed(&found, B9600);
  cfsetispeed(&found, B9600);
  found.c_cflag |= HUPCL;
  ASSERT_EQ(0, tcsetattr(watcher_, TCSANOW, &found));
  found = deviceTermios();
  {
    std::unique_ptr<Line> line = openSlave();
    ASSERT_TRUE(line);
    EXPECT_FALSE(deviceTermios().c_lflag & ICANON);
    EXPECT_FALSE(deviceTermios().c_cflag & HUPCL);
    ASSERT_TRUE(line->applySettings({2400, 'E', 7, 1}));
  }
  const termios after = deviceTermios();
  EXPECT_EQ(found.c_iflag, after.c_iflag);
  EXPECT_EQ(found.c_oflag, after.c_oflag);
  EXPECT_EQ(found.c_cflag, after.c_cflag);
  EXPECT_EQ(found.c_lflag, after.c_lflag);
  EXPECT_EQ(0, std::memcmp(found.c_cc, after.c_cc, sizeof found.c_cc));
  EXPECT_EQ(B9600, cfgetospeed(&after));
}

TEST_F(PtyTest, EveryByteValuePassesUnchangedBothWays) {
  std::unique_ptr<Line> line = openSlave();
  ASSERT_TRUE(line);
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));

  ASSERT_EQ(256, write(master_, all.data(), all.size()));
  std::string received;
  for (int tries = 0; tries < 100 && received.size() < all.size(); ++tries) {
    pollfd p{line->waitDescriptor(), POLLIN, 0};
    poll(&p, 1, 10);
    uint8_t buffer[512];
    const size_t n = line->receive(buffer, sizeof buffer);
    received.append(reinterpret_cast<char*>(buffer), n);
  }
  EXPECT_EQ(all, received);

  for (char c : all) {
    ASSERT_TRUE(line->transmitReady());
    ASSERT_TRUE(line->transmit(static_cast<uint8_t>(c)));
  }
  EXPECT_EQ(all, readFrom(master_, all.size()));
}

TEST_F(PtyTest, CarrierIsTheFarEndsPresence) {
  std::unique_ptr<Line> line = openSlave();
  ASSERT_TRUE(line);
  EXPECT_TRUE(line->carrierPresent());
  EXPECT_TRUE(line->clearToSend());  // no modem lines to hold it
  line->setRequestToSend(false);
  EXPECT_FALSE(line->requestToSend());
  close(master_);
  master_ = -1;
  EXPECT_FALSE(line->carrierPresent());
}

TEST_F(PtyTest, HangupSignalLosesTheCarrier) {
  EXPECT_EXIT(
      {
        std::unique_ptr<Line> line = openSlave();
        if (!line || !line->carrierPresent()) std::_Exit(2);
        std::raise(SIGHUP);
        std::_Exit(line->carrierPresent() ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "");
}

// A lost line reports its hang-up (or end of file) at once on every poll.
// It may end one wait; after that a loop that is not looking at the carrier
// must still sleep to its deadline rather than spin.
TEST_F(PtyTest, PlatformWaitsDoNotSpinOnALostLine) {
  int pair[2];
  ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM, 0, pair));
  struct Case {
    std::string lineName;
    int* farEnd;
  };
  Case cases[] = {{slavePath_, &master_}, {"fd:" + std::to_string(pair[0]), &pair[1]}};
  // No terminal of the test's own for the sysop's screen.
  setenv("TALVENIK_COM0", "stdio", 1);
  for (Case& c : cases) {
    SCOPED_TRACE(c.lineName);
    HostPlatform platform("");
    LineOpenError error = LineOpenError::kBadSpec;
    std::unique_ptr<Line> line = platform.openLine(c.lineName, &error);
    ASSERT_TRUE(line);
    close(*c.farEnd);
    *c.farEnd = -1;
    const Micros end = platform.now() + 200'000;
    int passes = 0;
    while (platform.now() < end && passes < 1000) {
      platform.wait(end);
      ++passes;
    }
    EXPECT_LE(passes, 3);
    EXPECT_FALSE(line->carrierPresent());
  }
  unsetenv("TALVENIK_COM0");
  close(pair[0]);
}

TEST(HostLineTest, OpenFailuresSayWhy) {
  char plain[] = "/tmp/talvenik-line-XXXXXX";
  const int fd = mkstemp(plain);
  ASSERT_GE(fd, 0);
  close(fd);
  struct Case {
    std::string lineName;
    LineOpenError error;
  };
  const Case cases[] = {
      {"/nonexistent/ttyS9", LineOpenError::kNoDevice},
      {plain, LineOpenError::kNotALine},
      {"", LineOpenError::kBadSpec},
      {"fd:x", LineOpenError::kBadSpec},
      {"fd:987", LineOpenError::kNoDevice},
      {"tcp:nowhere", LineOpenError::kBadSpec},
      {"telnet:", LineOpenError::kBadSpec},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lineName);
    LineOpenError error = LineOpenError::kNone;
    EXPECT_EQ(nullptr, openHostLine(c.lineName, &error));
    EXPECT_EQ(c.error, error);
  }
  unlink(plain);
}

}  // namespace
}  // namespace talvenik::platform
