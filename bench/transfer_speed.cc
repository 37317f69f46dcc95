// Speed of a 64 KiB XMODEM transfer over a kernel pty: the door's side
// sending to lrzsz's rx and receiving from its sx, and lrzsz's sx to rx on
// the same kind of line for comparison. Prints bytes per second of each.
#include <fcntl.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "display/direct_video.h"
#include "platform/host_platform.h"
#include "serial/port_driver.h"
#include "tests/lrzsz_peer.h"
#include "toolbox/file_layer.h"
#include "transfer/file_transfer.h"

using namespace talvenik;
using std::chrono::milliseconds;

namespace {

constexpr size_t kSize = 64 * 1024;

void report(const char* what, bool ok, std::chrono::steady_clock::duration took) {
  const double seconds = std::chrono::duration<double>(took).count();
  std::printf("%-28s %s %10.0f bytes/s (%.2f s)\n", what, ok ? "ok    " : "FAILED",
              static_cast<double>(kSize) / seconds, seconds);
}

}  // namespace

int main(int, char** argv) {
  if (!tests::onPath("sx") || !tests::onPath("rx")) {
    std::puts("lrzsz's sx and rx are not installed");
    return 1;
  }
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "talvenik-speed";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  std::string data(kSize, '\0');
  for (size_t i = 0; i < kSize; ++i) data[i] = static_cast<char>(i * 31 + i / 251);
  std::ofstream(dir / "data", std::ios::binary) << data;

  platform::HostPlatform host(argv[0]);
  toolbox::FileLayer files(host.files());
  display::DirectVideo video(host);
  serial::SerialDriver serial(host);

  for (int run = 0; run < 3; ++run) {
    const bool doorSends = run == 0;
    const bool doorReceives = run == 1;
    tests::PtyPair pty;
    std::filesystem::remove(dir / "got");
    const auto start = std::chrono::steady_clock::now();
    bool ok = false;
    if (doorSends || doorReceives) {
      setenv("TALVENIK_COM1", pty.slave.c_str(), 1);
      serial.openPort("COM1:19200,N,8,1,RB1024,RTS");
      const transfer::TransferServices services{serial, files, video, host};
      int farStatus = -2;
      std::thread farEnd([&] {
        if (doorSends) {
          if (!tests::readUntil(pty.master, "send", milliseconds(3000))) return;
          tests::writeAll(pty.master, "rec");
          usleep(100'000);
          farStatus = tests::runOnLine({"rx", "-X", "-U", "-q", "-c", (dir / "got").string()},
                                       pty.master, milliseconds(60000));
        } else {
          tests::writeAll(pty.master, "send");
          if (!tests::readUntil(pty.master, "rec", milliseconds(3000))) return;
          farStatus = tests::runOnLine({"sx", "-X", "-q", (dir / "data").string()}, pty.master,
                                       milliseconds(60000));
        }
      });
      const int result =
          doorSends ? transfer::sendFile(services, (dir / "data").string(), "", 0, 0, 0, 0)
                    : transfer::receiveFile(services, (dir / "got").string(), "", 0, 0, 0, 0);
      farEnd.join();
      serial.closePort();
      ok = result == 0 && farStatus == 0;
    } else {
      const int slave = open(pty.slave.c_str(), O_RDWR | O_NOCTTY);
      int rxStatus = -2;
      std::thread receiver([&] {
        rxStatus = tests::runOnLine({"rx", "-X", "-U", "-q", "-c", (dir / "got").string()}, slave,
                                    milliseconds(60000));
      });
      const int sxStatus = tests::runOnLine({"sx", "-X", "-q", (dir / "data").string()}, pty.master,
                                            milliseconds(60000));
      receiver.join();
      close(slave);
      ok = sxStatus == 0 && rxStatus == 0;
    }
    const auto took = std::chrono::steady_clock::now() - start;
    std::ifstream in(dir / "got", std::ios::binary);
    std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ok = ok && got.substr(0, kSize) == data;
    report(run == 0   ? "door sendFile -> rx"
           : run == 1 ? "sx -> door receiveFile"
                      : "sx -> rx (lrzsz both ends)",
           ok, took);
  }
  std::filesystem::remove_all(dir);
  return 0;
}
