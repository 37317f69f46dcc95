// The serial driver on a kernel pty, a line without a wire: input past the
// point where RTS would drop waits in the kernel instead of overflowing the
// ring, and waits do not wake for it meanwhile.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "lrzsz_peer.h"
#include "platform/host_platform.h"
#include "serial/port_driver.h"

namespace talvenik::tests {
namespace {

TEST(SerialPtyTest, InputPastTheHighWaterMarkWaitsInTheKernel) {
  PtyPair pty;
  ASSERT_FALSE(pty.slave.empty());
  setenv("TALVENIK_COM1", pty.slave.c_str(), 1);
  platform::HostPlatform host("/proc/self/exe");
  serial::SerialDriver serial(host);
  serial.openPort("COM1:19200,N,8,1,RB1024,RTS");
  ASSERT_EQ(0, serial.lastSerialError());

  std::string sent(3000, '\0');
  for (size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<char>('A' + i % 26);
  writeAll(pty.master, sent);
  const platform::Micros limit = host.now() + 2'000'000;
  while (serial.bytesWaiting() < 961 && host.now() < limit) serial.waitForInput(limit);
  EXPECT_EQ(961, serial.bytesWaiting());

  // The held bytes wake no wait.
  const platform::Micros before = host.now();
  serial.waitForInput(before + 200'000);
  EXPECT_GE(host.now() - before, 150'000);
  EXPECT_EQ(961, serial.bytesWaiting());

  std::string received;
  for (;;) {
    received += serial.readReceived(serial.bytesWaiting());
    if (received.size() >= sent.size() || host.now() > limit + 2'000'000) break;
    serial.waitForInput(host.now() + 500'000);
  }
  EXPECT_TRUE(sent == received) << received.size() << " bytes";
}

}  // namespace
}  // namespace talvenik::tests
