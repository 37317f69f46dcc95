// Telnet over any host line. The door needs an 8-bit clean line (XMODEM
// blocks and CP437 art), so it asks for BINARY both ways, escapes IAC on the
// way out and undoes it on the way in; it also takes the echo and suppresses
// go-ahead, which puts a telnet client in character mode, and asks for the
// window's size, which a client reports again at each resize. The caller's side
// asks for the same binary line, lets the board echo, and says it is an
// 80 x 25 ANSI terminal. Negotiations are answered here and never reach the
// program as data.
// libtelnet.h uses size_t without including its definition.
// clang-format off
#include <stddef.h>
#include <libtelnet.h>
// clang-format on

#include <cstring>
#include <deque>
#include <vector>

#include "platform/line_posix.h"

namespace talvenik::platform {

namespace {

constexpr uint8_t kCarriageReturn = 13;
constexpr uint8_t kIac = TELNET_IAC;

// Answers to negotiations wait here while the far end reads nothing. A far
// end that lets this much pile up on top of the kernel's buffers is not a
// terminal program but a flood: its line counts as lost.
constexpr size_t kMaxQueuedOutput = 64 * 1024;

constexpr telnet_telopt_t kDoorOptions[] = {
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_NAWS, TELNET_WONT, TELNET_DO},
    {-1, 0, 0},
};

constexpr telnet_telopt_t kCallerOptions[] = {
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO}, {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_ECHO, TELNET_WONT, TELNET_DO},   {TELNET_TELOPT_TTYPE, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_NAWS, TELNET_WILL, TELNET_DONT}, {-1, 0, 0},
};

class TelnetLine : public Line {
 public:
  TelnetLine(std::unique_ptr<Line> inner, TelnetSide side) : inner_(std::move(inner)) {
    const bool door = side == TelnetSide::kDoor;
    telnet_ = telnet_init(door ? kDoorOptions : kCallerOptions, &TelnetLine::onEvent, 0, this);
    if (telnet_ == nullptr) {
      broken_ = true;
      return;
    }
    if (door) {
      telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_ECHO);
      telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_SGA);
      telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_NAWS);
    } else {
      telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_ECHO);
      telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_SGA);
    }
    telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_BINARY);
    telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_BINARY);
    flush();
  }

  ~TelnetLine() override {
    flush();
    if (telnet_ != nullptr) telnet_free(telnet_);
  }

  TelnetLine(const TelnetLine&) = delete;
  TelnetLine& operator=(const TelnetLine&) = delete;

  size_t receive(uint8_t* buffer, size_t max) override {
    flush();  // answers to negotiations go out as soon as the door looks
    uint8_t raw[512];
    while (input_.size() < max && telnet_ != nullptr && !broken_) {
      const size_t n = inner_->receive(raw, sizeof raw);
      if (n == 0) break;
      telnet_recv(telnet_, reinterpret_cast<const char*>(raw), n);
      flush();
      if (n < sizeof raw) break;  // the host had no more; asking again costs a call
    }
    size_t n = 0;
    while (n < max && !input_.empty()) {
      buffer[n++] = input_.front();
      input_.pop_front();
    }
    return n;
  }

  bool transmitReady() override {
    flush();
    return output_.empty() && inner_->transmitReady();
  }

  bool transmit(uint8_t byte) override {
    if (broken_) return false;
    telnet_send(telnet_, reinterpret_cast<const char*>(&byte), 1);
    return flush();
  }

  bool takesRuns() const override { return inner_->takesRuns(); }

  // The run goes to the line below in one piece, escaped as telnet_send
  // would (data only has IAC doubled; the door never compresses). Answers
  // still queued go first, and while some wait nothing is taken, so that
  // nothing counted as sent sits in the queue.
  size_t transmitRun(const uint8_t* data, size_t n) override {
    if (broken_ || !flush()) return n;  // the far end is gone: the bytes go nowhere
    if (!output_.empty()) return 0;
    const uint8_t* run = data;
    size_t length = n;
    if (std::memchr(data, kIac, n) != nullptr) {
      escaped_.clear();
      for (size_t i = 0; i < n; ++i) {
        escaped_.push_back(data[i]);
        if (data[i] == kIac) escaped_.push_back(kIac);
      }
      run = escaped_.data();
      length = escaped_.size();
    }
    const size_t put = inner_->transmitRun(run, length);
    if (put >= length) return n;
    if (run == data) return put;
    // Source bytes that went out whole. A doubled IAC cut after its first
    // half is finished from the queue, never left half-escaped on the line.
    size_t taken = 0;
    for (size_t onLine = 0; onLine < put; ++taken) {
      if (data[taken] != kIac) {
        ++onLine;
        continue;
      }
      if (onLine + 1 == put) output_.push_back(static_cast<char>(kIac));
      onLine += 2;
    }
    return taken;
  }

  bool carrierPresent() override { return !broken_ && inner_->carrierPresent(); }
  bool clearToSend() override { return inner_->clearToSend(); }
  void setRequestToSend(bool on) override { inner_->setRequestToSend(on); }
  bool requestToSend() const override { return inner_->requestToSend(); }
  bool hasWire() const override { return inner_->hasWire(); }
  bool applySettings(const LineSettings& s) override { return inner_->applySettings(s); }
  std::optional<LineSettings> currentSettings() override { return inner_->currentSettings(); }
  int waitDescriptor() const override { return inner_->waitDescriptor(); }
  std::optional<WindowSize> windowSize() const override { return windowSize_; }
  std::string lossReason() const override {
    if (flooded_) return "over 64 KB of telnet answers left unread (a negotiation flood)";
    return inner_->lossReason();
  }

 private:
  static void onEvent(telnet_t*, telnet_event_t* event, void* self) {
    static_cast<TelnetLine*>(self)->handle(*event);
  }

  void handle(const telnet_event_t& event) {
    switch (event.type) {
      case TELNET_EV_DATA:
        for (size_t i = 0; i < event.data.size; ++i)
          take(static_cast<uint8_t>(event.data.buffer[i]));
        break;
      case TELNET_EV_SEND:
        if (broken_) break;
        output_.insert(output_.end(), event.data.buffer, event.data.buffer + event.data.size);
        if (output_.size() > kMaxQueuedOutput) {
          broken_ = true;
          flooded_ = true;
          output_.clear();
        }
        break;
      case TELNET_EV_WILL:
        if (event.neg.telopt == TELNET_TELOPT_BINARY) farEndBinary_ = true;
        break;
      case TELNET_EV_WONT:
        if (event.neg.telopt == TELNET_TELOPT_BINARY) farEndBinary_ = false;
        break;
      case TELNET_EV_DO:
        if (event.neg.telopt == TELNET_TELOPT_NAWS) {
          const char size[4] = {0, 80, 0, 25};
          telnet_subnegotiation(telnet_, TELNET_TELOPT_NAWS, size, sizeof size);
        }
        break;
      case TELNET_EV_SUBNEGOTIATION:
        // NAWS: width and height, two bytes each, high byte first; a size of
        // 0 means the client does not know it.
        if (event.sub.telopt == TELNET_TELOPT_NAWS && event.sub.size == 4) {
          const auto* b = reinterpret_cast<const uint8_t*>(event.sub.buffer);
          const WindowSize size{b[0] << 8 | b[1], b[2] << 8 | b[3]};
          if (size.columns > 0 && size.rows > 0) windowSize_ = size;
        }
        break;
      case TELNET_EV_TTYPE:
        if (event.ttype.cmd == TELNET_TTYPE_SEND) telnet_ttype_is(telnet_, "ANSI");
        break;
      case TELNET_EV_ERROR:
        broken_ = true;
        break;
      default:
        break;
    }
  }

  // A far end that has not agreed to send binary speaks NVT, where CR NUL
  // stands for a bare CR.
  void take(uint8_t byte) {
    const bool nulAfterCr = byte == 0 && afterCarriageReturn_ && !farEndBinary_;
    afterCarriageReturn_ = byte == kCarriageReturn;
    if (!nulAfterCr) input_.push_back(byte);
  }

  // Hands queued bytes to the line below as far as it takes them. False when
  // the far end is gone.
  bool flush() {
    while (!output_.empty() && inner_->transmitReady()) {
      if (!inner_->transmit(static_cast<uint8_t>(output_.front()))) {
        if (!inner_->carrierPresent()) {
          output_.clear();
          return false;
        }
        break;
      }
      output_.pop_front();
    }
    return true;
  }

  std::unique_ptr<Line> inner_;
  telnet_t* telnet_ = nullptr;
  std::deque<char> output_;
  std::vector<uint8_t> escaped_;  // the run being sent, IAC doubled
  std::deque<uint8_t> input_;
  std::optional<WindowSize> windowSize_;
  bool farEndBinary_ = false;
  bool afterCarriageReturn_ = false;
  bool broken_ = false;
  bool flooded_ = false;  // broken by answers the far end never read
};

}  // namespace

std::unique_ptr<Line> wrapTelnet(std::unique_ptr<Line> line, TelnetSide side) {
  return std::make_unique<TelnetLine>(std::move(line), side);
}

}  // namespace talvenik::platform
