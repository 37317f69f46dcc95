/*
 * Plays the caller's end of a door session over one file descriptor and throws when the door
 * departs from the script. Input comes in through fill(), which takes telnet commands out when
 * that framing is on and appends the data to buffer_. take(), expect() and peek() work from that
 * buffer, and the session stages and file transfers are built on them and send(). Bytes stay in
 * buffer_ until taken, so the stages must run in the door's own order: a byte left over makes the
 * next expect() fail. Once closed_ is set nothing more is read, but buffered bytes can still be
 * taken.
 */
#include "tests/remote_client.h"

#include <errno.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <thread>

#include "puzzle/activation_box.h"
#include "terminal_play/terminal_query.h"

namespace talvenik::tests {

namespace {

using Clock = std::chrono::steady_clock;

constexpr char kSoh = 0x01;
constexpr char kEot = 0x04;
constexpr char kAck = 0x06;
constexpr char kNak = 0x15;
constexpr char kFb = '\xFB';

// How long a letter or key goes unanswered before it is sent again: far
// above the door's answer to a letter it takes (well under a millisecond),
// below the slide and most effects, during which letters are dropped.
constexpr milliseconds kRetry{400};

std::string twoDigits(int n) {
  char text[8];
  std::snprintf(text, sizeof text, "%02d", n);
  return text;
}

// The first text row puts its "60" at columns 18 and 19: six blanks, the frame, then ten
// characters. The countdown writes over it there, so a change of the wording or indent also moves
// the "\x1b[17C" in expectIntro() and activateAfterIntro().
std::string box() {
  const std::string top = "      \xD6" + std::string(66, '\xC4') + "\xB7\r\n";
  const std::string bottom = "      \xD3" + std::string(66, '\xC4') + "\xBD\r\n";
  return top +
         "      \xBA You have 60 seconds to activate your REMOTE TALVENIK BOX PROGRAM.\xBA\r\n"
         "      \xBA If this is your first time to play Talvenik Box then you need to \xBA\r\n"
         "      \xBA download VUVUZ.ZIP.  Press the [ESC]ape key to return to the bbs.\xBA\r\n" +
         bottom;
}

}  // namespace

std::string hexOf(const std::string& bytes) {
  std::string text;
  char part[4];
  for (size_t i = 0; i < bytes.size() && i < 64; ++i) {
    // Without the cast a char above 7F may be negative and print as FFFFFFxx, which part would cut
    // to its first digits.
    std::snprintf(part, sizeof part, i ? " %02X" : "%02X", static_cast<uint8_t>(bytes[i]));
    text += part;
  }
  if (bytes.size() > 64) text += " ...";
  return text;
}

uint16_t xmodemCrc(const std::string& bytes) {
  uint16_t crc = 0;
  for (char c : bytes) {
    crc = static_cast<uint16_t>(crc ^ (static_cast<uint8_t>(c) << 8));
    for (int bit = 0; bit < 8; ++bit) {
      // The bit shifted out at the top decides whether the polynomial is applied. For the single
      // byte 01, crc starts at 0100, reaches 8000 after seven shifts, and the eighth gives 1021.
      // The cast drops the bit above 16.
      crc = static_cast<uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
    }
  }
  return crc;
}

namespace {

constexpr char kIac = '\xFF';
constexpr char kSb = '\xFA';
constexpr char kSe = '\xF0';
constexpr char kWill = '\xFB';
constexpr char kWont = '\xFC';
constexpr char kDo = '\xFD';
constexpr char kDont = '\xFE';
constexpr char kBinary = 0;
constexpr char kEcho = 1;
constexpr char kSuppressGoAhead = 3;

}  // namespace

// command_ is the whole parser state: empty means plain data, otherwise it holds a command from
// its IAC on. It outlives the call, so a command may be cut at any byte between two reads.
std::string TelnetFraming::fromDoor(const std::string& bytes, std::string* answers) {
  std::string data;
  for (char c : bytes) {
    if (command_.empty()) {
      if (c == kIac) {
        command_ = c;
      } else {
        data += c;
      }
      continue;
    }
    command_ += c;
    if (command_ == std::string(2, kIac)) {
      data += kIac;
      command_.clear();
      continue;
    }
    const char verb = command_[1];
    // WILL, WONT, DO and DONT carry an option byte and so end at three bytes. Other commands
    // except a subnegotiation are complete with the second.
    const bool negotiation = verb == kWill || verb == kWont || verb == kDo || verb == kDont;
    // A subnegotiation runs to IAC SE; an IAC inside it is doubled.
    bool complete = verb != kSb && (!negotiation || command_.size() == 3);
    if (verb == kSb && command_.size() > 3 && command_.back() == kSe) {
      // Counts the IACs right before the SE byte. FF F0 has one, so it ends the subnegotiation; FF
      // FF F0 has two, a doubled data byte followed by a plain F0, so it goes on. The SB verb at
      // index 1 stops the loop before it can run off the front.
      size_t iacs = 0;
      while (command_[command_.size() - 2 - iacs] == kIac) ++iacs;
      complete = iacs % 2 == 1;
    }
    if (complete) finish(answers);
  }
  return data;
}

void TelnetFraming::finish(std::string* answers) {
  commands_ += command_;
  const char verb = command_[1];
  // Zero for a command without an option, which is harmless: only WILL and DO use it below, and
  // they arrive here with three bytes.
  const char option = command_.size() == 3 ? command_[2] : 0;
  if (verb == kWill) {
    const bool wanted = option == kBinary || option == kEcho || option == kSuppressGoAhead;
    *answers += std::string{kIac, wanted ? kDo : kDont, option};
  } else if (verb == kDo) {
    *answers += std::string{kIac, option == kBinary ? kWill : kWont, option};
  }
  command_.clear();
}

std::string TelnetFraming::toDoor(const std::string& data) {
  std::string bytes;
  for (char c : data) {
    bytes += c;
    if (c == kIac) bytes += kIac;
  }
  return bytes;
}

// True does not promise new data: the read may have been interrupted, or have held nothing but
// telnet commands. Callers therefore loop on their own condition and deadline.
bool RemoteClient::fill(milliseconds timeout) {
  if (closed_) return false;
  pollfd p{line_, POLLIN, 0};
  if (poll(&p, 1, static_cast<int>(timeout.count())) <= 0) return false;
  char chunk[4096];
  const ssize_t n = read(line_, chunk, sizeof chunk);
  if (n > 0) {
    std::string data(chunk, static_cast<size_t>(n));
    if (telnet_) {
      std::string answers;
      data = telnet_->fromDoor(data, &answers);
      // Answers go out raw, since send() would double their IAC bytes.
      if (!answers.empty()) writeRaw(answers);
    }
    buffer_ += data;
    all_ += data;
    return true;
  }
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return true;
  closed_ = true;  // end of file, or EIO once the door closed its side
  return false;
}

std::string RemoteClient::take(size_t n, milliseconds timeout) {
  // One deadline for the whole request, so bytes that trickle in do not extend it.
  const auto deadline = Clock::now() + timeout;
  while (buffer_.size() < n) {
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
    if (closed_ || left.count() <= 0) {
      const std::string tail = all_.substr(all_.size() > 24 ? all_.size() - 24 : 0);
      throw ScriptError("expected " + std::to_string(n) + " bytes, got " +
                        std::to_string(buffer_.size()) + (closed_ ? " and end of line" : "") +
                        ": " + hexOf(buffer_) + " (last received: " + hexOf(tail) + ")");
    }
    fill(left);
  }
  // Reached only with all n bytes present; on a time-out nothing is removed, and the message can
  // still show what came.
  std::string bytes = buffer_.substr(0, n);
  buffer_.erase(0, n);
  return bytes;
}

void RemoteClient::expect(const std::string& bytes, milliseconds timeout) {
  std::string got;
  try {
    got = take(bytes.size(), timeout);
  } catch (const ScriptError& error) {
    throw ScriptError("waiting for " + hexOf(bytes) + ": " + error.what());
  }
  if (got != bytes) throw ScriptError("expected " + hexOf(bytes) + "\n     got " + hexOf(got));
}

int RemoteClient::peek(milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (buffer_.empty()) {
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
    if (closed_ || left.count() <= 0) return -1;
    fill(left);
  }
  // Unsigned, so that a data byte FF comes back as 255 and is not mistaken for the -1 of a
  // time-out or a closed line.
  return static_cast<uint8_t>(buffer_[0]);
}

void RemoteClient::send(const std::string& bytes) {
  writeRaw(telnet_ ? TelnetFraming::toDoor(bytes) : bytes);
}

void RemoteClient::writeRaw(const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    // write() may accept only part of the bytes; the loop goes on from there.
    const ssize_t n = write(line_, bytes.data() + done, bytes.size() - done);
    if (n <= 0) throw ScriptError("cannot write to the line");
    done += static_cast<size_t>(n);
  }
}

// Judged by the growth of buffer_, so telnet commands, which fill() takes out, do not count as
// noise. If the line closes, the wait ends early.
bool RemoteClient::quietFor(milliseconds duration) {
  const size_t before = buffer_.size();
  const auto deadline = Clock::now() + duration;
  for (auto left = duration; left.count() > 0 && !closed_;
       left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now())) {
    fill(left);
  }
  return buffer_.size() == before;
}

void RemoteClient::expectClosed(milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (!closed_ && Clock::now() < deadline) {
    fill(std::chrono::duration_cast<milliseconds>(deadline - Clock::now()));
  }
  // Bytes that came earlier and were never taken fail here too, so the script must have consumed
  // everything before this call.
  if (!buffer_.empty()) throw ScriptError("bytes after the end: " + hexOf(buffer_));
  if (!closed_) throw ScriptError("the door did not close the line");
}

void RemoteClient::expectIntro() {
  // The query, answered as the client's terminal does: 8 bits, CP437 with
  // the glyphs of the control range, 80 x 25.
  expect(std::string(terminal_play::kCharsetProbe) + terminal_play::kSizeProbe);
  // Cursor reports in the form row;column: first row 1, column 3, then row 25, column 80, which
  // tells the door the screen size.
  send("\x1b[1;3R\x1b[25;80R");
  expect(std::string("\x1b[1H") + terminal_play::kCp437Probe + terminal_play::kControlGlyphProbe);
  send("\x1b[1;3R\x1b[1;7R");
  expect("\x1b[1H\x1b[K\x1b[0m\x1b[H\x1b[2J\x0C" + std::string() +
         "\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n" + box() + puzzle::terminalPlayOfferBytes() +
         "\x1b[11H\x1b[17C60");
}

void RemoteClient::activateAfterIntro(const std::string& word, const std::string& ack) {
  send(word);
  // Countdown steps may still come before the acknowledgement.
  while (peek(std::chrono::seconds(5)) == 0x1b) {
    expect("\x1b[11H\x1b[17C");
    const std::string digits = take(2);
    // The string comparison alone would let "0:" through, as ':' sorts after '9'; the digit checks
    // catch it.
    if (digits < "00" || digits > "60" || !isdigit(digits[0]) || !isdigit(digits[1])) {
      throw ScriptError("countdown " + hexOf(digits));
    }
  }
  expect(ack);
}

void RemoteClient::versionAndBoard(const std::string& boardField) {
  expect("0.1\xE1", std::chrono::seconds(20));  // after the title animation
  send("ver");
  expect(boardField);
  send("bbs");
  expect("SYNCH");
}

void RemoteClient::command(char letter) {
  // Thirty tries of 400 ms each give the door about 12 seconds to start taking commands.
  for (int attempt = 0; attempt < 30; ++attempt) {
    send(std::string(1, letter));
    const int reply = peek(kRetry);
    if (reply == 0xFB) {
      take(1);
      return;
    }
    // Only silence leads to another try; a byte other than FB fails at once and stays in buffer_
    // for the message.
    if (reply != -1) {
      throw ScriptError(std::string("after ") + letter + ": " + hexOf(buffer_));
    }
  }
  throw ScriptError(std::string("no FB for ") + letter);
}

void RemoteClient::anyKeyUntilDoorSends(milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (Clock::now() < deadline) {
    send(" ");
    if (peek(kRetry) != -1) return;
  }
  throw ScriptError("the door sent nothing after the key");
}

std::vector<int> RemoteClient::placements(int from, int to) {
  std::vector<int> tileAt(41, 0);
  std::vector<bool> used(41, false);
  // Tile 40 stands for the hole, which is why a placed tile must be 1 to 39.
  tileAt[1] = 40;
  for (int p = from; p <= to; ++p) {
    expect(twoDigits(p));
    std::string digits;
    // The position has two digits, but the tile has no leading zero and ends with FB: tile 7 at
    // position 2 comes as "02", "7", FB, and is answered with "02".
    for (;;) {
      const std::string c = take(1);
      if (c[0] == kFb) break;
      if (!isdigit(static_cast<unsigned char>(c[0])) || digits.size() == 2) {
        throw ScriptError("placement " + std::to_string(p) + ": " + hexOf(digits + c));
      }
      digits += c;
    }
    if (digits.empty() || digits[0] == '0') throw ScriptError("tile " + hexOf(digits));
    const int r = std::stoi(digits);
    if (r < 1 || r > 39 || used[r]) throw ScriptError("tile " + digits + " at " + twoDigits(p));
    used[r] = true;
    tileAt[p] = r;
    send(twoDigits(p));
  }
  return tileAt;
}

std::string RemoteClient::receiveFile() {
  expect("send", std::chrono::seconds(20));
  send("rec");
  // The door discards what comes right behind "rec"; the request follows.
  std::this_thread::sleep_for(milliseconds(200));
  int reply = -1;
  for (int request = 0; request < 10 && reply == -1; ++request) {
    send("C");
    reply = peek(std::chrono::seconds(3));
  }
  std::string data;
  for (int block = 1;;) {
    // block is the number expected next, so the hook runs again with the same number after a
    // repeat, and once more before EOT: with 4 after a file of three blocks.
    if (beforeBlock && !beforeBlock(block)) throw ScriptStopped{};
    // A block that is late is asked for again, as a receiver does; the
    // sender may then repeat the one before it.
    for (int nak = 0; nak < 10 && peek(std::chrono::seconds(2)) == -1; ++nak) {
      send(std::string(1, kNak));
    }
    const std::string start = take(1);
    if (start[0] == kEot) {
      send(std::string(1, kAck));
      return data;
    }
    if (start[0] != kSoh) {
      throw ScriptError("block " + std::to_string(block) + " starts " + hexOf(start));
    }
    const std::string numbers = take(2);
    const uint8_t number = static_cast<uint8_t>(numbers[0]);
    // Numbers start at 1 and wrap at 256, so block 256 carries 0. Block 1 has no predecessor,
    // hence a first block numbered 0 is an error, not a repeat.
    const bool repeat = block > 1 && number == ((block - 1) & 0xFF);
    if ((number != (block & 0xFF) && !repeat) || static_cast<uint8_t>(numbers[1]) != 255 - number) {
      throw ScriptError("block " + std::to_string(block) + " numbered " + hexOf(numbers));
    }
    const std::string bytes = take(128);
    const std::string check = take(2);
    const uint16_t crc = xmodemCrc(bytes);
    if (static_cast<uint8_t>(check[0]) != crc >> 8 ||
        static_cast<uint8_t>(check[1]) != (crc & 0xFF)) {
      throw ScriptError("block " + std::to_string(block) + " CRC " + hexOf(check));
    }
    if (!repeat) {
      data += bytes;
      ++block;
    }
    // A repeat is acknowledged as well, or the sender would not move on to the next block.
    send(std::string(1, kAck));
  }
}

// Sends one piece (a block or EOT) until the door acknowledges it; a NAK
// (the door found it late or damaged) asks for it again.
void RemoteClient::sendUntilAcknowledged(const std::string& piece) {
  for (int attempt = 0; attempt < 10; ++attempt) {
    send(piece);
    // Silence is not retried here: take() throws after its default ten seconds.
    const std::string reply = take(1);
    if (reply[0] == kAck) return;
    if (reply[0] != kNak) throw ScriptError("reply " + hexOf(reply) + " to " + hexOf(piece));
  }
  throw ScriptError("ten NAKs for " + hexOf(piece));
}

void RemoteClient::sendFile(const std::string& data) {
  send("send");
  expect("rec");
  // The door waits for a quiet line, then asks for the CRC form.
  expect("C", std::chrono::seconds(5));
  // Empty data still goes out as one block of filler.
  std::string rest = data.empty() ? std::string(128, '\x1A') : data;
  // Rounds up to whole blocks: 300 bytes become 384, the last 84 of them SUB. The receiver cannot
  // tell filler from data and must know the real length.
  if (rest.size() % 128 != 0) rest.resize((rest.size() + 127) / 128 * 128, '\x1A');
  for (int block = 1; !rest.empty(); ++block) {
    if (beforeBlock && !beforeBlock(block)) throw ScriptStopped{};
    const std::string bytes = rest.substr(0, 128);
    rest.erase(0, 128);
    const uint16_t crc = xmodemCrc(bytes);
    const uint8_t number = static_cast<uint8_t>(block & 0xFF);
    // The number is followed by its complement, 5 by 250, and the CRC covers only the 128 data
    // bytes, high byte first, as receiveFile() checks it.
    sendUntilAcknowledged(std::string(1, kSoh) + static_cast<char>(number) +
                          static_cast<char>(255 - number) + bytes + static_cast<char>(crc >> 8) +
                          static_cast<char>(crc & 0xFF));
  }
  sendUntilAcknowledged(std::string(1, kEot));
}

}  // namespace talvenik::tests
