/*
 * Plays both ends of a serial line in memory: the line end works directly on the state of a shared
 * peer, which a test scripts. Delivered bytes queue up in the peer until receive() takes them;
 * transmitted bytes are logged with their time and may set off a scripted reply. Timed events and
 * the pace of sending run on the simulated platform's clock. One line at a time may be open on a
 * peer, and closing it puts back the settings and request-to-send it found.
 */
#include "platform/simulated_line.h"

#include <algorithm>

namespace talvenik::platform {

class SimulatedLine : public Line {
 public:
  explicit SimulatedLine(std::shared_ptr<SimulatedPeer> peer)
      : peer_(std::move(peer)),
        foundSettings_(peer_->settings_),
        foundRequestToSend_(peer_->requestToSend_) {
    peer_->lineOpen_ = true;
    // A lost carrier ends one wait, as a hang-up does on the host; as a
    // standing condition it would end every wait at once without the
    // virtual clock moving, and a loop not looking at the carrier would
    // never finish.
    source_ = peer_->platform_.addInputSource([this] {
      // Without a wire, a lowered request-to-send keeps queued bytes from ending a wait. It gates
      // only the wake-up: receive() does not look at it.
      const bool held = !peer_->wire_ && !peer_->requestToSend_;
      if (!peer_->inbound_.empty() && !held) return true;
      // While the carrier is up this clears lossReported_, so a carrier that returns and drops
      // again ends one more wait.
      if (peer_->carrier_ || lossReported_) {
        lossReported_ = !peer_->carrier_;
        return false;
      }
      lossReported_ = true;
      return true;
    });
  }

  ~SimulatedLine() override {
    // The source's lambda captures this line, so it must be gone from the platform before the line
    // is.
    peer_->platform_.removeInputSource(source_);
    peer_->settings_ = foundSettings_;
    peer_->requestToSend_ = foundRequestToSend_;
    peer_->lineOpen_ = false;
  }

  size_t receive(uint8_t* buffer, size_t max) override {
    // Bytes a carrier check took in come before those still waiting.
    const size_t n = !peer_->unannounced_.empty() ? takeFrom(peer_->unannounced_, buffer, max)
                                                  : takeFrom(peer_->inbound_, buffer, max);
    // Checked after the bytes are taken: the call that empties the queues still returns its data,
    // and the carrier is gone from then on.
    peer_->hangUpIfRead();
    return n;
  }

  bool transmitReady() override { return peer_->platform_.now() >= peer_->busyUntil_; }

  bool transmit(uint8_t byte) override {
    if (!peer_->carrier_) return false;
    if (peer_->paceBaud_ > 0) {
      const LineSettings& s = peer_->settings_;
      // A start bit, the data bits, an optional parity bit and the stop bits: 10 for both 8N1 and
      // 7E1. The division rounds up, so at a pace of 2400 a byte takes 4167 microseconds, not
      // 4166. The pace comes from paceBaud_, not from the baud rate in the settings.
      const int bits = 1 + s.dataBits + (s.parity == 'N' ? 0 : 1) + s.stopBits;
      const Micros busy = (Micros{bits} * 1'000'000 + peer_->paceBaud_ - 1) / peer_->paceBaud_;
      peer_->busyUntil_ = peer_->platform_.now() + busy;
      // Wakes a waitWritable() when the transmitter is free again.
      peer_->platform_.at(peer_->busyUntil_, [] {});
    }
    peer_->recordTransmit(byte);
    return true;
  }

  bool hasWire() const override { return peer_->wire_; }
  std::optional<WindowSize> windowSize() const override { return peer_->windowSize_; }
  std::string lossReason() const override { return peer_->lossReason_; }
  bool carrierPresent() override {
    // These bytes arrive in the middle of a carrier check. They go to unannounced_, which the
    // input source does not watch, so they end no wait and only receive() finds them.
    peer_->unannounced_.insert(peer_->unannounced_.end(), peer_->atCarrierCheck_.begin(),
                               peer_->atCarrierCheck_.end());
    peer_->atCarrierCheck_.clear();
    return peer_->carrier_;
  }
  bool clearToSend() override { return peer_->clearToSend_; }
  void setRequestToSend(bool on) override { peer_->requestToSend_ = on; }
  bool requestToSend() const override { return peer_->requestToSend_; }

  bool applySettings(const LineSettings& settings) override {
    // Logged before the refusal is decided, so refused attempts are in the list too.
    peer_->applied_.push_back(settings);
    if (peer_->refuseSettings_) return false;
    peer_->settings_ = settings;
    return true;
  }

  std::optional<LineSettings> currentSettings() override { return peer_->settings_; }

 private:
  static size_t takeFrom(std::deque<uint8_t>& queue, uint8_t* buffer, size_t max) {
    const size_t n = std::min(max, queue.size());
    std::copy_n(queue.begin(), n, buffer);
    queue.erase(queue.begin(), queue.begin() + static_cast<long>(n));
    return n;
  }

  std::shared_ptr<SimulatedPeer> peer_;
  LineSettings foundSettings_;
  bool foundRequestToSend_;
  bool lossReported_ = false;
  int source_ = 0;
};

std::shared_ptr<SimulatedPeer> SimulatedPeer::create(SimulatedPlatform& platform) {
  // The peer must be held by a shared_ptr from the start, as openLine() and the timed calls get
  // their references from it.
  return std::shared_ptr<SimulatedPeer>(new SimulatedPeer(platform));
}

std::shared_ptr<SimulatedPeer> SimulatedPeer::attach(SimulatedPlatform& platform) {
  std::shared_ptr<SimulatedPeer> peer = create(platform);
  // The factory's copy of the pointer keeps the peer alive as long as the platform holds the
  // factory, and each opening reaches this same peer.
  platform.setLineFactory([peer](const std::string& lineName, LineOpenError* error) {
    return peer->openLine(lineName, error);
  });
  return peer;
}

std::unique_ptr<Line> SimulatedPeer::openLine(const std::string& lineName, LineOpenError* error) {
  lineNames_.push_back(lineName);
  // A scripted refusal wins over kInUse, and the name is logged either way.
  LineOpenError result = refusal_;
  if (result == LineOpenError::kNone && lineOpen_) result = LineOpenError::kInUse;
  if (error) *error = result;
  if (result != LineOpenError::kNone) return nullptr;
  return std::make_unique<SimulatedLine>(shared_from_this());
}

void SimulatedPeer::deliver(std::string_view bytes) {
  inbound_.insert(inbound_.end(), bytes.begin(), bytes.end());
}

void SimulatedPeer::deliverAt(Micros when, std::string bytes) {
  // A pending event holds only a weak reference: it does not prolong the peer's life, and does
  // nothing once the peer is gone.
  std::weak_ptr<SimulatedPeer> self = weak_from_this();
  platform_.at(when, [self, bytes = std::move(bytes)] {
    if (auto peer = self.lock()) peer->deliver(bytes);
  });
}

void SimulatedPeer::answer(std::string trigger, std::string reply, Micros delay) {
  if (answers_.empty()) sinceAnswer_.clear();
  answers_.push_back(Answer{std::move(trigger), std::move(reply), delay});
}

void SimulatedPeer::dropCarrierOnceRead() {
  hangUpOnceRead_ = true;
  hangUpIfRead();
}

void SimulatedPeer::hangUpIfRead() {
  // Bytes in any of the three queues put the hang-up off. The request is spent when it fires, so a
  // carrier raised later stays up.
  if (hangUpOnceRead_ && inbound_.empty() && unannounced_.empty() && atCarrierCheck_.empty()) {
    hangUpOnceRead_ = false;
    carrier_ = false;
  }
}

void SimulatedPeer::setCarrierAt(Micros when, bool present) {
  std::weak_ptr<SimulatedPeer> self = weak_from_this();
  platform_.at(when, [self, present] {
    if (auto peer = self.lock()) peer->setCarrier(present);
  });
}

void SimulatedPeer::setClearToSendAt(Micros when, bool on) {
  std::weak_ptr<SimulatedPeer> self = weak_from_this();
  platform_.at(when, [self, on] {
    if (auto peer = self.lock()) peer->setClearToSend(on);
  });
}

void SimulatedPeer::reportWindowSizeAt(Micros when, WindowSize size) {
  std::weak_ptr<SimulatedPeer> self = weak_from_this();
  platform_.at(when, [self, size] {
    if (auto peer = self.lock()) peer->reportWindowSize(size);
  });
}

std::string SimulatedPeer::sentText() const {
  std::string text;
  text.reserve(sent_.size());
  for (const Sent& s : sent_) text.push_back(static_cast<char>(s.byte));
  return text;
}

std::string SimulatedPeer::takeSentText() {
  std::string text = sentText();
  sent_.clear();
  return text;
}

void SimulatedPeer::recordTransmit(uint8_t byte) {
  sent_.push_back(Sent{platform_.now(), byte});
  if (!answers_.empty()) {
    sinceAnswer_.push_back(static_cast<char>(byte));
    // Only the oldest answer is matched, so replies come in the order they were scripted. The
    // reference is into the queue, so the reply has to be used before pop_front().
    const Answer& next = answers_.front();
    if (sinceAnswer_.find(next.trigger) != std::string::npos) {
      if (next.delay > 0) {
        deliverAt(platform_.now() + next.delay, next.reply);
      } else {
        deliver(next.reply);
      }
      answers_.pop_front();
      sinceAnswer_.clear();
    } else if (sinceAnswer_.size() > next.trigger.size()) {
      // Keeps just the tail that could still begin a match: with the trigger "ab", sending "xyz"
      // leaves "yz". A trigger split over several transmits is still found.
      sinceAnswer_.erase(0, sinceAnswer_.size() - next.trigger.size());
    }
  }
  if (onTransmit_) onTransmit_(byte);
}

}  // namespace talvenik::platform
