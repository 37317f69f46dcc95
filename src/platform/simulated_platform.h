// The platform of the tests. Time is virtual: it moves only when the door
// waits or sleeps, and then jumps straight to the next scheduled event or
// deadline, so a 60-second time-out or a session across midnight runs in
// microseconds. Files are real (a test's temporary directory) unless a test
// puts another FileSystem in place; the keyboard is a queue; lines are made
// by a factory the test supplies.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace talvenik::platform {

// Console of the tests: video memory in an array, a key queue, and a hook
// that sees every presented frame (to check the intermediate states of an
// animation).
class SimulatedConsole : public Console {
 public:
  SimulatedConsole() : video_(bytes_) {}

  VideoMemory& video() override { return video_; }
  void present() override;
  std::optional<Key> readKey() override;
  void setCursor(bool visible, int row, int column) override;

  void pushKey(Key key) {
    if (!lost_) keys_.push_back(key);
  }
  void pushText(const std::string& text);  // one key per character
  bool hasKey() const { return !keys_.empty(); }
  // The sysop's terminal hangs up: keys not yet read are gone, and no more
  // come.
  void hangUp() {
    keys_.clear();
    lost_ = true;
  }
  bool terminalLost() const override { return lost_; }

  // The size of the sysop's terminal; nothing (headless) unless set.
  std::optional<TerminalSize> terminalSize() const override { return size_; }
  void setTerminalSize(std::optional<TerminalSize> size) { size_ = size; }

  // Called with the video memory on every present().
  void onPresent(std::function<void(const VideoMemory&)> observer) {
    observer_ = std::move(observer);
  }
  int presentCount() const { return presents_; }
  bool cursorVisible() const { return cursorVisible_; }
  int cursorRow() const { return cursorRow_; }
  int cursorColumn() const { return cursorColumn_; }

 private:
  std::optional<TerminalSize> size_;
  uint8_t bytes_[kVideoBytes] = {};
  VideoMemory video_;
  std::deque<Key> keys_;
  std::function<void(const VideoMemory&)> observer_;
  int presents_ = 0;
  bool lost_ = false;
  bool cursorVisible_ = true;
  int cursorRow_ = 1;
  int cursorColumn_ = 1;
};

class SimulatedPlatform : public Platform {
 public:
  // The virtual clock starts at this local time; now() starts at 0.
  explicit SimulatedPlatform(LocalTime start = LocalTime{2026, 12, 22, 13, 5, 10, 0});

  LocalTime localTime() override;
  Micros now() override { return now_; }
  // A wait that would return at once with nothing changed, again and again
  // (input ready that the loop never takes), is a spin: after
  // kSpinLimit such waits in a row at the same virtual time the platform
  // throws std::logic_error, so that a test fails instead of hanging.
  void wait(Micros deadline) override;
  void waitForLine(Micros deadline) override;
  void waitWritable(Line& line, Micros deadline) override;
  void sleepFor(Micros duration) override;
  FileSystem& files() override { return *files_; }
  Console& console() override { return console_; }
  void setCallerLine(const std::optional<std::string>& lineName) override {
    callerLines_.push_back(lineName);
  }
  std::unique_ptr<Line> openLine(const std::string& lineName, LineOpenError* error) override;
  std::optional<std::string> environment(const std::string& name) override;
  std::string programPath() override { return programPath_; }
  uint32_t entropy() override { return entropy_; }
  void writeStandardError(const std::string& text) override { standardError_ += text; }
  HandleKind inheritedHandle(int fd) override {
    const auto found = handles_.find(fd);
    return found == handles_.end() ? HandleKind::kNotOpen : found->second;
  }
  bool endSignalled() override { return now() >= endSignalledAt_; }

  // --- what a test arranges ---

  SimulatedConsole& simulatedConsole() { return console_; }
  void setFileSystem(std::unique_ptr<FileSystem> files) { files_ = std::move(files); }
  void setEnvironment(const std::string& name, const std::string& value) { env_[name] = value; }
  void unsetEnvironment(const std::string& name) { env_.erase(name); }
  void setProgramPath(std::string path) { programPath_ = std::move(path); }
  void setEntropy(uint32_t value) { entropy_ = value; }
  // Descriptor fd as inherited, of this kind.
  void setInheritedHandle(int fd, HandleKind kind) { handles_[fd] = kind; }
  // The door is told to end (as by SIGTERM) at this time of now()'s clock.
  void signalEndAt(Micros when) { endSignalledAt_ = when; }

  // Makes the lines that openLine() hands out.
  using LineFactory =
      std::function<std::unique_ptr<Line>(const std::string& lineName, LineOpenError*)>;
  void setLineFactory(LineFactory factory) { lineFactory_ = std::move(factory); }

  // Runs event when virtual time reaches when (now() clock). Events due at
  // the same time run in the order they were scheduled.
  void at(Micros when, std::function<void()> event);
  void after(Micros delay, std::function<void()> event) { at(now_ + delay, std::move(event)); }

  // Input sources the waits look at: a source returns true when it has input
  // (or lost its carrier). Returns an id for removeInputSource.
  int addInputSource(std::function<bool()> ready);
  void removeInputSource(int id);

  // Steps the wall clock (localTime) by delta without moving now(), as NTP
  // or date -s does on the host.
  void stepWallClock(Micros delta) { wallOffset_ += delta; }

  // Platform waits made so far.
  int waits() const { return waits_; }
  static constexpr int kSpinLimit = 100000;

  // Moves virtual time forward, running the events that fall due.
  void advance(Micros duration) { runUntil(now_ + duration); }

  // What setCallerLine was told, call by call.
  const std::vector<std::optional<std::string>>& callerLines() const { return callerLines_; }

  // Total virtual time spent in sleepFor (the paced animations).
  Micros sleptMicros() const { return slept_; }

  // Everything written to standard error so far.
  const std::string& standardError() const { return standardError_; }

 private:
  std::string standardError_;
  Micros endSignalledAt_ = INT64_MAX;
  // keys: whether a waiting key counts.
  bool inputReady(bool keys = true);
  // Runs due events up to the limit, stopping early once input is ready when
  // stopOnInput is set. Returns true when it stopped for input.
  bool runUntil(Micros limit, bool stopOnInput = false, bool keys = true);
  void waitFor(Micros deadline, bool keys);

  LocalTime start_;
  Micros now_ = 0;
  Micros slept_ = 0;
  Micros wallOffset_ = 0;
  int waits_ = 0;
  int emptyWaits_ = 0;  // waits in a row that returned at once at the same time
  Micros emptyWaitsAt_ = -1;
  std::unique_ptr<FileSystem> files_;
  SimulatedConsole console_;
  std::map<std::string, std::string> env_;
  std::string programPath_ = "/door/talvenik";
  std::map<int, HandleKind> handles_;
  uint32_t entropy_ = 12345;
  LineFactory lineFactory_;
  std::vector<std::optional<std::string>> callerLines_;
  std::multimap<Micros, std::function<void()>> events_;
  std::map<int, std::function<bool()>> sources_;
  int nextSourceId_ = 1;
};

}  // namespace talvenik::platform
