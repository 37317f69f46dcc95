// The serial port driver: four port records, a ring buffer per port with
// RTS/CTS or XON/XOFF flow control, transmission byte by byte with a
// time-out of 90 ticks, and the carrier. The door uses record 1.
//
// The hardware's receive interrupt is a receive routine here: before each
// operation, before each byte sendText writes and in each of its waits, the
// driver moves every byte the host line has delivered into the ring buffer,
// with the same flow control and loss on a full buffer. It reads until the
// line gives fewer bytes than asked for.
//
// On a line without a wire (Line::hasWire false: a pty, socket or stdio)
// with RTS/CTS flow control, dropping RTS would reach nobody, and the ring
// would overflow. There the receive routine reads no further than the byte
// that drops RTS (the 961st of a 1024-byte buffer) and nothing while RTS is
// down; the bytes wait in the host, whose own flow control pauses the far
// end, and nothing is lost. On a device with a wire RTS is driven as usual.
//
// Every operation first sets lastSerialError() to 0; on a record that is not
// open it fails with 52 and does nothing else (carrierPresent and
// bytesWaiting give 0, readReceived empty text). The codes are those of
// port_record.h: 5 bad argument, 7 no memory for the buffer, 24 transmit
// time-out, 52 not open / already open / IRQ line taken, 54 no device,
// 62 nothing to read.
#pragma once

#include <array>
#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "serial/port_record.h"

namespace talvenik::serial {

class SerialDriver {
 public:
  // Receive buffers of all open records together may take at most this
  // many bytes (the 16-bit buffer size allows 32767 a record); an open that
  // would go past it fails with 7.
  static constexpr size_t kDefaultBufferMemory = 4 * 32767;

  explicit SerialDriver(platform::Platform& platform, size_t bufferMemory = kDefaultBufferMemory);
  ~SerialDriver();  // closes every open port (closeAllPorts)

  SerialDriver(const SerialDriver&) = delete;
  SerialDriver& operator=(const SerialDriver&) = delete;

  // --- opening (port_opening.h has the grammar and the port table) ---

  // Opens the current record from an open string
  // "COMn:baud,parity,data,stop[,RBsize][,option]" and programs the line.
  // Codes: 52 record already open or IRQ line taken by another record; 5
  // empty string, bad field, port other than 1 to 4, baud below 2 or above
  // 115200, parity other than N/E/O, data bits outside 5..8, stop bits other
  // than 1 or 2, or settings the device refuses; 54 the port has no address
  // or its device does not open as a line; 7 no memory for the buffer.
  // A line without a wire (Line::hasWire false: a pty, socket, stdio) has
  // no speed to program: there a baud of 0 or one no UART runs means "as
  // fast as the line takes", and the device keeps its settings.
  // COM0: is accepted only while TALVENIK_COM0 names a line (a board that
  // hands the caller over on stdio); it has no address and no IRQ line.
  // On failure the record stays closed and nothing is claimed.
  void openPort(std::string_view openString);

  // From now on COMn (n = 0..4) opens this line (in the platform's words),
  // as if TALVENIK_COMn named it, whatever the settings say: the line a drop
  // file hands over itself (DOOR32.SYS's inherited handle, on COM0), or the
  // line a program was told on its command line. An empty name forgets it.
  void setPortLine(int port, std::string lineName);
  void setPortZeroLine(std::string lineName) { setPortLine(0, std::move(lineName)); }

  // Opens the current record on the device at a base I/O address with an
  // IRQ line, keeping the device's speed and data format; 512-byte buffer,
  // no flow control. The four standard bases are the devices of their COM
  // ports (TALVENIK_COM1..4, default /dev/ttyS0..3); any other base is the
  // device the setting TALVENIK_PORT_<base in upper-case hex> names, e.g.
  // TALVENIK_PORT_2A8 for 0x2A8. Codes: 52 already open or IRQ line taken;
  // 5 IRQ outside 1..7 and 10..15, or a base of 0; 54 no setting for the
  // base, or the device does not open as a line; 7 no memory.
  void openPortAt(int base, int irq);

  // Changes the flow control of the open record by the option word's first
  // letter: N none, C or R RTS/CTS, X XON/XOFF; an empty word changes
  // nothing. Codes: 52 not open, 5 another letter (nothing changes).
  void setFlowControl(std::string_view option);

  // --- the session's operations on the current record ---

  // The carrier (DCD, or the far end's presence on a line without modem
  // lines).
  bool carrierPresent();
  // The caller's window size as the line last reported it
  // (platform::Line::windowSize); nothing when it reported none or the
  // record is not open (52).
  std::optional<platform::WindowSize> windowSize();
  // Why the line counts as lost while its far end may be there
  // (platform::Line::lossReason); empty for a hang-up, a line that is
  // there, or no open record.
  std::string lineLossReason();
  // Unread bytes in the receive buffer.
  int bytesWaiting();
  // At most wanted bytes, oldest first; empty with 62 when none is waiting,
  // empty when wanted <= 0. Resumes a paused far end once 32 or fewer bytes
  // remain.
  std::string readReceived(int wanted);
  // Sends the text byte by byte. Each byte waits until the line may take it
  // (transmitter free, then CTS high with RTS/CTS, or no XOFF in force with
  // XON/XOFF) for at most 90 ticks; past that the send stops with 24 on that
  // byte. Sending the same text again continues from that byte; any other
  // text starts at its first byte. On a line whose carrier is gone a byte
  // that cannot go at once fails with 24 without waiting.
  void sendText(std::string_view text);
  // The texts one after another, exactly as that many sendText calls would
  // send them (the same bytes, time-outs and resume positions), except that
  // on a line that takes runs what the line takes at once goes out in one
  // write: a block of the transfer is one write instead of three.
  void sendTexts(std::initializer_list<std::string_view> texts);
  // Sends the first bytes of text that the line takes at once, without
  // waiting: while the transmitter is free and the flow control lets bytes
  // go (a line that takes runs takes what the host takes in one write).
  // Returns how many went; 0 when none can go now or the record is not open
  // (52). On a line whose carrier is gone every byte counts as gone. The
  // resume position of a timed-out sendText is left alone. For output that
  // must not wait behind the line, such as the frames of a caller's screen.
  size_t sendWithoutWaiting(std::string_view text);
  // Blocks until the line can take a byte, bytes come in, the carrier goes
  // or the deadline passes (platform::Platform::now() clock); keys do not end
  // it. While the far end holds the transmission (CTS low, XOFF) at most a
  // tick. Received bytes go into the buffer as in every operation.
  void waitForTransmitter(platform::Micros deadline);
  // Discards everything received so far and resumes a paused far end.
  void flushReceive();

  // Whether keys of the sysop's keyboard end waitForInput.
  enum class Keys {
    kIgnore,  // keys stay with the console for a later read and never end the wait
    kWake,    // a key ends the wait: only for a loop that reads the keyboard every pass
  };

  // The one wait of every loop that waits for the caller. Runs the receive
  // routine, then returns at once when bytes have come into the buffer that
  // the program has not been told of (by bytesWaiting, readReceived,
  // flushReceive or an earlier return of this wait), when the carrier is
  // gone, or when the record is not open. Otherwise blocks in the platform's
  // wait until the line has input, the carrier goes or the deadline passes
  // (platform::Platform::now() clock), runs the receive routine and returns.
  // So a byte that an operation of the loop took into the buffer on the way
  // (carrierPresent does) never waits for the deadline, and a loop waiting
  // for more bytes than have come (a whole block) does not spin on the ones
  // it has seen. The loop then looks at the buffer, the carrier and its
  // clock again. With Keys::kIgnore an unread key cannot make the loop spin.
  void waitForInput(platform::Micros deadline, Keys keys = Keys::kIgnore);
  // Closes the current record and puts its device back as found; a closed
  // record is left alone (code 0).
  void closePort();
  // Makes record 1..4 current; 5 otherwise.
  void selectPort(int record);
  // Closes records 1 to 4; the current record stays what it was.
  void closeAllPorts();

  int lastSerialError() const { return lastSerialError_; }

  // Why the last openPort or openPortAt failed, naming the port or its line
  // in plain words for the sysop's log: "/dev/ttyS0: permission denied",
  // "COM9: no such port (COM1: to COM4:)", "tcp:bbs:23: connection refused",
  // "/dev/ttyS0: speed 0 is not 2 to 115200". Empty after an open that
  // succeeded.
  const std::string& openFailure() const { return openFailure_; }

  // --- for tests and the status line ---

  // REQUIRES: 1 <= record <= 4.
  const SerialPort& port(int record) const { return records_[record - 1]; }
  int currentRecord() const { return current_; }

 private:
  SerialPort& current() { return records_[current_ - 1]; }
  bool beginOperation();  // clears the code; false (52) when not open
  // The receive routine: moves what the host delivered into the buffer.
  // Returns the number of bytes the line gave.
  size_t serviceReceive(SerialPort& port);
  void storeReceived(SerialPort& port, uint8_t byte);
  void resumeIfDue(SerialPort& port);
  // Sends XON or raises RTS as the port's flow control has it; false when
  // the XON could not go yet.
  bool releaseFarEnd(SerialPort& port);
  bool waitUntilSendable(SerialPort& port);
  // Sends text from its 1-based position on, as sendText does.
  void sendFrom(SerialPort& port, std::string_view text, size_t position);
  void pauseOneTick(SerialPort& port, bool forTransmitter);
  int ticksNow();
  // The opening's shared steps (port_opening.cc).
  // Claims the IRQ line for the current record; false when another record
  // holds it.
  bool claimIrq(int irq);
  // Takes the buffer and marks the current record open on line. Returns 0
  // or 7.
  int finishOpen(std::unique_ptr<platform::Line> line, int bufferSize);
  // Closes the current record: line, buffer and IRQ line given back.
  void releaseCurrent();

  platform::Platform& platform_;
  // The device of a port's address; its told line first.
  std::optional<std::string> deviceAt(int base);
  // The lines of COM0..4 that setPortLine told; empty: none.
  std::array<std::string, 5> portLines_;
  size_t bufferMemory_;
  size_t bufferMemoryInUse_ = 0;
  std::array<SerialPort, kRecords> records_;
  std::array<int, kRecords> claimedIrq_{};  // 0: none
  int current_ = 1;
  int lastSerialError_ = kSerialOk;
  std::string openFailure_;
  // The send that timed out, to be continued from its 1-based position.
  int resumePosition_ = 1;
  std::string resumeText_;
};

}  // namespace talvenik::serial
