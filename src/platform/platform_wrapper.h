// A platform that forwards every call to another one, so that a variant
// overrides only what it changes (a setting, say), as leveldb's EnvWrapper.
#pragma once

#include "platform/platform.h"

namespace talvenik::platform {

class PlatformWrapper : public Platform {
 public:
  // base must outlive the wrapper.
  explicit PlatformWrapper(Platform& base) : base_(base) {}

  LocalTime localTime() override { return base_.localTime(); }
  Micros now() override { return base_.now(); }
  void wait(Micros deadline) override { base_.wait(deadline); }
  void waitForLine(Micros deadline) override { base_.waitForLine(deadline); }
  void waitWritable(Line& line, Micros deadline) override { base_.waitWritable(line, deadline); }
  void sleepFor(Micros duration) override { base_.sleepFor(duration); }
  FileSystem& files() override { return base_.files(); }
  Console& console() override { return base_.console(); }
  void setCallerLine(const std::optional<std::string>& lineName) override {
    base_.setCallerLine(lineName);
  }
  std::unique_ptr<Line> openLine(const std::string& lineName, LineOpenError* error) override {
    return base_.openLine(lineName, error);
  }
  std::optional<std::string> environment(const std::string& name) override {
    return base_.environment(name);
  }
  std::string programPath() override { return base_.programPath(); }
  uint32_t entropy() override { return base_.entropy(); }
  HandleKind inheritedHandle(int fd) override { return base_.inheritedHandle(fd); }
  bool endSignalled() override { return base_.endSignalled(); }
  void writeStandardError(const std::string& text) override { base_.writeStandardError(text); }

  Platform& base() { return base_; }

 private:
  Platform& base_;
};

// A console that forwards every call to a platform's console, taken at each
// call (a platform may make its console on first use), so that a variant
// overrides only what it changes.
class ConsoleWrapper : public Console {
 public:
  // base must outlive the wrapper.
  explicit ConsoleWrapper(Platform& base) : base_(base) {}

  VideoMemory& video() override { return base().video(); }
  void present() override { base().present(); }
  std::optional<Key> readKey() override { return base().readKey(); }
  void setCursor(bool visible, int row, int column) override {
    base().setCursor(visible, row, column);
  }
  bool hasColours() const override { return base().hasColours(); }
  bool terminalLost() const override { return base().terminalLost(); }
  std::optional<TerminalSize> terminalSize() const override { return base().terminalSize(); }
  int waitDescriptor() const override { return base().waitDescriptor(); }

 protected:
  Console& base() const { return base_.console(); }

 private:
  Platform& base_;
};

}  // namespace talvenik::platform
