/*
 * Converts between clock text and seconds, measures spans across midnight and formats date stamps,
 * keeping no state between calls; parsing passes one position through three two-digit reads, so
 * their order is hours, minutes, seconds.
 */
#include "toolbox/clock_text.h"

#include <cstdlib>

namespace talvenik::toolbox {

namespace {

int digitAt(std::string_view text, size_t i) {
  // Missing or non-digit characters count as 0, so parsing may run past the end: "1" becomes 10
  // hours, 36000 seconds.
  if (i >= text.size() || text[i] < '0' || text[i] > '9') return 0;
  return text[i] - '0';
}

// Two digits at pos, skipping a ':' that stands directly before a digit.
int twoDigits(std::string_view text, size_t& pos) {
  if (pos + 1 < text.size() && text[pos] == ':' && text[pos + 1] >= '0' && text[pos + 1] <= '9') {
    ++pos;
  }
  const int value = digitAt(text, pos) * 10 + digitAt(text, pos + 1);
  pos += 2;
  return value;
}

// Holds for 0 to 99 only; both calls pass values below 60.
void appendTwoDigits(std::string& out, int64_t value) {
  out += static_cast<char>('0' + value / 10);
  out += static_cast<char>('0' + value % 10);
}

}  // namespace

int32_t secondsOfDay(std::string_view clockText) {
  size_t pos = 0;
  const int hours = twoDigits(clockText, pos);
  const int minutes = twoDigits(clockText, pos);
  const int seconds = twoDigits(clockText, pos);
  return hours * 3600 + minutes * 60 + seconds;
}

std::string secondsToClock(int32_t seconds) {
  const int64_t total = std::llabs(int64_t{seconds});  // |INT32_MIN| needs 64 bits
  const int64_t hours = total / 3600;
  std::string text = hours < 10 ? "0" + std::to_string(hours) : std::to_string(hours);
  text += ':';
  appendTwoDigits(text, total % 3600 / 60);
  text += ':';
  appendTwoDigits(text, total % 60);
  return text;
}

int32_t elapsedSince(int32_t start, int32_t now) {
  const int64_t elapsed = int64_t{now} - start;
  // Adds one day at most: from 86390 to 5 gives -86385 + 86400 = 15.
  return static_cast<int32_t>(now < start ? elapsed + 86400 : elapsed);
}

DateTimeStamp dateTimeStamp(const platform::LocalTime& now) {
  const std::string date = platform::dateText(now);  // MM-DD-YYYY
  return {date.substr(0, 6) + date.substr(date.size() - 2), platform::timeText(now)};
}

}  // namespace talvenik::toolbox
