// Where the time goes between a terminal caller's Enter at the intro box and
// the first board on their screen, on a 2400 bps call behind a board whose
// port runs at 38400: the default installation's door on the simulated
// platform, its line a modem that takes bytes at once and passes them on at
// the caller's rate, the caller's terminal a model fed as the bytes arrive.
// The caller presses Space as soon as the start prompt is on their screen.
//
// For each character set, paced by the port's rate (DOOR.SYS line 2 "0", as
// before the caller's rate was read) and by the caller's (line 2 "2400"): the
// moments the door reached each stage, when the caller saw it, and the bytes
// of each stage.
//
//   build/bench/terminal_first_board     (run from build/: it reads the installation there)
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "bench/scratch_installation.h"
#include "platform/simulated_line.h"
#include "platform/simulated_platform.h"
#include "session/door.h"
#include "session/door_run.h"
#include "session/return_to_board.h"
#include "terminal_play/caller_terminal_model.h"
#include "terminal_play/terminal_query.h"
#include "terminal_play/terminal_render.h"

namespace {

using namespace talvenik;
using platform::Micros;

constexpr int32_t kCallerRate = 2400;
constexpr Micros kEnterAt = 2'000'000;

std::string row(const uint8_t* cells, int r) {
  std::string text;
  for (int c = 0; c < 80; ++c) text += static_cast<char>(cells[((r - 1) * 80 + c) * 2]);
  return text;
}

// Every cell but the hole's (where the game's clock ticks) looks as shown.
bool looksShown(const uint8_t* frame, const uint8_t* shown, int holeRow, int holeColumn) {
  for (int cell = 0; cell < platform::kScreenCells; ++cell) {
    const int r = cell / 80 + 1;
    const int c = cell % 80 + 1;
    if (r >= holeRow && r < holeRow + 5 && c >= holeColumn && c < holeColumn + 10) continue;
    if (!terminal_play::sameLook(frame[cell * 2], frame[cell * 2 + 1], shown[cell * 2],
                           shown[cell * 2 + 1]))
      return false;
  }
  return true;
}

// One stage's moments: when the door got there, when the caller saw it, and
// the bytes sent up to it.
struct Moment {
  Micros door = -1;
  Micros caller = -1;
  size_t bytes = 0;
};

struct Run {
  Moment play;    // the first frame of play (the terminal asked)
  Moment prompt;  // the picture with the start prompt
  Moment board;   // the first board, ready for a move
};

Run runOnce(const std::filesystem::path& installation, const char* lineTwo, bool utf8) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("terminal_first_board." + std::to_string(getpid()));
  bench::copyInstallation(installation, dir);
  bench::writeDropFile(dir, "COM1:", lineTwo);
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(dir);

  platform::SimulatedPlatform host;
  host.setProgramPath((dir / "talvenik").string());
  auto peer = platform::SimulatedPeer::attach(host);
  terminal_play::CallerTerminalModel terminal({terminal_play::CallerTerminalModel::Wrap::kPending, utf8, true});
  Run run;
  std::string sent;
  Micros arrival = 0;  // when the last byte sent reaches the caller
  std::optional<std::array<uint8_t, platform::kVideoBytes>> boardFrame;
  int holeRow = 0, holeColumn = 0;
  std::optional<session::Door> door;
  peer->onTransmit([&](uint8_t byte) {
    sent += static_cast<char>(byte);
    arrival = std::max(arrival, host.now()) + 10 * 1'000'000 / kCallerRate;
    terminal.feed(std::string(1, static_cast<char>(byte)));
    const std::string answer = terminal.takeAnswers();
    if (!answer.empty()) peer->deliverAt(arrival + 40'000, answer);
    if (run.prompt.door >= 0 && run.prompt.caller < 0 &&
        row(terminal.cells(), 25).find("Press any key") != std::string::npos) {
      run.prompt.caller = arrival;
      peer->deliverAt(arrival, " ");
    }
    if (boardFrame && run.board.caller < 0 &&
        looksShown(boardFrame->data(), terminal.cells(), holeRow, holeColumn)) {
      run.board.caller = arrival;
    }
  });
  host.simulatedConsole().onPresent([&](const platform::VideoMemory& video) {
    const Micros now = host.now();
    const std::string bottom = row(video.bytes(), 25);
    if (run.play.door < 0 && door && door->callerTerminal) {
      run.play = {now, -1, sent.size()};
    }
    if (run.prompt.door < 0 && bottom.find("Press any key") != std::string::npos) {
      run.prompt = {now, -1, sent.size()};
    }
    // The board is up once the play's clock shows in the hole.
    const puzzle::PuzzleBoard& board = door->board;
    const std::string clock =
        row(video.bytes(), board.holeScreenRow + 3).substr(board.holeScreenColumn, 8);
    if (run.prompt.door >= 0 && !boardFrame && clock.size() == 8 && clock[2] == ':' &&
        clock[5] == ':' && clock.starts_with("00:00:0")) {
      holeRow = board.holeScreenRow;
      holeColumn = board.holeScreenColumn;
      boardFrame.emplace();
      std::memcpy(boardFrame->data(), video.bytes(), platform::kVideoBytes);
      run.board = {now, -1, sent.size()};
    }
  });
  peer->deliverAt(kEnterAt, "\r");
  // Ends by the keyboard time-out once the board is up; the moments are in.
  door.emplace(host);
  try {
    session::runDoor(*door);
  } catch (const session::SessionEnded&) {
  }
  if (run.play.caller < 0) run.play.caller = run.play.door;
  // TERMINAL_FIRST_BOARD_WRITES=1: every write of the door up to the first
  // board, with what the door's screen showed on row 25 then.
  if (getenv("TERMINAL_FIRST_BOARD_WRITES")) {
    const auto& bytes = peer->sent();
    Micros wire = 0;
    for (size_t i = 0, start = 0; i < bytes.size(); ++i) {
      wire = std::max(wire, bytes[i].at) + 10 * 1'000'000 / kCallerRate;
      if (i + 1 < bytes.size() && bytes[i + 1].at == bytes[start].at) continue;
      if (i + 1 - start >= 50 && wire <= run.board.caller) {
        std::printf("    at %6.2f s: %5zu bytes, on the caller's screen by %6.2f s\n",
                    static_cast<double>(bytes[start].at - kEnterAt) / 1e6, i + 1 - start,
                    static_cast<double>(wire - kEnterAt) / 1e6);
      }
      start = i + 1;
    }
  }
  std::filesystem::current_path(previous);
  std::filesystem::remove_all(dir);
  return run;
}

double seconds(Micros at) { return at < 0 ? -1 : static_cast<double>(at - kEnterAt) / 1e6; }

}  // namespace

int main() {
  const std::filesystem::path installation = std::filesystem::current_path();
  if (!std::filesystem::exists(installation / "UTIL1.TB") ||
      !std::filesystem::exists(installation / "FIG1.PUZ")) {
    std::printf(
        "terminal_first_board: cannot run: no default installation here (run it from build/)\n");
    return 0;
  }
  std::printf(
      "a %d bps caller, port at 38400; seconds after Enter at the box (door / caller), "
      "bytes sent by then\n",
      kCallerRate);
  for (const bool utf8 : {true, false}) {
    for (const char* lineTwo : {"0", "2400"}) {
      const Run r = runOnce(installation, lineTwo, utf8);
      std::printf(
          "%-5s paced by %-6s  play %5.1f / %5.1f (%6zu)  prompt %5.1f / %5.1f (%6zu)  "
          "first board %5.1f / %5.1f (%6zu)\n",
          utf8 ? "UTF-8" : "CP437", lineTwo[0] == '0' ? "port" : "caller", seconds(r.play.door),
          seconds(r.play.caller), r.play.bytes, seconds(r.prompt.door), seconds(r.prompt.caller),
          r.prompt.bytes, seconds(r.board.door), seconds(r.board.caller), r.board.bytes);
    }
  }
  return 0;
}
