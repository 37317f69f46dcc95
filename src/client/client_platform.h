// The platform as the client sees it: the host, with the board's line as the
// serial driver's port 1 and no door settings of the caller's environment
// in the way.
#pragma once

#include <string>

#include "platform/platform_wrapper.h"

namespace talvenik::client {

class ClientPlatform : public platform::PlatformWrapper {
 public:
  // lineName: the board's line in the platform's words (see lineName() of
  // client_options.h).
  ClientPlatform(platform::Platform& base, std::string lineName)
      : PlatformWrapper(base), lineName_(std::move(lineName)) {}

  std::optional<std::string> environment(const std::string& name) override {
    if (name == "TALVENIK_COM1") return lineName_;
    if (name.rfind("TALVENIK_", 0) == 0 || name == "WCBASEID" || name == "WCIRQID") {
      return std::nullopt;
    }
    return PlatformWrapper::environment(name);
  }

  // Opens the line as the host does, and keeps why it failed.
  std::unique_ptr<platform::Line> openLine(const std::string& name,
                                           platform::LineOpenError* error) override {
    platform::LineOpenError why = platform::LineOpenError::kNone;
    std::unique_ptr<platform::Line> line = PlatformWrapper::openLine(name, &why);
    lastOpenError_ = why;
    if (error) *error = why;
    return line;
  }
  // Why the last openLine failed; kNone after one that opened.
  platform::LineOpenError lastOpenError() const { return lastOpenError_; }

  // The serial driver's open string for the line at this speed.
  static std::string openString(int32_t speed) {
    return "COM1:" + std::to_string(speed) + ",N,8,1,RB8192,RTS";
  }

 private:
  std::string lineName_;
  platform::LineOpenError lastOpenError_ = platform::LineOpenError::kNone;
};

}  // namespace talvenik::client
