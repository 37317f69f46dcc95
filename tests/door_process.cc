/*
 * Runs the built door as a child process and plays the board and the remote caller around it. A
 * start method first sets up a line (pty, socket pair, TCP connection or pipe), keeps the test's
 * end in master_, and hands the door's end or its name to launch, which forks and execs. After
 * that, reading, sending and hanging up work on master_, while signalling and waiting work on
 * pid_. The drop file must be written before a start, since the door is running as soon as launch
 * returns. Both pid_ and the descriptors use -1 for "none", which the destructor relies on.
 */
#include "tests/door_process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace talvenik::tests {

namespace {

std::string readAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

// A socket listening on a free port of the loopback address, which address
// receives.
int listenOnLoopback(sockaddr_in* address) {
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  *address = sockaddr_in{};
  address->sin_family = AF_INET;
  // The port stays 0 from the value-initialisation, so bind picks a free one; getsockname then
  // writes it back in network byte order, and callers convert it with ntohs.
  address->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof *address;
  if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(address), sizeof *address) != 0 ||
      listen(listener, 1) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(address), &length) != 0) {
    throw std::runtime_error("no listening socket");
  }
  return listener;
}

std::filesystem::path buildDir() {
  const char* dir = std::getenv("TALVENIK_BUILD_DIR");
  return dir ? std::filesystem::path(dir) : std::filesystem::current_path();
}

DoorProcess::DoorProcess() {
  char pattern[] = "/tmp/talvenik-door-XXXXXX";
  if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp");
  dir_ = pattern;
  const std::filesystem::path build = buildDir();
  // A link to the binary: the door finds its files beside the link.
  std::filesystem::create_symlink(build / "talvenik", dir_ / "talvenik");
  for (const auto& entry : std::filesystem::directory_iterator(build)) {
    // The saved game also ends in .TB, so it has to be excluded by its full name; the suffix test
    // alone would copy it.
    const std::string name = entry.path().filename().string();
    // The installation's files, not what a game left behind (a saved game).
    const bool installed = name == "TALVENIK.CFG" ||
                           (name.ends_with(".TB") && name != "UTIL9.TB") || name.ends_with(".PUZ");
    if (installed && entry.is_regular_file()) std::filesystem::copy_file(entry.path(), dir_ / name);
  }
}

DoorProcess::DoorProcess(const std::filesystem::path& installation,
                         const std::filesystem::path& nodeDir)
    : dir_(installation), workingDir_(nodeDir), ownsDir_(false) {}

// The door is killed and reaped before its directory is removed, so it cannot write there
// meanwhile. The error_code overload keeps a failed removal from throwing out of the destructor.
DoorProcess::~DoorProcess() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (master_ >= 0) close(master_);
  if (boardEnd_ >= 0) close(boardEnd_);
  if (sysopMaster_ >= 0) close(sysopMaster_);
  std::error_code ignored;
  if (ownsDir_) std::filesystem::remove_all(dir_, ignored);
}

void DoorProcess::writeFile(const std::string& name, const std::string& bytes) {
  std::ofstream(dir_ / name, std::ios::binary) << bytes;
}

std::string DoorProcess::readFile(const std::string& name) const { return readAll(dir_ / name); }

void DoorProcess::writeDropFile(const std::string& port, const std::string& secondsLeft,
                                const std::string& callerName, const std::string& node,
                                const std::string& speed) {
  const char* lines[] = {port.c_str(), speed.c_str(),
                         "8",          node.c_str(),
                         speed.c_str(), "Y",
                         "Y",          "Y",
                         "Y",          callerName.c_str(),
                         "Town",       "555",
                         "555",        "0",
                         "1",          "0",
                         "60",         secondsLeft.c_str()};
  std::string text;
  for (const char* line : lines) text += std::string(line) + "\r\n";
  std::ofstream(workingDir_.empty() ? dir_ / "DOOR.SYS" : workingDir_ / "DOOR.SYS",
                std::ios::binary)
      << text;
}

int DoorProcess::openPty(std::string* slave) {
  // Close-on-exec keeps the master out of the door; if the door held a copy, closing the test's
  // end would not hang up the line. The slave cannot be opened until grantpt and unlockpt have
  // succeeded.
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    throw std::runtime_error("no pty");
  }
  *slave = ptsname(master);
  return master;
}

void DoorProcess::start(const std::map<std::string, std::string>& settings) {
  master_ = openPty(&slaveName_);
  std::map<std::string, std::string> all = settings;
  // emplace does not replace an existing key, so a test that passes its own TALVENIK_COM1 keeps it
  // and the new pty is simply not named to the door.
  all.emplace("TALVENIK_COM1", slaveName_);
  launch(all, -1, sysopSlave_, /*controlling=*/false);
}

void DoorProcess::startOnOwnTerminal(const std::map<std::string, std::string>& settings) {
  master_ = openPty(&slaveName_);
  // A sysop's terminal as it is on a board: 80 x 25, the whole screen.
  const winsize size{25, 80, 0, 0};
  // The size is set before the launch so that the door finds it at its first look.
  ioctl(master_, TIOCSWINSZ, &size);
  launch(settings, -1, slaveName_, /*controlling=*/true);
}

void DoorProcess::startByBareName() {
  std::filesystem::remove(dir_ / "talvenik");
  std::filesystem::copy_file(buildDir() / "talvenik", dir_ / "talvenik");
  std::filesystem::create_directory(dir_ / "node");
  // Throws unless writeDropFile has run before, because the rename needs an existing DOOR.SYS.
  std::filesystem::rename(dir_ / "DOOR.SYS", dir_ / "node" / "DOOR.SYS");
  argv0_ = "talvenik";
  workingDir_ = dir_ / "node";
  master_ = openPty(&slaveName_);
  // This PATH holds no program, so a search for the bare name in argv[0] finds nothing.
  launch({{"TALVENIK_COM1", slaveName_}, {"PATH", "/nonexistent"}}, -1);
}

void DoorProcess::startThroughBoardsPath() {
  std::filesystem::remove(dir_ / "talvenik");
  std::filesystem::create_directory(dir_ / "games");
  std::filesystem::copy_file(buildDir() / "talvenik", dir_ / "games" / "talvenik");
  std::filesystem::create_symlink(dir_ / "games" / "talvenik", dir_ / "talvenik");
  std::filesystem::create_directory(dir_ / "node");
  std::filesystem::rename(dir_ / "DOOR.SYS", dir_ / "node" / "DOOR.SYS");
  // What the board's own search found: the link, by its full path.
  argv0_ = "talvenik";
  workingDir_ = dir_ / "node";
  master_ = openPty(&slaveName_);
  launch({{"TALVENIK_COM1", slaveName_}, {"PATH", (dir_ / "games").string() + ":/usr/bin:/bin"}},
         -1);
}

int DoorProcess::giveSysopTerminal() {
  sysopMaster_ = openPty(&sysopSlave_);
  return sysopMaster_;
}

void DoorProcess::hangUpSysopTerminal() {
  close(sysopMaster_);
  sysopMaster_ = -1;
}

void DoorProcess::startOnStdio(const std::map<std::string, std::string>& settings) {
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
    throw std::runtime_error("socketpair");
  }
  master_ = pair[0];
  launch(settings, pair[1]);
  // The test keeps this end open to inspect flags such as O_NONBLOCK, which belong to the shared
  // open socket. As a result master_ sees no end of file when the door exits, and a read then
  // lasts until its time-out.
  boardEnd_ = pair[1];
}

void DoorProcess::startOverTelnet(const std::map<std::string, std::string>& settings) {
  sockaddr_in address{};
  const int listener = listenOnLoopback(&address);
  std::map<std::string, std::string> all = settings;
  // The listener exists before the door starts, so the port is known and a connection made before
  // accept4 waits in the queue.
  all.emplace("TALVENIK_COM1", "telnet:tcp:127.0.0.1:" + std::to_string(ntohs(address.sin_port)));
  launch(all, -1);
  pollfd fd{listener, POLLIN, 0};
  if (poll(&fd, 1, 5000) == 1) master_ = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  close(listener);
  if (master_ < 0) throw std::runtime_error("the door did not connect");
}

void DoorProcess::startWithHandle(int handle, bool connected) {
  if (!connected) {
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    master_ = pipeEnds[1];
    launch({}, -1, "", false, pipeEnds[0], handle);
    close(pipeEnds[0]);
    return;
  }
  sockaddr_in address{};
  const int listener = listenOnLoopback(&address);
  master_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // The connection completes against the listen queue, so one thread can connect first and accept
  // afterwards.
  if (connect(master_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    throw std::runtime_error("no connection");
  }
  const int doorEnd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  close(listener);
  if (doorEnd < 0) throw std::runtime_error("no connection");
  launch({}, -1, "", false, doorEnd, handle);
  close(doorEnd);
}

// Everything after fork in the child ends in execl or _exit(127), so a failed setup shows up as
// exit status 127 and the test's own code never runs twice. Descriptors placed with dup2 survive
// the exec, while the close-on-exec originals do not.
void DoorProcess::launch(const std::map<std::string, std::string>& settings, int stdioLine,
                         const std::string& terminal, bool controlling, int inherited,
                         int inheritedAs) {
  const std::string program = (dir_ / "talvenik").string();
  const std::string argv0 = argv0_.empty() ? program : argv0_;
  const std::filesystem::path workingDir = workingDir_.empty() ? dir_ : workingDir_;
  pid_ = fork();
  if (pid_ == 0) {
    if (chdir(workingDir.c_str()) != 0) _exit(127);
    const int devNull = open("/dev/null", O_RDWR);
    dup2(stdioLine >= 0 ? stdioLine : devNull, 0);
    dup2(stdioLine >= 0 ? stdioLine : devNull, 1);
    const int errors = standardError_.empty()
                           ? devNull
                           : open(standardError_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(errors < 0 ? devNull : errors, 2);
    if (inherited >= 0) dup2(inherited, inheritedAs);  // without close-on-exec
    // Tests end doors by signals that dump core.
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    setsid();  // no controlling terminal unless one is given: the door runs headless
    if (!terminal.empty()) {
      // O_NOCTTY matters because setsid has just made the child a session leader without a
      // terminal, and a plain open could make this one its controlling terminal. Only TIOCSCTTY
      // does that, when controlling is set, and it needs the setsid before it.
      const int tty = open(terminal.c_str(), O_RDWR | O_NOCTTY);
      if (tty < 0 || (controlling && ioctl(tty, TIOCSCTTY, 0) != 0)) _exit(127);
      dup2(tty, 0);
      dup2(tty, 1);
      dup2(tty, 3);
      setenv("TERM", "xterm-256color", 1);
      setenv("LC_ALL", "C.UTF-8", 1);
    }
    // Applied after TERM and LC_ALL, so a setting of the same name wins.
    for (const auto& [name, value] : settings) setenv(name.c_str(), value.c_str(), 1);
    execl(program.c_str(), argv0.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
}

// One deadline covers the whole call, and each poll gets only the time that is left. A time-out,
// an end of file or a read error such as a closed pty slave ends the loop, and the caller gets
// what arrived so far; tests therefore check the ending themselves.
std::string DoorProcess::readUntil(const std::string& expected, milliseconds timeout) {
  std::string got;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!got.ends_with(expected)) {
    const auto left =
        std::chrono::duration_cast<milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd fd{master_, POLLIN, 0};
    if (poll(&fd, 1, static_cast<int>(left.count())) <= 0) break;
    char byte;
    // One byte at a time, so that nothing after the expected text is taken.
    const ssize_t n = read(master_, &byte, 1);
    if (n <= 0) {
      if (n < 0 && errno == EAGAIN) continue;
      break;
    }
    got += byte;
  }
  return got;
}

std::string DoorProcess::readFor(milliseconds duration) {
  // The marker is text the door is not expected to send, so the read runs for the full duration
  // unless the line ends. The NUL is built separately because a literal starting with one would
  // convert to an empty string, which would match at once.
  return readUntil(std::string(1, '\0') + "\xff-never-sent", duration);
}

void DoorProcess::send(const std::string& bytes) {
  if (write(master_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
    throw std::runtime_error("write to pty");
  }
}

void DoorProcess::hangUp() {
  close(master_);
  // With -1 the destructor does not close the descriptor again, and poll ignores it, so a later
  // read waits out its time and returns nothing.
  master_ = -1;
}

long DoorProcess::memoryKib(const std::string& field) const {
  if (pid_ <= 0) return -1;
  std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
  for (std::string line; std::getline(status, line);) {
    // For "VmHWM:     5120 kB" the text after the colon goes to stol, which skips the blanks and
    // stops at the unit, giving 5120.
    if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
  }
  return -1;
}

void DoorProcess::signal(int number) {
  // The guard matters because kill with -1 would signal every process the user may signal.
  if (pid_ > 0) kill(pid_, number);
}

int DoorProcess::waitForExit(milliseconds timeout) {
  if (pid_ <= 0) return -1;  // never waitpid(-1): another door's end is not this one's
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    const pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      // Once reaped, the number may be reused by another process, so it is forgotten here and
      // later signals, waits and the destructor leave it alone.
      pid_ = -1;
      // A door ended by SIGABRT gives endingSignal_ 6 and a return of -1; a time-out also returns
      // -1 but leaves endingSignal_ and pid_ as they were, so the wait can be repeated.
      endingSignal_ = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    usleep(5000);
  }
  return -1;
}

}  // namespace talvenik::tests
