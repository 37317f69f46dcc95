// Fuzz harness: what a board sends the client's terminal. The bytes go
// through the ANSI terminal into video memory and from there through the
// renderer, whose output is all that reaches the caller's real terminal:
// it must hold only the renderer's own sequences and printable glyphs,
// never a control byte or sequence of the board's. The same bytes, paced on
// virtual time, go to the terminal as a whole, which must send the
// activation word for the door's box and for nothing else, stop only at the
// door's answer and send the board nothing but its bounded cursor reports.
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "client/board_terminal.h"
#include "client/fuzz_client_line.h"
#include "platform/console_render.h"
#include "platform/fuzz_check.h"
#include "puzzle/activation_box.h"

namespace {

using namespace talvenik;

bool printable(char32_t glyph) {
  return glyph >= 0x20 && glyph != 0x7F && !(glyph >= 0x80 && glyph < 0xA0);
}

// Reads a decimal number at text[at...]; false when none is there.
bool number(std::string_view text, size_t& at, int* value) {
  const size_t start = at;
  *value = 0;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9' && at - start < 4) {
    *value = *value * 10 + (text[at++] - '0');
  }
  return at > start;
}

// The renderer's output: control sequences of its own vocabulary (cursor
// positions on the screen and moves, erases, deleted and inserted
// characters, colour selections), carriage returns and backspaces, line
// ends (whole screens only) and UTF-8 of printable glyphs.
void checkRendered(std::string_view out, bool lineEnds) {
  size_t at = 0;
  while (at < out.size()) {
    const auto byte = static_cast<uint8_t>(out[at]);
    if (byte == 0x1B) {
      TALVENIK_FUZZ_CHECK(at + 1 < out.size() && out[at + 1] == '[');
      at += 2;
      int numbers[2] = {0, 0};
      int count = 0;
      for (;;) {
        int value = 0;
        const bool given = number(out, at, &value);
        if (count < 2) numbers[count] = given ? value : 0;
        ++count;
        TALVENIK_FUZZ_CHECK(count <= 6 && at < out.size());
        if (out[at] != ';') break;
        ++at;
      }
      const char final = out[at++];
      TALVENIK_FUZZ_CHECK(std::string_view("HABCDKJP@m").find(final) != std::string_view::npos);
      if (final == 'H') {
        TALVENIK_FUZZ_CHECK(count <= 2 && numbers[0] <= 25 && numbers[1] <= 80);
      }
      continue;
    }
    if ((byte == '\r' || byte == '\b') && !lineEnds) {
      ++at;
      continue;
    }
    if (byte == '\n' && lineEnds) {
      ++at;
      continue;
    }
    // One UTF-8 code point of one, two or three bytes.
    const size_t length = byte < 0x80 ? 1 : byte >= 0xE0 ? 3 : 2;
    TALVENIK_FUZZ_CHECK(byte < 0x80 || byte >= 0xC2);
    TALVENIK_FUZZ_CHECK(at + length <= out.size());
    char32_t glyph = length == 1 ? byte : length == 2 ? byte & 0x1F : byte & 0x0F;
    for (size_t i = 1; i < length; ++i) {
      const auto next = static_cast<uint8_t>(out[at + i]);
      TALVENIK_FUZZ_CHECK((next & 0xC0) == 0x80);
      glyph = glyph << 6 | (next & 0x3F);
    }
    TALVENIK_FUZZ_CHECK(printable(glyph));
    at += length;
  }
}

// A cursor report of a cell on the screen, or several.
void checkAnswer(std::string_view answer) {
  size_t at = 0;
  while (at < answer.size()) {
    TALVENIK_FUZZ_CHECK(answer.substr(at).starts_with("\x1b["));
    at += 2;
    int row = 0;
    int column = 0;
    TALVENIK_FUZZ_CHECK(number(answer, at, &row) && row >= 1 && row <= 25);
    TALVENIK_FUZZ_CHECK(at < answer.size() && answer[at++] == ';');
    TALVENIK_FUZZ_CHECK(number(answer, at, &column) && column >= 1 && column <= 80);
    TALVENIK_FUZZ_CHECK(at < answer.size() && answer[at++] == 'R');
  }
}

void drawAndRender(std::string_view bytes, size_t chunk) {
  uint8_t cells[platform::kVideoBytes] = {};
  uint8_t shown[platform::kVideoBytes] = {};
  platform::VideoMemory video(cells);
  display::AnsiTerminal terminal(video);
  checkRendered(platform::ansiUpdate(nullptr, cells), false);
  std::memcpy(shown, cells, sizeof cells);
  for (size_t at = 0; at < bytes.size(); at += chunk) {
    checkAnswer(terminal.feed(bytes.substr(at, chunk)));
    TALVENIK_FUZZ_CHECK(terminal.cursorRow() >= 1 && terminal.cursorRow() <= 25);
    TALVENIK_FUZZ_CHECK(terminal.cursorColumn() >= 1 && terminal.cursorColumn() <= 80);
    checkRendered(platform::ansiUpdate(shown, cells), false);
    std::memcpy(shown, cells, sizeof cells);
  }
  checkRendered(platform::ansiScreen(cells), true);
  // The sysop's and the caller's terminals draw each cell's glyph by itself.
  for (int cell = 0; cell < platform::kScreenCells; ++cell) {
    TALVENIK_FUZZ_CHECK(printable(platform::cp437Glyph(video.character(cell))));
    const char ascii = platform::asciiGlyph(video.character(cell));
    TALVENIK_FUZZ_CHECK(ascii >= 0x20 && ascii < 0x7F);
  }
}

// The terminal as a whole, the board's bytes coming a chunk every tenth of
// a second, and the board hanging up after them.
void boardTerminal(std::string_view bytes, size_t chunk) {
  client::FuzzClientLine line;
  const puzzle::ProtocolConstants protocol;
  platform::Micros when = 0;
  for (size_t at = 0; at < bytes.size(); at += chunk, when += 100'000) {
    line.peer->deliverAt(when, std::string(bytes.substr(at, chunk)));
  }
  line.peer->dropCarrierAt(when + 1'000'000);
  client::BoardTerminal terminal(line.link, protocol);
  const client::TerminalExit exit = terminal.run();

  const std::string sent = line.peer->sentText();
  const std::string& box = puzzle::activationBoxSignature();
  const size_t word = sent.find(protocol.activationWord);
  // The word only once the box came; the door's answer only after the word.
  TALVENIK_FUZZ_CHECK(word == std::string::npos || bytes.find(box) != std::string_view::npos);
  if (exit == client::TerminalExit::kDoorAnswered) {
    TALVENIK_FUZZ_CHECK(word != std::string::npos);
    TALVENIK_FUZZ_CHECK(bytes.find(protocol.ackWord) != std::string_view::npos);
  } else {
    TALVENIK_FUZZ_CHECK(exit == client::TerminalExit::kLineLost);
    // The box, wherever it came, was answered.
    TALVENIK_FUZZ_CHECK(word != std::string::npos || bytes.find(box) == std::string_view::npos);
  }
  // Besides the words, only cursor reports, and no more than the rate allows.
  std::string answers = sent;
  for (size_t found; (found = answers.find(protocol.activationWord)) != std::string::npos;) {
    answers.erase(found, protocol.activationWord.size());
  }
  checkAnswer(answers);
  const auto reports =
      static_cast<platform::Micros>(std::count(answers.begin(), answers.end(), 'R'));
  TALVENIK_FUZZ_CHECK(reports <= client::BoardTerminal::kAnswerBurst +
                                     line.platform.now() / 1'000'000 *
                                         client::BoardTerminal::kAnswersPerSecond +
                                     1);
}

}  // namespace

// The first byte chooses the size of the chunks; the rest is the board's.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t chunk = 1 + data[0] % 200;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  drawAndRender(bytes, chunk);
  boardTerminal(bytes, chunk);
  return 0;
}
