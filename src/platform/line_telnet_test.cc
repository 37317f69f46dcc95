// Telnet lines over a socket pair, against a telnet client made with the
// same library on the far side, and against raw bytes where the exact
// protocol matters; runs over a recording line that takes as much as the
// test allows.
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
#include "platform/line_posix.h"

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
  // The door asks for the window's size and keeps the report.
  EXPECT_NE(std::string::npos, answers.find(std::string() + kIac + kDo + '\x1F'));
  EXPECT_EQ((WindowSize{80, 255}), line_->windowSize());
  // A resize reports again.
  rawSend(std::string() + kIac + '\xFA' + '\x1F' + std::string("\0\x84\0\x2B", 4) + kIac + '\xF0' +
          "g");
  EXPECT_EQ("g", doorReceives(1));
  EXPECT_EQ((WindowSize{132, 43}), line_->windowSize());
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
TEST(TelnetStreamTest, ARunGoesOutInOneWriteOfTheSocket) {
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
  // Not a hang-up: the door can say why it gave the line up.
  EXPECT_EQ("over 64 KB of telnet answers left unread (a negotiation flood)", line_->lossReason());
}

// A line without a wire that takes at most room bytes and records them,
// counting its writes; while not ready it refuses single bytes.
class RecordingLine : public Line {
 public:
  size_t room = SIZE_MAX;
  bool ready = true;
  std::string wire;
  int writes = 0;

  size_t receive(uint8_t*, size_t) override { return 0; }
  bool transmitReady() override { return ready && room > 0; }
  bool transmit(uint8_t byte) override { return transmitRun(&byte, 1) == 1; }
  bool takesRuns() const override { return true; }
  bool hasWire() const override { return false; }
  size_t transmitRun(const uint8_t* data, size_t n) override {
    const size_t taken = std::min(n, room);
    if (taken == 0) return 0;
    room -= taken;
    wire.append(reinterpret_cast<const char*>(data), taken);
    ++writes;
    return taken;
  }
  bool carrierPresent() override { return true; }
  bool clearToSend() override { return true; }
  void setRequestToSend(bool) override {}
  bool requestToSend() const override { return true; }
  bool applySettings(const LineSettings&) override { return true; }
  std::optional<LineSettings> currentSettings() override { return std::nullopt; }
};

// The data a telnet receiver finds in what went down the line.
std::string decoded(const std::string& wire) {
  static const telnet_telopt_t kNone[] = {{-1, 0, 0}};
  std::string data;
  telnet_t* telnet = telnet_init(
      kNone,
      [](telnet_t*, telnet_event_t* event, void* out) {
        if (event->type == TELNET_EV_DATA)
          static_cast<std::string*>(out)->append(event->data.buffer, event->data.size);
      },
      0, &data);
  telnet_recv(telnet, wire.data(), wire.size());
  telnet_free(telnet);
  return data;
}

size_t sendRun(Line& line, const std::string& bytes) {
  return line.transmitRun(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

class TelnetRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto recording = std::make_unique<RecordingLine>();
    inner_ = recording.get();
    line_ = wrapTelnet(std::move(recording));
    negotiation_ = inner_->wire;
    inner_->wire.clear();
    inner_->writes = 0;
  }

  RecordingLine* inner_ = nullptr;
  std::unique_ptr<Line> line_;
  std::string negotiation_;  // what the door offered on opening
};

TEST_F(TelnetRunTest, ARunGoesDownInOneWriteWithIacDoubled) {
  ASSERT_TRUE(line_->takesRuns());
  std::string block = "\xFF\x01\xFE";
  for (int i = 0; i < 128; ++i) block.push_back(static_cast<char>(i % 3 ? i : 0xFF));
  block += "\xFF\xFF";
  EXPECT_EQ(block.size(), sendRun(*line_, block));
  EXPECT_EQ(1, inner_->writes);
  EXPECT_EQ(block, decoded(inner_->wire));

  struct WiredLine : RecordingLine {
    bool takesRuns() const override { return false; }
  };
  EXPECT_FALSE(wrapTelnet(std::make_unique<WiredLine>())->takesRuns());
}

// Whatever the line below takes of a run, even half of a doubled IAC, the
// count says which bytes went and the stream stays whole.
TEST_F(TelnetRunTest, APartlyTakenRunIsCountedAndContinuedWhole) {
  const std::string run =
      "a\xFF"
      "b\xFF";                                // "a\xFF\xFF" "b\xFF\xFF" on the line
  const size_t taken[] = {0, 1, 2, 2, 3, 4};  // for each room from 0 to 5
  for (size_t room = 0; room < 6; ++room) {
    SCOPED_TRACE("room " + std::to_string(room));
    SetUp();
    inner_->room = room;
    const size_t first = sendRun(*line_, run);
    EXPECT_EQ(taken[room], first);
    inner_->room = SIZE_MAX;
    EXPECT_EQ(run.size() - first, sendRun(*line_, run.substr(first)));
    EXPECT_EQ(run, decoded(inner_->wire));
  }
}

// Bytes counted as sent never wait behind answers the line has not taken,
// nor overtake them.
TEST_F(TelnetRunTest, NothingIsTakenWhileAnswersAreQueued) {
  auto recording = std::make_unique<RecordingLine>();
  recording->ready = false;  // a single byte would block, a run still fits
  RecordingLine* inner = recording.get();
  std::unique_ptr<Line> line = wrapTelnet(std::move(recording));
  EXPECT_EQ(0u, sendRun(*line, "x\xFF"));
  EXPECT_EQ("", inner->wire);
  inner->ready = true;
  EXPECT_EQ(2u, sendRun(*line, "x\xFF"));
  EXPECT_EQ(negotiation_ + "x\xFF\xFF", inner->wire);
}

}  // namespace
}  // namespace talvenik::platform
