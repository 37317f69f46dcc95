// For the client's fuzz harnesses: the client on the simulated platform with
// its line open on COM1: as the game opens it, a peer at the far end for the
// harness to script, and the door link over that line.
#pragma once

#include <memory>

#include "client/client_platform.h"
#include "client/door_link.h"
#include "platform/simulated_line.h"
#include "serial/port_driver.h"

namespace talvenik::client {

struct FuzzClientLine {
  FuzzClientLine() {
    serial.setPortLine(1, "simulated");
    serial.openPort("COM1:19200,N,8,1,RB8192,RTS");
  }

  platform::SimulatedPlatform platform;
  std::shared_ptr<platform::SimulatedPeer> peer = platform::SimulatedPeer::attach(platform);
  ClientPlatform client{platform};
  serial::SerialDriver serial{client};
  DoorLink link{client, serial};
};

}  // namespace talvenik::client
