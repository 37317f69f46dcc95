// Placeholder until the terminal console lands: a headless console.
#include <array>

#include "platform/host_platform.h"

namespace talvenik::platform {

namespace {

class HeadlessConsole : public Console {
 public:
  HeadlessConsole() : video_(bytes_.data()) {}
  VideoMemory& video() override { return video_; }
  void present() override {}
  std::optional<Key> readKey() override { return std::nullopt; }
  void setCursor(bool, int, int) override {}

 private:
  std::array<uint8_t, kVideoBytes> bytes_{};
  VideoMemory video_;
};

}  // namespace

std::unique_ptr<Console> newHostConsole(const HostConsoleOptions&) {
  return std::make_unique<HeadlessConsole>();
}

}  // namespace talvenik::platform
