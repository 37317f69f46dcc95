/*
 * Finds a caller's character set and screen size by sending probes and parsing the cursor reports
 * that come back. queryTerminal drives it: it flushes old input, sends a probe, then polls the
 * line in awaitReport, which hands all bytes gathered so far to findCursorReport.
 * terminalFromAnswers turns the reports into a TerminalInfo without touching the line, so defaults
 * stand wherever a report is missing. A lost carrier comes back through one flag and stops further
 * sending.
 */
#include "session/terminal_query.h"

#include <algorithm>
#include <cctype>

namespace talvenik::session {

namespace {

// The number at bytes[at..], advancing at; -1 when there is none.
int numberAt(std::string_view bytes, size_t& at) {
  int value = -1;
  while (at < bytes.size() && std::isdigit(static_cast<unsigned char>(bytes[at]))) {
    // From -1, max lifts the value to 0 at the first digit; the cap keeps a long run of digits
    // from overflowing, so 12345 gives 9999.
    value = std::min(9999, std::max(value, 0) * 10 + (bytes[at] - '0'));
    ++at;
  }
  return value;
}

// Reads from the line until a report comes, the deadline passes or the
// carrier goes.
std::optional<CursorReport> awaitReport(serial::SerialDriver& serial, platform::Platform& platform,
                                        bool& carrierLost) {
  const platform::Micros deadline = platform.now() + kAnswerWait;
  // Kept across reads, since a report can arrive in pieces.
  std::string received;
  for (;;) {
    if (const int n = serial.bytesWaiting(); n > 0) received += serial.readReceived(n);
    // Parsed before the carrier and deadline checks, so a report already received still counts
    // when the line drops.
    if (auto report = findCursorReport(received)) return report;
    if (!serial.carrierPresent()) {
      carrierLost = true;
      return std::nullopt;
    }
    if (platform.now() >= deadline) return std::nullopt;
    serial.waitForInput(deadline);
  }
}

}  // namespace

std::optional<CursorReport> findCursorReport(std::string_view bytes) {
  // A failed candidate resumes at the next ESC, so an arrow key's ESC [ A ahead of a report is
  // passed over.
  for (size_t start = bytes.find('\x1b'); start != std::string_view::npos;
       start = bytes.find('\x1b', start + 1)) {
    size_t at = start + 1;
    if (at >= bytes.size() || bytes[at] != '[') continue;
    ++at;
    const int row = numberAt(bytes, at);
    if (row < 0 || at >= bytes.size() || bytes[at] != ';') continue;
    ++at;
    const int column = numberAt(bytes, at);
    if (column < 0 || at >= bytes.size() || bytes[at] != 'R') continue;
    return CursorReport{row, column};
  }
  return std::nullopt;
}

std::optional<Charset> forcedCharset(const std::optional<std::string>& setting) {
  if (!setting) return std::nullopt;
  std::string value = *setting;
  std::transform(value.begin(), value.end(), value.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (value == "cp437") return Charset::kCp437;
  if (value == "utf8" || value == "utf-8") return Charset::kUtf8;
  return std::nullopt;
}

TerminalInfo terminalFromAnswers(const std::optional<CursorReport>& charsetReport,
                                 const std::optional<CursorReport>& sizeReport,
                                 std::optional<Charset> forced) {
  TerminalInfo info;
  if (charsetReport) {
    info.answered = true;
    if (charsetReport->column == kUtf8ProbeColumn) info.charset = Charset::kUtf8;
  }
  // Applied after the report, so the setting wins over the measured column.
  if (forced) info.charset = *forced;
  if (sizeReport) {
    info.answered = true;
    info.rows = sizeReport->row;
    info.columns = sizeReport->column;
  }
  return info;
}

TerminalInfo queryTerminal(serial::SerialDriver& serial, platform::Platform& platform,
                           const std::optional<std::string>& setting) {
  const std::optional<Charset> forced = forcedCharset(setting);
  bool carrierLost = false;
  // A report left in the buffer would otherwise pass for the answer to the first probe.
  serial.flushReceive();
  std::optional<CursorReport> charsetReport;
  if (!forced) {
    serial.sendText(kCharsetProbe);
    charsetReport = awaitReport(serial, platform, carrierLost);
    if (!charsetReport) {
      if (!carrierLost) serial.sendText("\r\x1b[K");
      TerminalInfo info = terminalFromAnswers(std::nullopt, std::nullopt, forced);
      info.carrierLost = carrierLost;
      return info;
    }
  }
  serial.sendText(kSizeProbe);
  const std::optional<CursorReport> sizeReport = awaitReport(serial, platform, carrierLost);
  if (!carrierLost) {
    // Back to the probes' row, or the top when it is not known, and clean.
    const int row = charsetReport ? charsetReport->row : 1;
    // The size probe left the cursor in the far corner, so the move is absolute: a first report
    // from row 4 gives ESC [ 4 H.
    serial.sendText("\x1b[" + std::to_string(row) + "H\x1b[K");
  }
  serial.flushReceive();
  TerminalInfo info = terminalFromAnswers(charsetReport, sizeReport, forced);
  info.carrierLost = carrierLost;
  return info;
}

std::string tooSmallExplanation(const TerminalInfo& info) {
  return "Your terminal shows " + std::to_string(info.columns) + " x " + std::to_string(info.rows) +
         "; Talvenik Box needs at least 80 x 25.";
}

}  // namespace talvenik::session
