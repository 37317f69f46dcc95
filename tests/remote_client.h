// A scripted remote client for the tests of the built door: it speaks the
// protocol of docs/protocol.md on the caller's end of the door's line and
// checks every byte the door sends. Any byte that is not the one the script
// expects, or a byte that does not come in time, throws ScriptError with
// what was expected and what came.
//
// Its XMODEM sender and receiver are its own (CRC form, 128-byte blocks),
// so that every request, block and acknowledgement the door sends is seen
// and checked, and so that the script can hang up inside a transfer.
//
// On a line where the door speaks telnet, the client speaks it too, through
// TelnetFraming: the script sees and sends only data bytes.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace talvenik::tests {

using std::chrono::milliseconds;

struct ScriptError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Thrown where a test's hook stops the script (to hang up right there).
struct ScriptStopped {};

// Bytes as hex, for messages: "54 42 4F".
std::string hexOf(const std::string& bytes);

// CRC-16/XMODEM of the bytes (polynomial 1021, initial 0).
uint16_t xmodemCrc(const std::string& bytes);

// The caller's side of telnet, as a telnet client with an 8-bit clean line
// does it: the door's commands are taken out of what it sends (IAC IAC is
// the data byte FF) and answered (BINARY agreed both ways, ECHO and
// SUPPRESS-GO-AHEAD accepted, every other option refused), and each FF the
// client sends is doubled.
class TelnetFraming {
 public:
  // The data in bytes from the door; answers for the door go to *answers. A
  // command split between two reads is completed by the next.
  std::string fromDoor(const std::string& bytes, std::string* answers);
  static std::string toDoor(const std::string& data);
  // Every command the door sent so far, IAC and all, in order.
  const std::string& commands() const { return commands_; }

 private:
  void finish(std::string* answers);  // a complete command in command_
  std::string command_;               // begun with IAC, not yet complete
  std::string commands_;
};

class RemoteClient {
 public:
  enum class Framing { kNone, kTelnet };
  // line: the caller's end (a pty master, a socket). Not owned.
  explicit RemoteClient(int line, Framing framing = Framing::kNone) : line_(line) {
    if (framing == Framing::kTelnet) telnet_.emplace();
  }

  // --- bytes ---

  // The next n bytes the door sends; throws when they do not all come in
  // time or the line closes first.
  std::string take(size_t n, milliseconds timeout = std::chrono::seconds(10));
  // The next bytes must be exactly these.
  void expect(const std::string& bytes, milliseconds timeout = std::chrono::seconds(10));
  // The next byte, or -1 when none comes within the time (the line open).
  int peek(milliseconds timeout);
  void send(const std::string& bytes);
  // Whether nothing at all arrives during the time; what came is kept.
  bool quietFor(milliseconds duration);
  // The door has closed the line: no further byte comes before end of file.
  void expectClosed(milliseconds timeout = std::chrono::seconds(5));

  // --- the stages of a session ---

  // The intro box and countdown, the activation word, the countdown bytes
  // until the acknowledgement word.
  void activate(const std::string& word = "TBOXRUN", const std::string& ack = "TBOXGO") {
    expectIntro();
    activateAfterIntro(word, ack);
  }
  // The two halves: the door has opened its line once the intro is in.
  void expectIntro();
  void activateAfterIntro(const std::string& word = "TBOXRUN", const std::string& ack = "TBOXGO");
  // "0.1" E1, "ver", the 25-byte board field, "bbs", "SYNCH".
  void versionAndBoard(const std::string& boardField);

  // A command letter until its FB comes: the door takes a command only
  // while it waits for one, so a letter sent during an animation is sent
  // again, as the protocol tells a client to. Throws when no FB comes
  // after many tries.
  void command(char letter);
  // An any-key wait's key: a blank (no command), sent again now and then
  // until the door sends something, which is left to be taken. For waits
  // that the door follows with bytes of its own (placements, the last line).
  void anyKeyUntilDoorSends(milliseconds timeout = std::chrono::seconds(30));

  // The placements of a new puzzle for positions from..to (all 39: 2..40),
  // each checked and echoed. Returns tileAt[1..40] as far as placed (index
  // 0 unused, the hole at position 1); a tile placed twice within the call
  // fails.
  std::vector<int> placements(int from = 2, int to = 40);

  // --- block transfer ---

  // The door sends a file: "send", "rec", C, blocks, EOT, each block
  // checked (number, complement, CRC) and acknowledged; a block late by 2
  // seconds is asked for again with NAK, and a repeat of the block before
  // is acknowledged, not stored. Returns the data, a multiple of 128 bytes.
  std::string receiveFile();
  // The client sends a file: "send", then the door's "rec" and C, then
  // blocks and EOT, each sent again on the door's NAK until it is
  // acknowledged.
  void sendFile(const std::string& data);
  // Called before block n (1, 2, ...) of either transfer goes out or is
  // taken; returning false throws ScriptStopped there, inside the transfer.
  std::function<bool(int block)> beforeBlock;

  // Everything the door sent so far (its data, without telnet commands).
  const std::string& received() const { return all_; }
  // The telnet commands the door sent; empty without telnet framing.
  std::string telnetCommands() const { return telnet_ ? telnet_->commands() : std::string(); }

 private:
  bool fill(milliseconds timeout);  // reads what there is; false on time-out
  void sendUntilAcknowledged(const std::string& piece);
  void writeRaw(const std::string& bytes);  // as they are, all of them
  int line_;
  std::optional<TelnetFraming> telnet_;
  std::string buffer_;  // read but not yet taken
  std::string all_;
  bool closed_ = false;
};

}  // namespace talvenik::tests
