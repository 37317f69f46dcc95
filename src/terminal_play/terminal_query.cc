/*
 * Learns the caller's terminal size and character set by sending probes and reading the cursor
 * reports that come back. queryTerminal() runs the exchange: ReportReader collects the reports,
 * ProbeAnswers holds them and terminalFromAnswers() turns them into a TerminalInfo. Reports carry
 * no mark of their probe, so the order of next() calls must follow the order of the probes sent.
 * The last byte functions take reports out of received input or measure one cut off at its end.
 */
#include "terminal_play/terminal_query.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace talvenik::terminal_play {

namespace {

// The number at bytes[at..], advancing at; -1 when there is none.
int numberAt(std::string_view bytes, size_t& at) {
  int value = -1;
  while (at < bytes.size() && std::isdigit(static_cast<unsigned char>(bytes[at]))) {
    // 12345 goes 1, 12, 123, 1234 and then stays at 9999, so a long run of digits cannot overflow,
    // yet all of it is consumed. The max() turns the -1 of no digit into 0 first.
    value = std::min(9999, std::max(value, 0) * 10 + (bytes[at] - '0'));
    ++at;
  }
  return value;
}

// The report that begins at bytes[start] and the index just past its end.
std::optional<std::pair<CursorReport, size_t>> reportAt(std::string_view bytes, size_t start) {
  size_t at = start + 1;
  if (at >= bytes.size() || bytes[at] != '[') return std::nullopt;
  ++at;
  const int row = numberAt(bytes, at);
  if (row < 0 || at >= bytes.size() || bytes[at] != ';') return std::nullopt;
  ++at;
  const int column = numberAt(bytes, at);
  if (column < 0 || at >= bytes.size() || bytes[at] != 'R') return std::nullopt;
  // For ESC [5;80R at start 0 this gives row 5, column 80 and end 7, the R being at index 6.
  return std::pair{CursorReport{row, column}, at + 1};
}

// The first report in bytes and the index just past its end.
std::optional<std::pair<CursorReport, size_t>> firstReport(std::string_view bytes) {
  for (size_t start = bytes.find('\x1b'); start != std::string_view::npos;
       start = bytes.find('\x1b', start + 1)) {
    if (auto found = reportAt(bytes, start)) return found;
  }
  return std::nullopt;
}

// The reports on the caller's line, in the order they come.
class ReportReader {
 public:
  ReportReader(serial::SerialDriver& serial, platform::Platform& platform)
      : serial_(serial), platform_(platform) {}

  // The next report, waiting up to kAnswerWait; nothing when none came or
  // the carrier went (carrierLost() then tells).
  std::optional<CursorReport> next() {
    const platform::Micros deadline = platform_.now() + kAnswerWait;
    for (;;) {
      if (const int n = serial_.bytesWaiting(); n > 0) received_ += serial_.readReceived(n);
      // Looked for before the carrier and deadline tests, so a report already received counts even
      // if the line has just dropped.
      if (const auto found = firstReport(received_)) {
        // Everything up to the report's end is used up: the caller's keys
        // before it too.
        received_.erase(0, found->second);
        return found->first;
      }
      if (!serial_.carrierPresent()) {
        carrierLost_ = true;
        return std::nullopt;
      }
      if (platform_.now() >= deadline) return std::nullopt;
      serial_.waitForInput(deadline);
    }
  }
  bool carrierLost() const { return carrierLost_; }

 private:
  serial::SerialDriver& serial_;
  platform::Platform& platform_;
  // Outlives one next() call: two answers may arrive in a single read, and a half-received one
  // waits here for its rest.
  std::string received_;
  bool carrierLost_ = false;
};

}  // namespace

std::optional<CursorReport> findCursorReport(std::string_view bytes) {
  if (const auto found = firstReport(bytes)) return found->first;
  return std::nullopt;
}

std::optional<Charset> forcedCharset(const std::optional<std::string>& setting) {
  // An unset or unknown value gives nothing, and queryTerminal() then probes for the charset.
  if (!setting) return std::nullopt;
  std::string value = *setting;
  std::transform(value.begin(), value.end(), value.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (value == "cp437") return Charset::kCp437;
  if (value == "utf8" || value == "utf-8") return Charset::kUtf8;
  if (value == "ascii") return Charset::kAscii;
  return std::nullopt;
}

TerminalInfo terminalFromAnswers(const ProbeAnswers& answers, std::optional<Charset> forced) {
  TerminalInfo info;
  if (answers.charset) {
    info.answered = true;
    // A missing second-round answer counts like a wrong column: without cp437 the charset falls to
    // ASCII, and with it but without controlGlyphs to CP437 without control glyphs. When both
    // match, the default of info stands.
    if (answers.charset->column == kUtf8ProbeColumn) {
      info.charset = Charset::kUtf8;
    } else if (!answers.cp437 || answers.cp437->column != kCp437ProbeColumn) {
      info.charset = Charset::kAscii;
    } else if (!answers.controlGlyphs ||
               answers.controlGlyphs->column != kControlGlyphProbeColumn) {
      info.charset = Charset::kCp437NoControlGlyphs;
    }
  }
  // The setting wins over the probes, but answered still depends on the terminal alone.
  if (forced) info.charset = *forced;
  if (answers.size) {
    info.answered = true;
    info.rows = answers.size->row;
    info.columns = answers.size->column;
  }
  return info;
}

TerminalInfo queryTerminal(serial::SerialDriver& serial, platform::Platform& platform,
                           const std::optional<std::string>& setting) {
  const std::optional<Charset> forced = forcedCharset(setting);
  // An old report left in the buffer would be taken for the first probe's answer.
  serial.flushReceive();
  ReportReader reports(serial, platform);
  ProbeAnswers answers;
  auto finish = [&](int probeRow) {
    if (!reports.carrierLost()) {
      // Back to the probes' row, or the top when it is not known, and clean.
      serial.sendText("\x1b[" + std::to_string(probeRow) + "H\x1b[K");
    }
    serial.flushReceive();
    TerminalInfo info = terminalFromAnswers(answers, forced);
    info.carrierLost = reports.carrierLost();
    return info;
  };
  if (forced) {
    serial.sendText(kSizeProbe);
    answers.size = reports.next();
    return finish(1);
  }
  serial.sendText(std::string(kCharsetProbe) + kSizeProbe);
  answers.charset = reports.next();
  if (!answers.charset) {
    if (!reports.carrierLost()) serial.sendText("\r\x1b[K");
    // With no first answer the size is not waited for either, so a silent terminal costs one
    // kAnswerWait rather than several.
    TerminalInfo info = terminalFromAnswers(answers, forced);
    info.carrierLost = reports.carrierLost();
    return info;
  }
  answers.size = reports.next();
  if (answers.charset->column != kUtf8ProbeColumn && !reports.carrierLost()) {
    // Back on the probes' row for the second round.
    serial.sendText("\x1b[" + std::to_string(answers.charset->row) + "H" + kCp437Probe +
                    kControlGlyphProbe);
    answers.cp437 = reports.next();
    answers.controlGlyphs = reports.next();
  }
  return finish(answers.charset->row);
}

std::string withoutCursorReports(std::string_view bytes) {
  std::string rest(bytes);
  for (size_t start = rest.find('\x1b'); start != std::string::npos;
       start = rest.find('\x1b', start)) {
    const std::string_view tail = std::string_view(rest).substr(start);
    const std::optional<CursorReport> report = findCursorReport(tail);
    // The first R must close a report with no second escape before it. In ESC ESC [5;80R the
    // report belongs to the second escape, so the first is kept and the search moves on by one.
    const size_t end = tail.find('R');
    // Only a report that begins right here.
    if (report && end != std::string_view::npos &&
        findCursorReport(tail.substr(0, end + 1)) == report &&
        tail.substr(1, end).find('\x1b') == std::string_view::npos) {
      // start stays put because the following bytes move down to it: a, ESC [5;80R, b becomes ab
      // with start still at 1.
      rest.erase(start, end + 1);
    } else {
      ++start;
    }
  }
  return rest;
}

size_t unfinishedCursorReport(std::string_view bytes) {
  const size_t start = bytes.rfind('\x1b');
  if (start == std::string_view::npos) return 0;
  const std::string_view tail = bytes.substr(start + 1);
  if (tail.empty()) return 1;
  if (tail[0] != '[') return 0;
  bool separated = false;
  for (const char c : tail.substr(1)) {
    if (c == ';' && !separated) {
      separated = true;
    } else if (c < '0' || c > '9') {
      // The R of a complete report ends up here too and gives 0, while ab followed by ESC [24;8
      // reaches the end and gives 8 - 2 = 6 bytes.
      return 0;
    }
  }
  return bytes.size() - start;
}

std::string tooSmallExplanation(const TerminalInfo& info) {
  return "Your terminal shows " + std::to_string(info.columns) + " x " + std::to_string(info.rows) +
         "; Talvenik Box needs at least 80 x 25.";
}

}  // namespace talvenik::terminal_play
