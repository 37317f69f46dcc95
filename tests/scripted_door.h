// For the client's tests: a door that talks to the client over a socket
// pair from a thread of its own, with the door's own serial driver and block
// transfer, following a script the test writes; and the client's side of
// the pair on the host, its keys scripted and its animations not paced.
#pragma once

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "client/client_platform.h"
#include "display/direct_video.h"
#include "platform/host_platform.h"
#include "serial/port_driver.h"
#include "toolbox/file_layer.h"
#include "transfer/file_transfer.h"

namespace talvenik::client {

// A console whose keys another thread presses.
class PressedKeys : public platform::Console {
 public:
  PressedKeys() : video_(bytes_) {}
  platform::VideoMemory& video() override { return video_; }
  // Each presented screen that differs from the one before, as its bytes'
  // hash, once recording is on.
  void present() override {
    if (!recording_) return;
    const size_t hash = std::hash<std::string_view>{}(
        std::string_view(reinterpret_cast<const char*>(bytes_), sizeof bytes_));
    std::lock_guard<std::mutex> lock(mutex_);
    if (frames_.empty() || frames_.back() != hash) frames_.push_back(hash);
  }
  void record() { recording_ = true; }
  std::vector<size_t> frames() {
    std::lock_guard<std::mutex> lock(mutex_);
    return frames_;
  }
  // The whole screen, as a screen image's bytes.
  std::string screen() const {
    return std::string(reinterpret_cast<const char*>(bytes_), sizeof bytes_);
  }
  std::optional<platform::Key> readKey() override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (keys_.empty()) return std::nullopt;
    const platform::Key key = keys_.front();
    keys_.pop_front();
    return key;
  }
  void setCursor(bool, int, int) override {}
  // The terminal's size as the client sees it; set from the door's thread.
  void resize(int columns, int rows) {
    columns_ = columns;
    rows_ = rows;
  }
  std::optional<platform::TerminalSize> terminalSize() const override {
    return platform::TerminalSize{columns_.load(), rows_.load()};
  }
  void press(platform::Key key) {
    std::lock_guard<std::mutex> lock(mutex_);
    keys_.push_back(key);
  }
  // The text of row (1..25) from column (1..80), length cells long.
  std::string text(int row, int column, int length) const {
    std::string t;
    for (int i = 0; i < length; ++i)
      t += static_cast<char>(bytes_[((row - 1) * 80 + column - 1 + i) * 2]);
    return t;
  }

 private:
  std::atomic<int> columns_{80};
  std::atomic<int> rows_{25};
  uint8_t bytes_[platform::kVideoBytes] = {};
  platform::VideoMemory video_;
  std::mutex mutex_;
  std::deque<platform::Key> keys_;
  std::atomic<bool> recording_{false};
  std::vector<size_t> frames_;
};

// The host with pressed keys, looked at every few milliseconds, and no
// pauses in animations unless paced.
class KeyedHost : public platform::PlatformWrapper {
 public:
  explicit KeyedHost(platform::Platform& host) : PlatformWrapper(host) {}
  platform::Console& console() override { return keys_; }
  void sleepFor(platform::Micros duration) override {
    if (paced_) PlatformWrapper::sleepFor(duration);
  }
  void wait(platform::Micros deadline) override {
    PlatformWrapper::wait(std::min(deadline, now() + 5'000));
  }
  void waitForLine(platform::Micros deadline) override { wait(deadline); }
  PressedKeys& keys() { return keys_; }
  void setPaced(bool paced) { paced_ = paced; }

  // The wall clock reads hours later (earlier when negative) from now on,
  // as after a change of daylight-saving time; the date is not moved.
  platform::LocalTime localTime() override {
    platform::LocalTime t = PlatformWrapper::localTime();
    t.hour = ((t.hour + wallClockHours_) % 24 + 24) % 24;
    return t;
  }
  void stepWallClock(int hours) { wallClockHours_ += hours; }

 private:
  PressedKeys keys_;
  std::atomic<bool> paced_{false};
  std::atomic<int> wallClockHours_{0};
};

struct KeyedHostHolder {
  explicit KeyedHostHolder(platform::Platform& host) : keyed(host) {}
  KeyedHost keyed;
};

// The client's platform over the keyed host.
class TestClientPlatform : private KeyedHostHolder, public ClientPlatform {
 public:
  explicit TestClientPlatform(platform::Platform& host)
      : KeyedHostHolder(host), ClientPlatform(keyed) {}
  PressedKeys& keys() { return keyed.keys(); }
  void stepWallClock(int hours) { keyed.stepWallClock(hours); }
  // Animations take their real time (for a test that acts during one).
  void setPaced(bool paced) { keyed.setPaced(paced); }
};

inline platform::HostConsoleOptions headless() {
  platform::HostConsoleOptions options;
  options.terminalAllowed = false;
  return options;
}

// The door's end of the line, on a thread of its own.
class ScriptedDoor {
 public:
  // fd: the door's end of the socket pair, closed when the script ends (the
  // client then sees the carrier go). files: where the door's files are.
  ScriptedDoor(int fd, std::string directory)
      : host_("scripted-door"),
        platform_(host_),
        serial_(platform_),
        files_(platform_.files()),
        video_(platform_),
        directory_(std::move(directory)),
        fd_(fd) {
    host_.setConsoleOptions(headless());
    serial_.setPortLine(1, "fd:" + std::to_string(fd));
  }
  ~ScriptedDoor() { join(); }

  void run(std::function<void(ScriptedDoor&)> script) {
    thread_ = std::thread([this, script = std::move(script)] {
      serial_.openPort(ClientPlatform::openString(19200));
      script(*this);
      serial_.closePort();
      close(fd_);
    });
  }
  void join() {
    if (thread_.joinable()) thread_.join();
  }

  void send(const std::string& text) { serial_.sendText(text); }

  // Waits up to 20 s until the client's bytes since the last wait end with
  // text; false when they do not.
  bool waitFor(const std::string& text) {
    const platform::Micros deadline = platform_.now() + 20'000'000;
    std::string got;
    while (platform_.now() < deadline) {
      if (serial_.bytesWaiting() > 0) {
        got += serial_.readReceived(1);
        heard += got.back();
        if (got.ends_with(text)) return true;
        continue;
      }
      if (!serial_.carrierPresent()) return false;
      platform_.waitForLine(deadline);
    }
    return false;
  }

  transfer::ReceiveResult receiveFile(const std::string& name) {
    return transfer::receiveFile(services(), directory_ + "/" + name, {"", 0, 0, 24, 0});
  }
  transfer::SendResult sendFile(const std::string& name) {
    return transfer::sendFile(services(), directory_ + "/" + name, {"", 0, 0, 24, 0});
  }
  void pause(platform::Micros micros) { host_.sleepFor(micros); }

  std::string heard;  // every byte the client sent that a wait looked at

 private:
  transfer::TransferServices services() { return {serial_, files_, video_, platform_}; }

  platform::HostPlatform host_;
  ClientPlatform platform_;
  serial::SerialDriver serial_;
  toolbox::FileLayer files_;
  display::DirectVideo video_;
  std::string directory_;
  int fd_;
  std::thread thread_;
};

}  // namespace talvenik::client
