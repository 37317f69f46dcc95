// For measuring the built client on the host (bench/client_play.cc): a door
// that talks to the client over a host descriptor (a pty or one end of a
// socket pair) from a thread of its own, with the door's own serial driver
// and block transfer, following a script the caller writes, in real time.
// The client's tests script the door on the simulated line instead
// (src/client/door_script.h).
#pragma once

#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "client/client_platform.h"
#include "display/direct_video.h"
#include "platform/host_platform.h"
#include "serial/port_driver.h"
#include "toolbox/file_layer.h"
#include "transfer/file_transfer.h"

namespace talvenik::client {

inline platform::HostConsoleOptions headless() {
  platform::HostConsoleOptions options;
  options.terminalAllowed = false;
  return options;
}

// The door's end of the line, on a thread of its own.
class ScriptedDoor {
 public:
  // fd: the door's end of the line, closed when the script ends (the client
  // then sees the carrier go). directory: where the door's files are.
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
