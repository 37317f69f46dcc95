// A program in a real terminal for the tests: one tmux server of its own
// with one UTF-8 pane (80 x 25 unless told), whose screen the test reads and
// whose keys it types.
#pragma once

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace talvenik::tests {

// The output of a shell command.
inline std::string runCommand(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  pclose(pipe);
  return out;
}

inline std::string fileContents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class TmuxPane {
 public:
  static bool available() { return std::system("command -v tmux >/dev/null 2>&1") == 0; }

  // Runs command (a shell command line without single quotes) in a UTF-8
  // terminal; name tells the servers of several panes apart. The pane stays
  // open for lingerSeconds after the command ends, so that its last screen
  // can still be read.
  TmuxPane(const std::string& name, const std::string& command, int lingerSeconds = 60,
           int columns = 80, int rows = 25)
      : socket_("talvenik-" + name + "-" + std::to_string(getpid()) + "-" +
                std::to_string(serial())) {
    runCommand(tmux() + " new-session -d -x " + std::to_string(columns) + " -y " +
               std::to_string(rows) + " " + "\"env TERM=tmux-256color LC_ALL=C.UTF-8 sh -c '" +
               command + "'; sleep " + std::to_string(lingerSeconds) + "\"");
  }
  ~TmuxPane() { runCommand(tmux() + " kill-server 2>/dev/null"); }
  TmuxPane(const TmuxPane&) = delete;
  TmuxPane& operator=(const TmuxPane&) = delete;

  // The pane's terminal is resized, as a caller drags its window.
  void resize(int columns, int rows) {
    runCommand(tmux() + " resize-window -x " + std::to_string(columns) + " -y " +
               std::to_string(rows));
  }
  // Keys as tmux send-keys names them ("Enter", "Up", "C-]").
  void sendKeys(const std::string& keys) { runCommand(tmux() + " send-keys " + keys); }
  // The pane's text in UTF-8, and the same with its colours as SGR
  // sequences and every line's trailing blanks.
  std::string capture() { return runCommand(tmux() + " capture-pane -p"); }
  std::string captureColoured() {
    return runCommand(tmux() + " capture-pane -p -e -N 2>/dev/null");
  }

  // Whether the screen shows text within the time.
  bool waitFor(const std::string& text, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
      if (capture().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    return false;
  }

 private:
  // UTF-8 for the server and for every command that reads the pane, whatever
  // the locale the tests run in.
  std::string tmux() const { return "LC_ALL=C.UTF-8 tmux -u -f /dev/null -L " + socket_; }
  // A server of its own for every pane: one that is going away never meets
  // the next.
  static int serial() {
    static int next = 0;
    return ++next;
  }
  std::string socket_;
};

}  // namespace talvenik::tests
