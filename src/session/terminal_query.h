// What the caller's terminal is, asked the way good boards ask, with a query
// no terminal is obliged to answer: a cursor-position report after two
// characters that are one each in UTF-8 and three each in CP437 tells the
// character set, one after moving to the far corner tells the size. No
// answer within kAnswerWait means CP437 at 80 x 25. The setting
// TALVENIK_TERMINAL (cp437 or utf8) forces the character set; the size is
// asked all the same.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "serial/port_driver.h"
#include "session/terminal_render.h"

namespace talvenik::session {

// The character-set probe: to column 1, two box-drawing lines in UTF-8 (six
// bytes), then the report: column 3 in UTF-8, column 7 in CP437.
inline constexpr char kCharsetProbe[] = "\r\xE2\x94\x80\xE2\x94\x80\x1b[6n";
inline constexpr int kUtf8ProbeColumn = 3;
// The size probe: as far as the cursor goes, then the report.
inline constexpr char kSizeProbe[] = "\x1b[999;999H\x1b[6n";

// How long the door waits for each report.
inline constexpr platform::Micros kAnswerWait = 1'500'000;

// A cursor-position report, ESC [ row ; column R.
struct CursorReport {
  int row = 0;
  int column = 0;
  bool operator==(const CursorReport&) const = default;
};

// The first report in bytes (other bytes around it, typed keys, are
// skipped); nothing when bytes hold no complete one.
std::optional<CursorReport> findCursorReport(std::string_view bytes);

struct TerminalInfo {
  Charset charset = Charset::kCp437;
  int rows = 25;
  int columns = 80;
  bool answered = false;     // a report came
  bool carrierLost = false;  // the caller hung up during the query
  bool tooSmall() const { return rows < 25 || columns < 80; }
  bool operator==(const TerminalInfo&) const = default;
};

// The character set TALVENIK_TERMINAL forces ("cp437" or "utf8", in any
// case); nothing for no setting or another value.
std::optional<Charset> forcedCharset(const std::optional<std::string>& setting);

// The terminal the answers tell of: charsetReport after kCharsetProbe (none
// when it was not sent or not answered), sizeReport after kSizeProbe.
TerminalInfo terminalFromAnswers(const std::optional<CursorReport>& charsetReport,
                                 const std::optional<CursorReport>& sizeReport,
                                 std::optional<Charset> forced);

// Runs the query on the caller's line: sends the probes, waits for each
// report up to kAnswerWait, and erases what the probes put on the screen.
// A terminal that does not answer the first is not asked the second. Bytes
// the caller typed meanwhile are discarded. setting: TALVENIK_TERMINAL.
TerminalInfo queryTerminal(serial::SerialDriver& serial, platform::Platform& platform,
                           const std::optional<std::string>& setting);

// The line that tells a caller with a terminal smaller than 80 x 25 why the
// game does not start.
std::string tooSmallExplanation(const TerminalInfo& info);

}  // namespace talvenik::session
