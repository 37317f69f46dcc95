// What the write benches share: the two sessions that end in writes (a
// remote caller's win, a sysop's local quit), played on real doors of an
// installation, and the checks of what a session left in it.
#pragma once

#include <signal.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "puzzle/protocol_constants.h"
#include "puzzle/saved_puzzle.h"
#include "puzzle/score_file.h"
#include "puzzle/test_boards.h"
#include "tests/door_process.h"
#include "tests/remote_client.h"
#include "toolbox/text.h"

namespace talvenik::bench {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

inline const puzzle::ProtocolConstants kProtocol;
// The default installation's bulletins, as its TALVENIK.CFG names them.
inline const std::vector<std::string> kBulletins = {"TALVENIK.ANS", "TALVENIK.TXT",
                                                    "TALVENIK2.TXT"};

inline std::string readAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline bool present(const fs::path& path) {
  std::error_code e;
  return fs::exists(path, e);
}

// A saved game one move from solved, its clock at played seconds.
inline std::string almostSolvedGame(int played) {
  return puzzle::scrambledSavedPuzzle(puzzle::oneMoveFromSolved(), played, "FIG1.PUZ",
                                      kProtocol.puzzleKey);
}

// A remote caller's opening up to the door's question: activation, version
// and board, a fresh score file sent and the merged one received.
inline void openWithFreshScores(tests::RemoteClient& client) {
  client.activate();
  std::string field = "Talvenik Test Board";
  field.resize(25, ' ');
  client.versionAndBoard(field);
  client.sendFile(puzzle::encodeScoreFile(puzzle::freshScoreTables(), kProtocol.scoreKey));
  client.receiveFile();
}

// A remote caller continues a saved game of played seconds and wins it,
// up to the score file the door sends after the win, which it returns.
// Throws tests::ScriptError when the door stops answering (killed).
// beforeWin runs just before the winning move, scoresCame as soon as the
// score file has come.
inline std::string playWin(tests::DoorProcess& door, int played,
                           const std::function<void()>& beforeWin = {},
                           const std::function<void()>& scoresCame = {}) {
  tests::RemoteClient client(door.callerLine());
  openWithFreshScores(client);
  client.send("OK");
  client.sendFile(almostSolvedGame(played));
  client.expect("SYNCH");
  client.send("SYNCH");
  if (beforeWin) beforeWin();
  client.command('E');
  const std::string scores = client.receiveFile();
  if (scoresCame) scoresCame();
  client.anyKeyUntilDoorSends(40s);
  return scores.substr(0, puzzle::kScoreFileLength);
}

// The text of the sysop's screen that TALVENIK_SCREEN mirrors.
inline std::string screenText(const fs::path& screenFile) {
  const std::string cells = readAll(screenFile);
  std::string text;
  for (size_t i = 0; i < cells.size(); i += 2) text += cells[i];
  return text;
}

// The sysop plays a local game on the door's own terminal (started with
// TALVENIK_SCREEN naming screenFile): a new puzzle, quit at once, any key
// on the closing screen; until the door ends or stop is set. beforeQuit
// runs before the first quit key.
inline void playLocalQuit(tests::DoorProcess& door, const fs::path& screenFile,
                          const std::atomic<bool>& stop,
                          const std::function<void()>& beforeQuit = {}) {
  bool quitting = false;
  const auto deadline = std::chrono::steady_clock::now() + 90s;
  while (!stop && std::chrono::steady_clock::now() < deadline) {
    door.waitForExit(1ms);
    if (door.pid() < 0) return;
    door.readFor(100ms);  // the terminal's output must be drained
    const std::string screen = screenText(screenFile);
    if (screen.find("continue the old puzzle") != std::string::npos) {
      door.send("n");
    } else if (screen.find("Press any key to continue.") != std::string::npos) {
      door.send(" ");
    } else {
      if (!quitting && beforeQuit) beforeQuit();
      quitting = true;
      door.send("Q");  // quits the game; ends the closing screen
    }
  }
}

// Whether the score file is whole: 1040 bytes, every slot of the
// table with both its markers.
inline bool scoreFileWhole(const std::string& bytes) {
  if (bytes.size() != static_cast<size_t>(puzzle::kScoreFileLength)) return false;
  for (int slot = 0; slot < puzzle::kTableSlots; ++slot) {
    std::string record = bytes.substr(static_cast<size_t>(slot) * 70, 70);
    toolbox::scrambleText(record, kProtocol.scoreKey);
    if (record.front() != '\xFB' || record.back() != '\xFB') return false;
  }
  return true;
}

// A bulletin is whole when it has all its lines: 39 for the ANSI one, 23
// for the plain ones, each ended by CR LF.
inline bool bulletinWhole(const std::string& name, const std::string& bytes) {
  size_t lines = 0;
  for (size_t at = 0; (at = bytes.find("\r\n", at)) != std::string::npos; at += 2) ++lines;
  return bytes.ends_with("\r\n") && lines == (name == kBulletins[0] ? 39u : 23u);
}

// The kept wins of the installation (WIN-*.TB), temporaries left out.
inline std::vector<std::string> keptWins(const fs::path& dir) {
  std::vector<std::string> kept;
  std::error_code e;
  for (const auto& entry : fs::directory_iterator(dir, e)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("WIN-") && name.ends_with(".TB")) kept.push_back(name);
  }
  return kept;
}

// The files of the installation that are torn; a missing saved game is not.
inline std::vector<std::string> tornFiles(const fs::path& dir) {
  std::vector<std::string> torn;
  for (const std::string& name : keptWins(dir)) {
    if (!scoreFileWhole(readAll(dir / name))) torn.push_back(name);
  }
  if (!scoreFileWhole(readAll(dir / "UTIL5.TB"))) torn.push_back("UTIL5.TB");
  for (const std::string& name : kBulletins) {
    if (!bulletinWhole(name, readAll(dir / name))) torn.push_back(name);
  }
  if (present(dir / "UTIL9.TB") && readAll(dir / "UTIL9.TB").size() != 119) {
    torn.push_back("UTIL9.TB");
  }
  return torn;
}

// The temporary files in the installation, by name, with their inodes.
inline std::map<std::string, ino_t> temporaries(const fs::path& dir) {
  std::map<std::string, ino_t> found;
  std::error_code e;
  for (const auto& entry : fs::directory_iterator(dir, e)) {
    const std::string name = entry.path().filename().string();
    struct stat st;
    if (name.find(".~") != std::string::npos && ::stat(entry.path().c_str(), &st) == 0) {
      found[name] = st.st_ino;
    }
  }
  return found;
}

// Both tables of a score file, as their records.
inline puzzle::ScoreTables tablesOf(const fs::path& dir) {
  return puzzle::readScoreFile(readAll(dir / "UTIL5.TB"), kProtocol.scoreKey);
}

}  // namespace talvenik::bench
