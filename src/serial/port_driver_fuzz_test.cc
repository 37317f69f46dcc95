// What a caller sends reaches the ring buffer through the receive routine:
// random bytes in random chunks, read back in random amounts, never break
// the buffer's order, its bounds or the flow-control rules.
#include <gtest/gtest.h>

#include <random>

#include "platform/simulated_line.h"
#include "serial/port_driver.h"

namespace talvenik::serial {
namespace {

// The bytes an XON/XOFF receiver stores: XOFF is always taken out, XON only
// while output is held, and any other byte ends the hold.
std::string storedUnderSoftwareFlow(const std::string& sent) {
  std::string stored;
  bool held = false;
  for (char c : sent) {
    if (c == '\x13') {
      held = true;
    } else if (c == '\x11' && held) {
      held = false;
    } else {
      held = false;
      stored += c;
    }
  }
  return stored;
}

TEST(PortDriverFuzzTest, RandomTrafficComesOutInOrderWithinTheBuffer) {
  std::mt19937 random(20261222);
  for (int round = 0; round < 200; ++round) {
    const bool software = round % 2 == 1;
    platform::SimulatedPlatform platform;
    auto peer = platform::SimulatedPeer::attach(platform);
    SerialDriver driver(platform);
    // A buffer larger than all the traffic: nothing may be lost.
    driver.openPort(std::string("COM1:19200,N,8,1,RB32000") + (software ? ",XON" : ""));
    ASSERT_EQ(0, driver.lastSerialError());

    std::string sent;
    std::string received;
    for (int step = 0; step < 60; ++step) {
      std::string chunk(random() % 200, '\0');
      for (char& c : chunk)
        c = static_cast<char>(random() % 4 == 0 ? 0x11 + random() % 3 : random());
      sent += chunk;
      peer->deliver(chunk);
      const int waiting = driver.bytesWaiting();
      ASSERT_GE(waiting, 0);
      ASSERT_LE(waiting, 32000);
      received += driver.readReceived(static_cast<int>(random() % (waiting + 2)));
    }
    received += driver.readReceived(driver.bytesWaiting());
    EXPECT_EQ(software ? storedUnderSoftwareFlow(sent) : sent, received);
  }
}

TEST(PortDriverFuzzTest, OverflowKeepsTheOldestBytesAndTheirOrder) {
  std::mt19937 random(7);
  platform::SimulatedPlatform platform;
  auto peer = platform::SimulatedPeer::attach(platform);
  SerialDriver driver(platform);
  driver.openPort("COM1:19200,N,8,1,RB1024,RTS");
  std::string sent(5000, '\0');
  for (char& c : sent) c = static_cast<char>(random());
  peer->deliver(sent);
  EXPECT_EQ(1024, driver.bytesWaiting());
  EXPECT_EQ(sent.substr(0, 1024), driver.readReceived(2000));
}

}  // namespace
}  // namespace talvenik::serial
