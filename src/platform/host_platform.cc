#include "platform/host_platform.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/line_name.h"
#include "platform/line_posix.h"
#include "platform/monotonic_clock.h"

namespace talvenik::platform {

namespace {

std::string currentDirectory() {
  std::string buffer(4096, '\0');
  if (getcwd(buffer.data(), buffer.size()) == nullptr) return "";
  buffer.resize(std::char_traits<char>::length(buffer.c_str()));
  return buffer;
}

// The program file that is running, symlinks resolved; empty when the
// kernel does not say.
std::string runningProgram() {
  std::string buffer(4096, '\0');
  const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
  if (n <= 0 || static_cast<size_t>(n) >= buffer.size()) return "";
  buffer.resize(static_cast<size_t>(n));
  return buffer;
}

bool sameFile(const std::string& a, const std::string& b) {
  struct stat sa {};
  struct stat sb {};
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

// The path the kernel executed, as the starter gave it: empty when it is
// unknown or names a descriptor rather than a directory (fexecve).
std::string executedPath() {
  const auto* executed = reinterpret_cast<const char*>(getauxval(AT_EXECFN));
  if (executed == nullptr) return "";
  const std::string path = executed;
  if (path.starts_with("/dev/fd/") || path.starts_with("/proc/")) return "";
  return path;
}

}  // namespace

std::string programPathOf(const std::string& argv0, const std::string& executed) {
  if (argv0.find('/') != std::string::npos) {
    if (argv0[0] == '/') return argv0;
    return currentDirectory() + "/" + argv0;
  }
  // Started by a bare name: the path the starter found it by (its PATH, a
  // full path), which the door's own PATH may not hold.
  if (!executed.empty() && !argv0.empty()) {
    if (executed[0] == '/') return executed;
    return currentDirectory() + "/" + executed;
  }
  const std::string running = runningProgram();
  if (argv0.empty()) return running;
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string dir = dirs.substr(start, end - start);
    if (dir.empty()) dir = ".";
    const std::string candidate = dir + "/" + argv0;
    if (access(candidate.c_str(), X_OK) == 0 && sameFile(candidate, running)) {
      return candidate[0] == '/' ? candidate : currentDirectory() + "/" + candidate;
    }
    start = end + 1;
  }
  return running;
}

namespace {

// What a descriptor or path is, for telling whether two are the same line.
struct Identity {
  bool known = false;
  struct stat st {};
};

Identity identityOf(const struct stat& st) { return {true, st}; }

Identity identityOfDescriptor(int fd) {
  struct stat st {};
  return fstat(fd, &st) == 0 ? identityOf(st) : Identity{};
}

// The controlling terminal's device number, as the kernel reports it.
std::optional<dev_t> controllingTerminal() {
  std::ifstream in("/proc/self/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // pid (comm) state ppid pgrp session tty_nr ...: comm may hold blanks
  // and parentheses, so the fields are counted from its last ')'.
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream fields(text.substr(close + 1));
  std::string state;
  long parent = 0, group = 0, session = 0;
  unsigned long tty = 0;
  if (!(fields >> state >> parent >> group >> session >> tty) || tty == 0) return std::nullopt;
  return makedev((tty >> 8) & 0xFFF, (tty & 0xFF) | ((tty >> 12) & 0xFFF00));
}

// Two identities name the same line: the same file, or the same device
// (a device may have more than one node).
bool sameLine(const Identity& a, const Identity& b) {
  if (!a.known || !b.known) return false;
  if (a.st.st_dev == b.st.st_dev && a.st.st_ino == b.st.st_ino) return true;
  return S_ISCHR(a.st.st_mode) && S_ISCHR(b.st.st_mode) && a.st.st_rdev == b.st.st_rdev;
}

}  // namespace

bool lineIsOwnTerminal(const std::string& lineName) {
  const std::optional<LineName> name = parseLineName(lineName);
  if (!name) return false;
  Identity line;
  switch (name->kind) {
    case LineKind::kStdio:
      return true;
    case LineKind::kTcp:
      return false;
    case LineKind::kInherited:
      line = identityOfDescriptor(name->handle);
      break;
    case LineKind::kDevice: {
      struct stat st {};
      if (stat(name->path.c_str(), &st) != 0) return false;
      line = identityOf(st);
      break;
    }
  }
  if (!line.known) return false;
  if (S_ISCHR(line.st.st_mode)) {
    // /dev/tty opens whatever terminal controls the process.
    if (line.st.st_rdev == makedev(5, 0)) return true;
    const std::optional<dev_t> terminal = controllingTerminal();
    if (terminal && line.st.st_rdev == *terminal) return true;
  }
  return sameLine(line, identityOfDescriptor(STDIN_FILENO)) ||
         sameLine(line, identityOfDescriptor(STDOUT_FILENO));
}

// Forwards to the host line and lets the platform know which descriptors to
// wait on while the line is open. It also spares the host the questions
// whose answers the platform's waits already give: after a read that came
// back short the descriptor is not read again until a wait or a sleep has
// let time pass, and on a line without a wire (whose carrier changes only
// with an event on its descriptor) the carrier is asked only after such an
// event or a read or write that fell short.
class HostPlatform::TrackedLine : public Line {
 public:
  TrackedLine(HostPlatform* owner, std::unique_ptr<Line> line)
      : owner_(owner), line_(std::move(line)), wired_(line_->hasWire()) {}
  ~TrackedLine() override { owner_->forget(this); }

  size_t receive(uint8_t* buffer, size_t max) override {
    if (drained_ || max == 0) return 0;
    const size_t n = line_->receive(buffer, max);
    drained_ = n < max;
    if (n == 0) carrierKnown_ = false;
    return n;
  }
  bool transmitReady() override { return line_->transmitReady(); }
  bool transmit(uint8_t byte) override {
    // A text sent byte by byte looks for an XOFF before each byte.
    drained_ = false;
    const bool sent = line_->transmit(byte);
    if (!sent) carrierKnown_ = false;
    return sent;
  }
  bool takesRuns() const override { return line_->takesRuns(); }
  bool hasWire() const override { return wired_; }
  size_t transmitRun(const uint8_t* data, size_t n) override {
    const size_t taken = line_->transmitRun(data, n);
    if (taken < n) carrierKnown_ = false;
    return taken;
  }
  bool carrierPresent() override {
    if (wired_ || !carrierKnown_ || hangupSignalled()) {
      carrier_ = line_->carrierPresent();
      carrierKnown_ = true;
    }
    return carrier_;
  }
  bool clearToSend() override { return line_->clearToSend(); }
  void setRequestToSend(bool on) override { line_->setRequestToSend(on); }
  bool requestToSend() const override { return line_->requestToSend(); }
  bool applySettings(const LineSettings& s) override { return line_->applySettings(s); }
  std::optional<LineSettings> currentSettings() override { return line_->currentSettings(); }
  int waitDescriptor() const override { return line_->waitDescriptor(); }
  std::optional<WindowSize> windowSize() const override { return line_->windowSize(); }

  // What a wait polls for: input, unless the line holds its input back
  // (no wire, RTS low), and the far end's going.
  short pollEvents() const {
    return static_cast<short>((!wired_ && !line_->requestToSend() ? 0 : POLLIN) | POLLRDHUP);
  }
  // Time has passed: input may have come, and the carrier may have gone when
  // the descriptor showed more than input.
  void timePassed(short revents) {
    drained_ = false;
    if (revents & ~(POLLIN | POLLOUT)) carrierKnown_ = false;
  }

  // Set once a wait has ended on this line's loss of carrier. A line whose
  // far end is gone reports a hang-up or end of file at once on every poll;
  // it ends one wait, and is not waited on again until the carrier is back,
  // or a loop that does not look at the carrier would spin.
  bool lossReported = false;

 private:
  HostPlatform* owner_;
  std::unique_ptr<Line> line_;
  bool wired_;
  bool drained_ = false;
  bool carrierKnown_ = false;
  bool carrier_ = false;
};

HostPlatform::HostPlatform(std::string argv0)
    : programPath_(programPathOf(argv0, executedPath())), files_(newPosixFileSystem()) {}

namespace {

void writeAllToStandardError(const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t put = ::write(STDERR_FILENO, text.data() + done, text.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return;
    done += static_cast<size_t>(put);
  }
}

}  // namespace

HostPlatform::~HostPlatform() {
  console_.reset();  // the terminal as it was found, before the held text
  writeAllToStandardError(heldStandardError_);
}

void HostPlatform::writeStandardError(const std::string& text) {
  if (console_ && ::isatty(STDERR_FILENO)) {
    heldStandardError_ += text;
  } else {
    writeAllToStandardError(text);
  }
}

LocalTime HostPlatform::localTime() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  std::tm parts{};
  localtime_r(&ts.tv_sec, &parts);
  LocalTime t;
  t.year = parts.tm_year + 1900;
  t.month = parts.tm_mon + 1;
  t.day = parts.tm_mday;
  t.hour = parts.tm_hour;
  t.minute = parts.tm_min;
  t.second = std::min(parts.tm_sec, 59);
  t.microsecond = static_cast<int>(ts.tv_nsec / 1000);
  return t;
}

Micros HostPlatform::now() { return monotonicMicros(); }

void HostPlatform::pollUntil(Micros deadline, Line* writable, bool keys) {
  // The sysop's terminal hung up: the door goes on without it.
  if (sysopTerminalHungUp() && console_ && !console_->terminalLost()) console_->loseTerminal();
  std::vector<pollfd> fds;
  const int keyboard = keys ? console().waitDescriptor() : -1;
  if (keyboard >= 0) fds.push_back({keyboard, POLLIN, 0});
  const size_t firstLine = fds.size();
  std::vector<TrackedLine*> polled;
  for (TrackedLine* line : lines_) {
    const int fd = line->waitDescriptor();
    if (fd < 0) continue;
    if (line->carrierPresent()) {
      line->lossReported = false;
    } else {
      if (line->lossReported) continue;
      // The loss is news: this wait ends at once.
      line->lossReported = true;
      return;
    }
    short events = line->pollEvents();
    if (line == writable) events |= POLLOUT;
    fds.push_back({fd, events, 0});
    polled.push_back(line);
  }
  const Micros left = std::max<Micros>(0, deadline - now());
  timespec timeout{static_cast<time_t>(left / 1000000), static_cast<long>(left % 1000000) * 1000};
  // A signal (SIGHUP, a terminal resize) ends the wait early, as it should.
  const int ready = ppoll(fds.data(), fds.size(), &timeout, nullptr);
  for (TrackedLine* line : lines_) line->timePassed(0);
  if (ready <= 0) return;
  // A terminal that hung up (SIGHUP may not reach the door: another
  // session's terminal, or the signal ignored) reports so on every poll;
  // the console lets it go and the door goes on without it.
  if (keyboard >= 0 && (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL))) {
    console_->loseTerminal();
  }
  for (size_t i = 0; i < polled.size(); ++i) {
    polled[i]->timePassed(fds[firstLine + i].revents);
    if (fds[firstLine + i].revents & (POLLHUP | POLLERR | POLLNVAL | POLLRDHUP)) {
      polled[i]->lossReported = true;
    }
  }
}

void HostPlatform::wait(Micros deadline) { pollUntil(deadline, nullptr, true); }

void HostPlatform::waitForLine(Micros deadline) { pollUntil(deadline, nullptr, false); }

void HostPlatform::waitWritable(Line& line, Micros deadline) {
  if (line.transmitReady() || !line.carrierPresent()) return;
  pollUntil(deadline, &line, false);
}

void HostPlatform::sleepFor(Micros duration) {
  if (duration <= 0) return;
  timespec ts{static_cast<time_t>(duration / 1000000),
              static_cast<long>(duration % 1000000) * 1000};
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
  for (TrackedLine* line : lines_) line->timePassed(0);
}

Console& HostPlatform::console() {
  if (!console_ && consoleOptions_) {
    console_ = newHostConsole(*consoleOptions_);
    callerLineKnown_ = true;  // the program chose its terminal itself
  }
  if (!console_) {
    HostConsoleOptions options;
    if (const char* screen = std::getenv("TALVENIK_SCREEN")) options.screenFile = screen;
    // The terminal may be the caller's line: it is taken only once the line
    // is known (setCallerLine).
    options.terminalAllowed = false;
    console_ = newHostConsole(options);
  }
  return *console_;
}

void HostPlatform::setCallerLine(const std::optional<std::string>& lineName) {
  if (callerLineKnown_) return;
  callerLineKnown_ = true;
  console();
  if (lineName && lineIsOwnTerminal(*lineName)) return;
  console_->takeTerminal();
  if (!lineName) return;
  // The caller is on another line: the door's own terminal hanging up is
  // the sysop's going, not the caller's.
  watchSysopTerminal(console_->waitDescriptor());
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO}) {
    if (isatty(fd)) watchSysopTerminal(fd);
  }
}

bool HostPlatform::endSignalled() { return hangupSignalled(); }

void HostPlatform::catchEndSignals() { installLineSignals(); }

std::unique_ptr<Line> HostPlatform::openLine(const std::string& lineName, LineOpenError* error) {
  std::unique_ptr<Line> line = openHostLine(lineName, error);
  if (!line) return nullptr;
  auto tracked = std::make_unique<TrackedLine>(this, std::move(line));
  lines_.push_back(tracked.get());
  return tracked;
}

void HostPlatform::forget(TrackedLine* line) { std::erase(lines_, line); }

std::optional<std::string> HostPlatform::environment(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

HandleKind HostPlatform::inheritedHandle(int fd) {
  struct stat st {};
  if (fd < 0 || fcntl(fd, F_GETFD) < 0 || fstat(fd, &st) != 0) return HandleKind::kNotOpen;
  if (S_ISSOCK(st.st_mode)) return HandleKind::kSocket;
  if (isatty(fd)) return HandleKind::kTerminal;
  return HandleKind::kOther;
}

uint32_t HostPlatform::entropy() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<uint32_t>(ts.tv_nsec) ^ static_cast<uint32_t>(ts.tv_sec) ^
         (static_cast<uint32_t>(getpid()) << 16);
}

}  // namespace talvenik::platform
