// The caller's line on the simulated platform, and the far end a test
// scripts. The far end lives on the platform's virtual clock: it delivers
// bytes now or at a virtual time, moves CTS and the carrier, sends XOFF and
// XON, and sees every byte the door transmits (with the time it went), so a
// scripted client can answer as the door talks.
//
//   SimulatedPlatform platform;
//   auto peer = SimulatedPeer::attach(platform);   // every openLine reaches it
//   peer->answer("ver", "OK");                      // once the door sent "ver"
//   peer->deliverAt(2'000'000, "TBOXRUN");
//   ... run the door ...
//   EXPECT_EQ("...", peer->sentText());
//
// The door's end is a Line that openLine() hands out; it registers itself as
// an input source of the platform while it is open, so the platform's waits
// end when bytes are delivered or the carrier drops. Closing it puts the
// settings and RTS back as they were at open, as a host device does.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/line.h"
#include "platform/simulated_platform.h"

namespace talvenik::platform {

class SimulatedPeer : public std::enable_shared_from_this<SimulatedPeer> {
 public:
  // One byte the door transmitted, at a time on the platform's now() clock.
  struct Sent {
    Micros at = 0;
    uint8_t byte = 0;
    bool operator==(const Sent&) const = default;
  };

  // A far end on platform's clock; the platform must outlive it.
  static std::shared_ptr<SimulatedPeer> create(SimulatedPlatform& platform);

  // create(), and a line factory on platform that connects every openLine()
  // to this far end, whatever the text. Tests that need several far ends
  // install a factory of their own that calls openLine() of each.
  static std::shared_ptr<SimulatedPeer> attach(SimulatedPlatform& platform);

  // The door's end of the line, for a line factory. Fails (nullptr) with
  // kInUse while a line of this far end is open, or with the error set by
  // refuseOpen(). Every text asked for is recorded, refused or not.
  std::unique_ptr<Line> openLine(const std::string& lineName, LineOpenError* error);
  // kNone accepts again.
  void refuseOpen(LineOpenError error) { refusal_ = error; }
  bool lineOpen() const { return lineOpen_; }
  const std::vector<std::string>& openedLineNames() const { return lineNames_; }

  // --- the far end's actions ---

  // The bytes are there for the door to receive from now on, after any
  // delivered before.
  void deliver(std::string_view bytes);
  void deliverAt(Micros when, std::string bytes);
  // The bytes come in while the door's next carrier check runs, as on a
  // host where bytes reach the kernel between the door's look at its buffer
  // and its carrier check, which reads them: the next read takes them, and
  // they wake no wait that begins after it. Shows a loop that sleeps on
  // bytes its own carrier check took in.
  void deliverAtCarrierCheck(std::string bytes) { atCarrierCheck_ += bytes; }
  void sendXoff() { deliver("\x13"); }
  void sendXon() { deliver("\x11"); }
  // Once the door's output (since this call) contains trigger, delivers
  // reply after delay. Answers wait in order: the second is looked for only
  // after the first has fired.
  void answer(std::string trigger, std::string reply, Micros delay = 0);

  // The carrier is present from the start.
  void setCarrier(bool present) { carrier_ = present; }
  // The line is given up for this reason (Line::lossReason): the carrier
  // counts as lost although the far end is there.
  void giveUpLine(std::string reason) {
    lossReason_ = std::move(reason);
    carrier_ = false;
  }
  void setCarrierAt(Micros when, bool present);
  void dropCarrier() { setCarrier(false); }
  void dropCarrierAt(Micros when) { setCarrierAt(when, false); }
  // Hangs up once the door has received every byte delivered so far (at
  // once when it has), as a far end whose last words still reach the door:
  // a host socket or pty closed after a write.
  void dropCarrierOnceRead();

  // A line without a wire (as a pty or socket is on the host): RTS then
  // reaches nobody, and while it is low the platform's waits do not wake for
  // delivered bytes. With a wire, the default, RTS is only recorded.
  void setWire(bool wire) { wire_ = wire; }

  // The far end reports its window's size, as a telnet client does at the
  // start and at each resize (Line::windowSize).
  void reportWindowSize(WindowSize size) { windowSize_ = size; }
  void reportWindowSizeAt(Micros when, WindowSize size);

  // CTS is high from the start.
  void setClearToSend(bool on) { clearToSend_ = on; }
  void setClearToSendAt(Micros when, bool on);

  // With a pace, each byte the door writes keeps the transmitter busy for
  // its start, data, parity and stop bits at this baud rate (transmitReady()
  // is false meanwhile). 0, the default: the transmitter is always ready.
  void setTransmitPace(int32_t baud) { paceBaud_ = baud; }

  // The device's settings as the door finds them; applySettings() fails
  // while refused.
  void setSettings(const LineSettings& settings) { settings_ = settings; }
  void refuseSettings(bool refused) { refuseSettings_ = refused; }

  // --- what the door did ---

  const std::vector<Sent>& sent() const { return sent_; }
  std::string sentText() const;
  // sentText(), and forgets it.
  std::string takeSentText();
  // Called after each byte the door transmits is recorded; it may deliver.
  void onTransmit(std::function<void(uint8_t byte)> callback) { onTransmit_ = std::move(callback); }

  bool carrier() const { return carrier_; }
  bool clearToSend() const { return clearToSend_; }
  bool requestToSend() const { return requestToSend_; }
  const LineSettings& settings() const { return settings_; }
  // Every applySettings() the door made, accepted or not.
  const std::vector<LineSettings>& appliedSettings() const { return applied_; }
  // Delivered bytes the door has not received yet.
  size_t pendingInput() const { return inbound_.size(); }

 private:
  friend class SimulatedLine;
  explicit SimulatedPeer(SimulatedPlatform& platform) : platform_(platform) {}
  void recordTransmit(uint8_t byte);
  void hangUpIfRead();

  struct Answer {
    std::string trigger;
    std::string reply;
    Micros delay;
  };

  SimulatedPlatform& platform_;
  std::deque<uint8_t> inbound_;
  std::string atCarrierCheck_;
  std::deque<uint8_t> unannounced_;  // taken in by a carrier check, not waking waits
  std::vector<Sent> sent_;
  std::function<void(uint8_t)> onTransmit_;
  std::deque<Answer> answers_;
  std::string sinceAnswer_;  // the door's output since the last answer fired
  std::vector<std::string> lineNames_;
  std::vector<LineSettings> applied_;
  LineSettings settings_{38400, 'N', 8, 1};
  LineOpenError refusal_ = LineOpenError::kNone;
  bool refuseSettings_ = false;
  bool lineOpen_ = false;
  bool carrier_ = true;
  std::string lossReason_;
  bool hangUpOnceRead_ = false;
  bool clearToSend_ = true;
  bool requestToSend_ = false;
  bool wire_ = true;
  int32_t paceBaud_ = 0;
  std::optional<WindowSize> windowSize_;
  Micros busyUntil_ = 0;
};

}  // namespace talvenik::platform
