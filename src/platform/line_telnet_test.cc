// Telnet lines over a socket pair, against a telnet client made with the
// same library on the far side, and against raw bytes where the exact
// protocol matters.
// libtelnet.h uses size_t without including its definition.
// clang-format off
#include <stddef.h>
#include <libtelnet.h>
// clang-format on
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "platform/host_platform.h"

namespace talvenik::platform {
namespace {

constexpr char kIac = '\xFF';
constexpr char kWill = '\xFB';
constexpr char kWont = '\xFC';
constexpr char kDo = '\xFD';
constexpr char kDont = '\xFE';

// A telnet client as a caller's terminal program would be: it agrees to
// binary both ways and lets the door echo.
class TelnetClient {
 public:
  explicit TelnetClient(int fd) : fd_(fd) {
    static const telnet_telopt_t kOptions[] = {
        {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
        {TELNET_TELOPT_SGA, TELNET_WONT, TELNET_DO},
        {TELNET_TELOPT_ECHO, TELNET_WONT, TELNET_DO},
        {-1, 0, 0},
    };
    telnet_ = telnet_init(kOptions, &TelnetClient::onEvent, 0, this);
  }
  ~TelnetClient() { telnet_free(telnet_); }

  void pump() {
    for (;;) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 0) <= 0) return;
      char buffer[512];
      const ssize_t n = read(fd_, buffer, sizeof buffer);
      if (n <= 0) return;
      telnet_recv(telnet_, buffer, static_cast<size_t>(n));
    }
  }

  void send(const std::string& bytes) { telnet_send(telnet_, bytes.data(), bytes.size()); }

  std::string data;
  std::set<int> willsSeen;  // options the door offered to do
  std::set<int> dosSeen;    // options the door asked the client to do

 private:
  static void onEvent(telnet_t*, telnet_event_t* event, void* self) {
    auto* client = static_cast<TelnetClient*>(self);
    switch (event->type) {
      case TELNET_EV_SEND:
        ASSERT_EQ(static_cast<ssize_t>(event->data.size),
                  write(client->fd_, event->data.buffer, event->data.size));
        break;
      case TELNET_EV_DATA:
        client->data.append(event->data.buffer, event->data.size);
        break;
      case TELNET_EV_WILL:
        client->willsSeen.insert(event->neg.telopt);
        break;
      case TELNET_EV_DO:
        client->dosSeen.insert(event->neg.telopt);
        break;
      default:
        break;
    }
  }

  int fd_;
  telnet_t* telnet_;
};

class TelnetLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM, 0, pair_));
    line_ = openHostLine("telnet:fd:" + std::to_string(pair_[0]), nullptr);
    ASSERT_TRUE(line_);
  }
  void TearDown() override {
    line_.reset();
    close(pair_[0]);
    close(pair_[1]);
  }

  // What the door receives within a few rounds, while a client is pumped.
  std::string doorReceives(size_t expected, TelnetClient* client = nullptr) {
    std::string got;
    for (int round = 0; round < 50 && (got.size() < expected || round < 3); ++round) {
      if (client) client->pump();
      pollfd p{line_->waitDescriptor(), POLLIN, 0};
      poll(&p, 1, 5);
      uint8_t buffer[512];
      got.append(reinterpret_cast<char*>(buffer), line_->receive(buffer, sizeof buffer));
    }
    return got;
  }

  std::string rawReceives() {
    std::string got;
    for (;;) {
      pollfd p{pair_[1], POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) return got;
      char buffer[512];
      const ssize_t n = read(pair_[1], buffer, sizeof buffer);
      if (n <= 0) return got;
      got.append(buffer, static_cast<size_t>(n));
    }
  }

  void rawSend(const std::string& bytes) {
    ASSERT_EQ(static_cast<ssize_t>(bytes.size()), write(pair_[1], bytes.data(), bytes.size()));
  }

  int pair_[2] = {-1, -1};
  std::unique_ptr<Line> line_;
};

TEST_F(TelnetLineTest, EveryByteValueCrossesBothWaysUnchanged) {
  TelnetClient client(pair_[1]);
  EXPECT_EQ("", doorReceives(0, &client));  // negotiation only, no data
  EXPECT_TRUE(client.willsSeen.count(TELNET_TELOPT_BINARY));
  EXPECT_TRUE(client.dosSeen.count(TELNET_TELOPT_BINARY));
  EXPECT_TRUE(client.willsSeen.count(TELNET_TELOPT_ECHO));
  EXPECT_TRUE(client.willsSeen.count(TELNET_TELOPT_SGA));

  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  all += std::string("\r\0\xFF\xFF", 4);  // pairs that NVT or IAC handling would change
  client.send(all);
  EXPECT_EQ(all, doorReceives(all.size(), &client));

  for (char c : all) {
    for (int tries = 0; tries < 100 && !line_->transmitReady(); ++tries) client.pump();
    ASSERT_TRUE(line_->transmit(static_cast<uint8_t>(c)));
  }
  for (int round = 0; round < 20 && client.data.size() < all.size(); ++round) {
    line_->transmitReady();
    client.pump();
  }
  EXPECT_EQ(all, client.data);
}

TEST_F(TelnetLineTest, CommandsAreAnsweredAndNeverReachTheDoor) {
  rawSend(std::string("a") + kIac + kDo + '\x18' + "b" + kIac + kWill + '\x1F' + "c" + kIac +
          '\xF1' + "d");  // DO TTYPE, WILL NAWS, NOP
  // A subnegotiation (NAWS 80 x 255, its 0xFF doubled) split across reads.
  rawSend(std::string("e") + kIac + '\xFA' + '\x1F' + std::string("\0P\0", 3));
  EXPECT_EQ("abcde", doorReceives(5));
  rawSend(std::string() + kIac + kIac + kIac + '\xF0' + "f");
  EXPECT_EQ("f", doorReceives(1));
  const std::string answers = rawReceives();
  EXPECT_NE(std::string::npos, answers.find(std::string() + kIac + kWont + '\x18'));
  EXPECT_NE(std::string::npos, answers.find(std::string() + kIac + kDont + '\x1F'));
}

TEST_F(TelnetLineTest, CrNulIsABareCrUntilTheFarEndSendsBinary) {
  rawSend(std::string("x\r\0y", 4));
  EXPECT_EQ("x\ry", doorReceives(3));
  rawSend(std::string() + kIac + kWill + '\x00');  // WILL BINARY
  rawSend(std::string("x\r\0y", 4));
  EXPECT_EQ(std::string("x\r\0y", 4), doorReceives(4));
}

TEST(TelnetCallerTest, TheCallersSideLetsTheBoardEchoAndSaysWhatTerminalItIs) {
  int pair[2];
  ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM, 0, pair));
  std::unique_ptr<Line> line = openHostLine("telnet-caller:fd:" + std::to_string(pair[0]), nullptr);
  ASSERT_TRUE(line);
  auto board = [&](const std::string& bytes) {
    ASSERT_EQ(static_cast<ssize_t>(bytes.size()), write(pair[1], bytes.data(), bytes.size()));
  };
  auto answers = [&] {
    uint8_t buffer[64];
    line->receive(buffer, sizeof buffer);
    std::string got;
    for (;;) {
      pollfd p{pair[1], POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) return got;
      char bytes[512];
      const ssize_t n = read(pair[1], bytes, sizeof bytes);
      if (n <= 0) return got;
      got.append(bytes, static_cast<size_t>(n));
    }
  };
  const std::string opening = answers();
  EXPECT_NE(std::string::npos, opening.find(std::string() + kIac + kDo + '\x01'));  // ECHO
  EXPECT_NE(std::string::npos, opening.find(std::string() + kIac + kWill + '\x00'));
  EXPECT_NE(std::string::npos, opening.find(std::string() + kIac + kDo + '\x00'));

  board(std::string() + kIac + kDo + '\x1F' + kIac + kDo + '\x18');        // DO NAWS, DO TTYPE
  board(std::string() + kIac + '\xFA' + '\x18' + '\x01' + kIac + '\xF0');  // TTYPE SEND
  const std::string replies = answers();
  EXPECT_NE(std::string::npos,
            replies.find(std::string() + kIac + '\xFA' + '\x1F' + std::string("\0P\0\x19", 4)));
  EXPECT_NE(std::string::npos,
            replies.find(std::string() + kIac + '\xFA' + '\x18' + '\0' + "ANSI"));
  line.reset();
  close(pair[0]);
  close(pair[1]);
}

// Over a stream a text goes out in one write, IAC doubled, as it does
// without telnet; byte by byte, each byte would be a packet of its own.
TEST(TelnetRunTest, ARunGoesOutInOneWrite) {
  int pair[2];
  ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_SEQPACKET, 0, pair));  // one read for each write
  std::unique_ptr<Line> line = openHostLine("telnet:fd:" + std::to_string(pair[0]), nullptr);
  ASSERT_TRUE(line);
  ASSERT_TRUE(line->takesRuns());
  auto packets = [&] {
    std::vector<std::string> got;
    pollfd p{pair[1], POLLIN, 0};
    while (poll(&p, 1, 20) == 1) {
      char bytes[8192];
      const ssize_t n = recv(pair[1], bytes, sizeof bytes, 0);
      if (n <= 0) break;
      got.emplace_back(bytes, static_cast<size_t>(n));
    }
    return got;
  };
  packets();  // the negotiations
  const std::string text = "A" + std::string(1, kIac) + "B" + std::string(1000, 'x');
  EXPECT_EQ(text.size(),
            line->transmitRun(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  const std::vector<std::string> sent = packets();
  ASSERT_EQ(1u, sent.size());
  EXPECT_EQ("A" + std::string(2, kIac) + "B" + std::string(1000, 'x'), sent[0]);
  line.reset();
  close(pair[0]);
  close(pair[1]);
}

// A caller that asks for an option over and over and never reads the
// answers: the door stops holding answers for it and counts its line lost.
TEST_F(TelnetLineTest, AFarEndThatNeverReadsTheAnswersIsLost) {
  const int small = 4096;
  setsockopt(pair_[1], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  setsockopt(pair_[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  std::string flood;
  for (int i = 0; i < 1024; ++i) flood += std::string() + kIac + kDo + '\x63';  // DO 99
  size_t sent = 0;
  constexpr size_t kLimit = 16 << 20;
  while (line_->carrierPresent() && sent < kLimit) {
    pollfd p{pair_[1], POLLOUT, 0};
    if (poll(&p, 1, 0) == 1) {
      const ssize_t n = send(pair_[1], flood.data(), flood.size(), MSG_DONTWAIT);
      if (n > 0) sent += static_cast<size_t>(n);
    }
    uint8_t buffer[512];
    EXPECT_EQ(0u, line_->receive(buffer, sizeof buffer));
  }
  EXPECT_FALSE(line_->carrierPresent()) << sent << " bytes of requests taken";
  EXPECT_LT(sent, 4u << 20);
}

}  // namespace
}  // namespace talvenik::platform
