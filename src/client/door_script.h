// For the client's tests: the door's side of a session on the simulated
// line, written in the order the door does things (send, wait for the
// client's word, move a file with a scripted block peer, pause, press the
// caller's key) and played on the platform's virtual clock as the client
// talks, so that a whole game runs in milliseconds.
//
//   DoorScript door(platform, *peer);
//   door.send("0.1\xE1");
//   door.waitFor("ver");             // the client's bytes since the last wait end so
//   door.receiveFile("scores");      // the client's file, as a block receiver keeps it
//   door.start();                    // the first steps run; then the client plays
//   ... run the client ...
//   door.finish();                   // the steps after the client's end (pauses)
//   EXPECT_TRUE(door.done()) << door.stall();
//
// The steps after a wait run the moment the client's byte that ends it goes
// out, before the client's next statement: a step meant for what the client
// does next (a step of the wall clock in play) comes after a pause. When the
// last step has run, the door hangs up once the client has read all it
// sent, as a door process that ends does.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/simulated_line.h"
#include "transfer/block_protocol.h"
#include "transfer/transfer_fixture.h"

namespace talvenik::client {

class DoorScript {
 public:
  DoorScript(platform::SimulatedPlatform& platform, platform::SimulatedPeer& peer)
      : platform_(platform), peer_(peer) {
    peer_.onTransmit([this](uint8_t byte) {
      unheard_ += static_cast<char>(byte);
      run();
    });
  }
  ~DoorScript() { peer_.onTransmit({}); }
  DoorScript(const DoorScript&) = delete;
  DoorScript& operator=(const DoorScript&) = delete;

  // --- the steps, in order ---

  void send(std::string bytes) { steps_.push_back({Kind::kSend, std::move(bytes)}); }
  // Until the client's bytes since the last wait (or transfer) end with text.
  void waitFor(std::string text) { steps_.push_back({Kind::kWait, std::move(text)}); }
  void pause(platform::Micros micros) { steps_.push_back({Kind::kPause, "", micros}); }
  // The caller presses a key on the client's keyboard.
  void press(platform::Key key) {
    then([this, key] { platform_.simulatedConsole().pushKey(key); });
  }
  // Anything else at this point: a look at the client's screen, a resize.
  void then(std::function<void()> action) {
    steps_.push_back({Kind::kAction, "", 0, std::move(action)});
  }
  // The client's file, received with CRC blocks and kept as received(name)
  // (whole blocks, the last filled with SUB).
  void receiveFile(std::string name) { steps_.push_back({Kind::kReceive, std::move(name)}); }
  // "send", then bytes in blocks to the client's receiver.
  void sendFile(std::string bytes) { steps_.push_back({Kind::kSendFile, std::move(bytes)}); }

  // --- running ---

  // Runs the steps that need nothing from the client.
  void start() {
    started_ = true;
    run();
  }
  // After the client's end: the pauses and what follows them run on, as a
  // door process goes on until its script ends, so long as the client's
  // bytes already in answer the waits.
  void finish() {
    while (next_ < steps_.size() && current().kind == Kind::kPause && pausedUntil_ >= 0) {
      platform_.advance(std::max<platform::Micros>(pausedUntil_ - platform_.now(), 0));
    }
  }
  // The line goes (the client ended): a wait not yet answered is never.
  void lineGone() {
    lineGone_ = true;
    run();
  }

  bool done() const { return next_ == steps_.size() && !failed_; }
  // Where the script stopped, and what the client said since the last wait.
  std::string stall() const {
    if (next_ == steps_.size()) return failed_ ? "the door's last step failed" : "";
    const Step& step = current();
    static const char* const kKinds[] = {"send",  "wait for", "pause",
                                         "action", "receive", "send file"};
    return "the door stopped at step " + std::to_string(next_ + 1) + " (" +
           kKinds[static_cast<int>(step.kind)] + " " + testing::PrintToString(step.text) +
           "); heard since the last wait: " + testing::PrintToString(sinceWait_ + unheard_);
  }

  // Every byte of the client that a wait looked at.
  std::string heard;
  // The files received, by name.
  const std::string& received(const std::string& name) { return files_[name]; }

 private:
  enum class Kind { kSend, kWait, kPause, kAction, kReceive, kSendFile };
  struct Step {
    Kind kind;
    std::string text;
    platform::Micros micros = 0;
    std::function<void()> action = {};
  };

  const Step& current() const { return steps_[next_]; }

  // Runs steps until one must wait for the client or for time.
  void run() {
    if (!started_ || running_) return;
    running_ = true;
    while (next_ < steps_.size() && !failed_ && advanceStep()) ++next_;
    running_ = false;
    if (next_ == steps_.size() && !hungUp_) {
      hungUp_ = true;
      peer_.dropCarrierOnceRead();
    }
  }

  // Carries the current step on; true once it is complete.
  bool advanceStep() {
    Step& step = steps_[next_];
    switch (step.kind) {
      case Kind::kSend:
        peer_.deliver(step.text);
        return true;
      case Kind::kAction:
        step.action();
        return true;
      case Kind::kPause:
        if (pausedUntil_ < 0) {
          pausedUntil_ = platform_.now() + step.micros;
          platform_.at(pausedUntil_, [this] { run(); });
        }
        if (platform_.now() < pausedUntil_) return false;
        pausedUntil_ = -1;
        return true;
      case Kind::kWait: {
        // Each byte is looked at once, by the wait it came in.
        size_t used = 0;
        bool matched = false;
        while (used < unheard_.size() && !matched) {
          heard += unheard_[used];
          sinceWait_ += unheard_[used++];
          matched = sinceWait_.ends_with(step.text);
        }
        unheard_.erase(0, used);
        if (matched) {
          sinceWait_.clear();
          return true;
        }
        if (lineGone_) failed_ = true;
        return false;
      }
      case Kind::kReceive:
        if (!receiver_) {
          receiver_ = std::make_unique<transfer::ScriptedReceiver>(
              platform_, peer_, transfer::kCrcRequest, transfer::Hearing::kFromScript);
        }
        if (!feed(*receiver_)) return false;
        files_[step.text] = receiver_->received();
        receiver_.reset();
        return true;
      case Kind::kSendFile:
        if (!sender_) {
          peer_.deliver("send");
          sender_ = std::make_unique<transfer::ScriptedSender>(platform_, peer_, step.text,
                                                               transfer::Hearing::kFromScript);
        }
        if (!feed(*sender_)) return false;
        sender_.reset();
        return true;
    }
    return false;
  }

  // Hands the block peer the client's bytes until its transfer is complete.
  template <typename Peer>
  bool feed(Peer& far) {
    size_t used = 0;
    while (used < unheard_.size() && !far.finished()) far.hear(unheard_[used++]);
    unheard_.erase(0, used);
    if (!far.finished() && lineGone_) failed_ = true;
    return far.finished();
  }

  platform::SimulatedPlatform& platform_;
  platform::SimulatedPeer& peer_;
  std::vector<Step> steps_;
  size_t next_ = 0;
  std::string unheard_;  // the client's bytes no step has looked at yet
  std::string sinceWait_;  // what the current wait has looked at
  platform::Micros pausedUntil_ = -1;
  std::unique_ptr<transfer::ScriptedReceiver> receiver_;
  std::unique_ptr<transfer::ScriptedSender> sender_;
  std::map<std::string, std::string> files_;
  bool started_ = false;
  bool running_ = false;
  bool hungUp_ = false;
  bool lineGone_ = false;
  bool failed_ = false;
};

}  // namespace talvenik::client
