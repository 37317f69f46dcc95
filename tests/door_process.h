// The built door run as the board runs it: in an installation of its own (a
// temporary directory with a link to the binary and the default files),
// its caller's line a kernel pty (or its standard input and output, or a
// telnet connection) whose other end the test holds as the caller's remote
// client.
#pragma once

#include <netinet/in.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace talvenik::tests {

using std::chrono::milliseconds;

class DoorProcess {
 public:
  // A fresh installation; the default files are copied from the build dir.
  DoorProcess();
  // A door of an installation that is already there (and stays), started
  // from nodeDir (the installation when empty), where its DOOR.SYS goes:
  // several nodes of one board.
  DoorProcess(const std::filesystem::path& installation, const std::filesystem::path& nodeDir);
  ~DoorProcess();  // kills the door if it still runs, removes the installation

  const std::filesystem::path& dir() const { return dir_; }
  void writeFile(const std::string& name, const std::string& bytes);
  std::string readFile(const std::string& name) const;
  // DOOR.SYS for a caller on the given port at the given speed, CR LF line
  // ends, in the directory the door starts from.
  void writeDropFile(const std::string& port = "COM1:", const std::string& secondsLeft = "3600",
                     const std::string& callerName = "Ann Caller", const std::string& node = "1",
                     const std::string& speed = "19200");

  // Opens a pty and starts the door with TALVENIK_COM1 naming its device,
  // and the extra settings given.
  void start(const std::map<std::string, std::string>& settings = {});
  // Starts the door with its caller on its standard input and output (a
  // socket pair), as a board that hands the connection over on stdio does.
  void startOnStdio(const std::map<std::string, std::string>& settings = {});
  // Starts the door in a terminal of its own, a pty that is its standard
  // input and output, its descriptor 3 and its controlling terminal (TERM
  // xterm-256color unless the settings say), as a sysop starts it by hand;
  // the test holds the other end. No line is configured: the settings name
  // it.
  void startOnOwnTerminal(const std::map<std::string, std::string>& settings);
  // Gives the next start() a sysop's terminal besides the caller's line: a
  // pty that is the door's standard input and output but not its
  // controlling terminal (its hang-up sends the door no SIGHUP). Returns the
  // test's end of it.
  int giveSysopTerminal();
  // The sysop's terminal hangs up: its master side is closed.
  void hangUpSysopTerminal();
  pid_t pid() const { return pid_; }
  // The next start's standard error goes to this file (made or emptied)
  // instead of /dev/null.
  void setStandardError(const std::filesystem::path& file) { standardError_ = file; }

  // Starts the door as a board that execs it by its full path with argv[0]
  // its bare name (not on PATH), from a node directory of its own that
  // DOOR.SYS is moved to; the binary is a copy in the installation, not a
  // link. COM1 is a pty, as with start().
  void startByBareName();
  // Starts the door as a board that found its bare name on the board's own
  // PATH: the installation's talvenik is a symlink to a copy of the program
  // in a directory of its own (as /usr/games), which the door's PATH holds
  // and the installation's directory does not. From a node directory, as
  // startByBareName; COM1 is a pty.
  void startThroughBoardsPath();

  // Starts the door with COM1 a telnet connection that the door makes to a
  // port this test listens on.
  void startOverTelnet(const std::map<std::string, std::string>& settings = {});
  // Starts the door with descriptor handle one end of a connected TCP
  // socket (the test holds the other), as a board that hands a door its
  // caller's socket does; or, with connected false, handle a pipe's end.
  void startWithHandle(int handle, bool connected = true);

  // Reads from the pty until the bytes read end with expected, or until the
  // time-out. Returns everything read.
  std::string readUntil(const std::string& expected, milliseconds timeout);
  // Reads whatever arrives during the time.
  std::string readFor(milliseconds duration);
  void send(const std::string& bytes);
  // The client hangs up: closes the master side of the pty.
  void hangUp();
  // Sends the door a signal, as a board that ends it would.
  void signal(int number);

  // Waits for the door to end; returns its exit status, or -1 when it did
  // not end in time (or ended by a signal).
  int waitForExit(milliseconds timeout);
  // The signal that ended the door, once waitForExit has seen it end; 0
  // when it exited.
  int endingSignal() const { return endingSignal_; }

  // The board's own end of the caller's line after startOnStdio: the same
  // open socket as the door's standard input and output.
  int boardEnd() const { return boardEnd_; }

  std::string slaveName() const { return slaveName_; }
  // A figure of the door's /proc status ("VmHWM", the peak resident
  // memory; "RssAnon", its private part now), in KiB; -1 when the door is
  // not running.
  long memoryKib(const std::string& field) const;
  // The caller's end of the line, for a scripted client.
  int callerLine() const { return master_; }

 private:
  // Forks and runs the door; stdioLine, when not -1, becomes its standard
  // input and output.
  void launch(const std::map<std::string, std::string>& settings, int stdioLine,
              const std::string& terminal = "", bool controlling = false, int inherited = -1,
              int inheritedAs = -1);
  // A fresh pty: its master, and its slave's name in slave.
  static int openPty(std::string* slave);

  std::filesystem::path dir_;
  int master_ = -1;
  pid_t pid_ = -1;
  std::string slaveName_;
  std::string argv0_;                 // the program's path unless set
  std::filesystem::path workingDir_;  // dir_ unless set
  int boardEnd_ = -1;
  int sysopMaster_ = -1;
  std::string sysopSlave_;
  int endingSignal_ = 0;
  bool ownsDir_ = true;
  std::filesystem::path standardError_;
};

// The build directory, from TALVENIK_BUILD_DIR (set by CTest).
std::filesystem::path buildDir();

// A socket listening on a free port of the loopback address, which address
// receives; throws when there is none.
int listenOnLoopback(sockaddr_in* address);

}  // namespace talvenik::tests
