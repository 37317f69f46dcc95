// What the caller's terminal is, asked the way good boards ask, with a query
// no terminal is obliged to answer: cursor-position reports after a few
// characters tell how many cells they took, and so the character set, and
// one after moving to the far corner tells the size. No answer within
// kAnswerWait means CP437 at 80 x 25. The setting TALVENIK_TERMINAL (cp437,
// utf8 or ascii) forces the character set; the size is asked all the same.
//
// First round, to every terminal: one character that is two bytes in UTF-8
// (one cell there, two in any 8-bit set) and the size. Only a terminal that
// is not UTF-8 gets the second round: two bytes that are letters in CP437
// and, in the ISO 8859 sets, C1 codes that ISO 6429 leaves unassigned (so
// no terminal acts on them); and six control codes that are glyphs to an
// ANSI-BBS terminal and nothing (no movement) to a VT-style one. No byte of
// the query moves the cursor on a terminal that does not print it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "serial/port_driver.h"
#include "terminal_play/terminal_render.h"

namespace talvenik::terminal_play {

// The character-set probe: to column 1, an e acute in UTF-8 (C3 A9), then
// the report: column 2 in UTF-8, 3 on an 8-bit terminal.
inline constexpr char kCharsetProbe[] = "\r\xC3\xA9\x1b[6n";
inline constexpr int kUtf8ProbeColumn = 2;
// For an 8-bit terminal: 80 81, column 3 where they print (CP437).
inline constexpr char kCp437Probe[] = "\r\x80\x81\x1b[6n";
inline constexpr int kCp437ProbeColumn = 3;
// For a CP437 terminal: six control codes, column 7 where they print.
inline constexpr char kControlGlyphProbe[] = "\r\x01\x02\x10\x18\x19\x1A\x1b[6n";
inline constexpr int kControlGlyphProbeColumn = 7;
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

// The character set TALVENIK_TERMINAL forces ("cp437", "utf8" or "ascii", in
// any case); nothing for no setting or another value.
std::optional<Charset> forcedCharset(const std::optional<std::string>& setting);

// The reports after each probe; none where it was not sent or not answered.
struct ProbeAnswers {
  std::optional<CursorReport> charset;        // kCharsetProbe
  std::optional<CursorReport> size;           // kSizeProbe
  std::optional<CursorReport> cp437;          // kCp437Probe
  std::optional<CursorReport> controlGlyphs;  // kControlGlyphProbe
};

// The terminal the answers tell of. UTF-8 only at kUtf8ProbeColumn; an
// 8-bit terminal is CP437 only when 80 81 printed, and then kCp437 only
// when the control codes printed too; any other answer is kAscii. No
// answer to the first probe: kCp437.
TerminalInfo terminalFromAnswers(const ProbeAnswers& answers, std::optional<Charset> forced);

// Runs the query on the caller's line: sends the rounds of probes, waits
// for each report up to kAnswerWait, and erases what the probes put on the
// screen. A terminal that does not answer the first round is not asked the
// second. Bytes the caller typed meanwhile are discarded. setting:
// TALVENIK_TERMINAL.
TerminalInfo queryTerminal(serial::SerialDriver& serial, platform::Platform& platform,
                           const std::optional<std::string>& setting);

// The bytes without the cursor-position reports among them: a report that
// comes after its wait is no key of the caller's.
std::string withoutCursorReports(std::string_view bytes);

// How many bytes at the end of bytes could be the start of a cursor report
// still coming (ESC, ESC "[", digits, ";", digits): 0 when none. A reader
// of the caller's bytes holds them back a moment, so that a report split
// across reads is not taken for the caller's ESC.
size_t unfinishedCursorReport(std::string_view bytes);

// The line that tells a caller with a terminal smaller than 80 x 25 why the
// game does not start.
std::string tooSmallExplanation(const TerminalInfo& info);

}  // namespace talvenik::terminal_play
