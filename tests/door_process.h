// The built door run as the board runs it: in an installation of its own (a
// temporary directory with a link to the binary and the default files),
// its caller's line a kernel pty (or its standard input and output, or a
// telnet connection) whose other end the test holds as the caller's remote
// client.
#pragma once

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
  ~DoorProcess();  // kills the door if it still runs, removes the installation

  const std::filesystem::path& dir() const { return dir_; }
  void writeFile(const std::string& name, const std::string& bytes);
  std::string readFile(const std::string& name) const;
  // DOOR.SYS for a caller on the given port, CR LF line ends.
  void writeDropFile(const std::string& port = "COM1:", const std::string& secondsLeft = "3600");

  // Opens a pty and starts the door with TALVENIK_COM1 naming its device,
  // and the extra settings given.
  void start(const std::map<std::string, std::string>& settings = {});
  // Starts the door with its caller on its standard input and output (a
  // socket pair), as a board that hands the connection over on stdio does.
  void startOnStdio(const std::map<std::string, std::string>& settings = {});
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

  std::string slaveName() const { return slaveName_; }

 private:
  // Forks and runs the door; stdioLine, when not -1, becomes its standard
  // input and output.
  void launch(const std::map<std::string, std::string>& settings, int stdioLine, int inherited = -1,
              int inheritedAs = -1);

  std::filesystem::path dir_;
  int master_ = -1;
  pid_t pid_ = -1;
  std::string slaveName_;
};

// The build directory, from TALVENIK_BUILD_DIR (set by CTest).
std::filesystem::path buildDir();

}  // namespace talvenik::tests
