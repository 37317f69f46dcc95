// Stream lines: inherited descriptors, stdio and TCP, on real sockets and
// pipes.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/host_platform.h"

namespace talvenik::platform {
namespace {

// Takes what the line has within half a second.
std::string receiveAll(Line& line, size_t expected) {
  std::string got;
  // Each try waits at most 10 ms, so 50 tries make up the half second. Once the far end has
  // closed, poll returns at once and receive gives 0, so the tries run out much sooner.
  for (int tries = 0; tries < 50 && got.size() < expected; ++tries) {
    pollfd p{line.waitDescriptor(), POLLIN, 0};
    poll(&p, 1, 10);
    uint8_t buffer[256];
    const size_t n = line.receive(buffer, sizeof buffer);
    got.append(reinterpret_cast<char*>(buffer), n);
  }
  return got;
}

// An ASSERT that fails here returns from this helper only; the calling test goes on and shows the
// missing bytes in its own comparison.
void transmitAll(Line& line, const std::string& text) {
  for (char c : text) {
    ASSERT_TRUE(line.transmitReady());
    ASSERT_TRUE(line.transmit(static_cast<uint8_t>(c)));
  }
}

// The far end's descriptor is left blocking, so each read waits for poll first. A timeout, end of
// file or error returns what has come so far, and the caller's comparison shows the shortfall.
std::string readSocket(int fd, size_t expected) {
  std::string got;
  while (got.size() < expected) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 500) <= 0) break;
    char buffer[256];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    got.append(buffer, static_cast<size_t>(n));
  }
  return got;
}

TEST(StreamLineTest, InheritedSocketCarriesBytesAndIsGivenBackAsFound) {
  int pair[2];
  ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM, 0, pair));
  const int found = fcntl(pair[0], F_GETFL);
  // Were the socket non-blocking already, the check inside the block below would prove nothing.
  ASSERT_FALSE(found & O_NONBLOCK);
  {
    std::unique_ptr<Line> line = openHostLine("fd:" + std::to_string(pair[0]), nullptr);
    ASSERT_TRUE(line);
    EXPECT_TRUE(fcntl(pair[0], F_GETFL) & O_NONBLOCK);
    ASSERT_EQ(3, write(pair[1], "abc", 3));
    EXPECT_EQ("abc", receiveAll(*line, 3));
    transmitAll(*line, "xyz");
    EXPECT_EQ("xyz", readSocket(pair[1], 3));
    EXPECT_TRUE(line->carrierPresent());
  }
  // On a closed descriptor fcntl gives -1, so this one comparison covers both the flags and the
  // descriptor being left open.
  EXPECT_EQ(found, fcntl(pair[0], F_GETFL));  // still open, flags as found
  close(pair[0]);
  close(pair[1]);
}

TEST(StreamLineTest, FarEndClosingLosesTheCarrierAfterItsLastBytes) {
  int pair[2];
  ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM, 0, pair));
  std::unique_ptr<Line> line = openHostLine("fd:" + std::to_string(pair[0]), nullptr);
  ASSERT_TRUE(line);
  ASSERT_EQ(3, write(pair[1], "bye", 3));
  close(pair[1]);
  // The poll in carrierPresent() sees the hang-up while "bye" is still unread. receive() does not
  // look at the lost carrier, so the bytes can still be taken afterwards.
  EXPECT_FALSE(line->carrierPresent());
  EXPECT_EQ("bye", receiveAll(*line, 3));
  // Writing to the vanished far end fails quietly instead of raising SIGPIPE.
  EXPECT_TRUE(line->transmitReady());
  EXPECT_FALSE(line->transmit('x'));
  // The line goes before its descriptor: its destructor sets the saved flags on that number, which
  // must still be open and still be the same socket.
  line.reset();
  close(pair[0]);
}

TEST(StreamLineTest, RunsGoOutInOneWriteAndVanishWithTheFarEnd) {
  int pair[2];
  ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM, 0, pair));
  std::unique_ptr<Line> line = openHostLine("fd:" + std::to_string(pair[0]), nullptr);
  ASSERT_TRUE(line);
  ASSERT_TRUE(line->takesRuns());
  const std::string block(133, '\x5A');
  EXPECT_EQ(133u, line->transmitRun(reinterpret_cast<const uint8_t*>(block.data()), block.size()));
  EXPECT_EQ(block, readSocket(pair[1], 133));
  // Nothing asks for the carrier after this close, so the run itself meets the loss: send fails
  // and the full count of 3 is returned.
  close(pair[1]);
  // Bytes for a far end that is gone are taken and go nowhere.
  EXPECT_EQ(3u, line->transmitRun(reinterpret_cast<const uint8_t*>("xyz"), 3));
  line.reset();
  close(pair[0]);
}

TEST(StreamLineTest, StdioToAVanishedReaderDoesNotEndTheProcess) {
  // The block runs in a child process, so replacing stdin and stdout leaves the test runner's own
  // alone. The child keeps in[1] open, so its input shows no hang-up and the carrier is there
  // until the write fails. A pipe is written with write(), which has no MSG_NOSIGNAL; only the
  // SIGPIPE disposition set when the line opens keeps the child alive to exit with 0.
  EXPECT_EXIT(
      {
        int in[2];
        int out[2];
        if (pipe(in) != 0 || pipe(out) != 0) std::_Exit(2);
        dup2(in[0], STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);  // nobody reads the door's output
        std::unique_ptr<Line> line = openHostLine("stdio", nullptr);
        if (!line || !line->carrierPresent()) std::_Exit(3);
        const bool written = line->transmit('x');  // EPIPE, not SIGPIPE
        std::_Exit(written || line->carrierPresent() ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "");
}

class TcpLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener_, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port was left 0, so the kernel picks a free one; getsockname reads it back for
    // lineName().
    ASSERT_EQ(0, bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address));
    // The kernel completes a connection into the backlog before accept is called, so a test can
    // open the line and accept it on one thread.
    ASSERT_EQ(0, listen(listener_, 1));
    socklen_t size = sizeof address;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
  }
  void TearDown() override {
    if (listener_ >= 0) close(listener_);
  }
  std::string lineName() const { return "tcp:127.0.0.1:" + std::to_string(port_); }

  int listener_ = -1;
  int port_ = 0;
};

TEST_F(TcpLineTest, ConnectsAndLosesTheCarrierWhenTheFarEndHangsUp) {
  // Starts as a failure, so that kNone afterwards shows the opener wrote it.
  LineOpenError error = LineOpenError::kBadSpec;
  std::unique_ptr<Line> line = openHostLine(lineName(), &error);
  ASSERT_TRUE(line);
  EXPECT_EQ(LineOpenError::kNone, error);
  const int far = accept(listener_, nullptr, nullptr);
  ASSERT_GE(far, 0);
  transmitAll(*line, "hello");
  EXPECT_EQ("hello", readSocket(far, 5));
  ASSERT_EQ(2, write(far, "ok", 2));
  EXPECT_EQ("ok", receiveAll(*line, 2));
  EXPECT_TRUE(line->carrierPresent());
  close(far);
  // Gives the close time to arrive: poll wakes for it, and the read of 0 bytes marks the far end
  // gone.
  receiveAll(*line, 1);
  EXPECT_FALSE(line->carrierPresent());
}

TEST_F(TcpLineTest, RefusedConnectionIsSaidSo) {
  close(listener_);
  // Keeps TearDown from closing the same number again; port_ still names the port where nobody
  // listens now.
  listener_ = -1;
  LineOpenError error = LineOpenError::kNone;
  EXPECT_EQ(nullptr, openHostLine(lineName(), &error));
  EXPECT_EQ(LineOpenError::kRefused, error);
  EXPECT_EQ("connection refused", lineOpenErrorText(error));
}

}  // namespace
}  // namespace talvenik::platform
