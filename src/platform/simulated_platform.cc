/*
 * Drives virtual time from a queue of callbacks ordered by due time. Waits, sleeps and advances
 * take the earliest callback, move now_ up to it and run it on the caller's stack; a callback may
 * make input ready or queue more callbacks. Waits look for input between callbacks and stop there,
 * while sleeps and advances run through to their limit. The wall clock is not kept separately but
 * worked out from the start time, now_ and an offset.
 */
#include "platform/simulated_platform.h"

#include <algorithm>
#include <stdexcept>

#include "platform/file_system_posix.h"

namespace talvenik::platform {

namespace {

// Days since 1970-01-01 of a civil date, and back (proleptic Gregorian).
int64_t daysFromCivil(int y, int m, int d) {
  // Years are counted from March, so that the leap day comes last: January and February belong to
  // the year before.
  y -= m <= 2;
  // Division truncates toward zero; the -399 turns it into a floor for negative years, so that yoe
  // stays within 0 to 399.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  // Day of the March-based year, from 0: 22 December gives (153 * 9 + 2) / 5 + 21 = 296.
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 146097 is the days in 400 years, 719468 the days from 1 March of year 0 to 1970-01-01. That
  // date itself gives 4 * 146097 + 135080 - 719468 = 0.
  return era * 146097 + doe - 719468;
}

void civilFromDays(int64_t z, int* y, int* m, int* d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  // Takes the leap days out before dividing by 365. On the era's last day, 146096, this is 145999
  // / 365 = 399; without the last term it would be year 400.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  *d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  *m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  *y = static_cast<int>(yoe + era * 400 + (*m <= 2));
}

}  // namespace

void SimulatedConsole::present() {
  // Counted first, so an observer that asks for presentCount() finds its own frame included.
  ++presents_;
  if (observer_) observer_(video_);
}

std::optional<Key> SimulatedConsole::readKey() {
  if (keys_.empty()) return std::nullopt;
  Key key = keys_.front();
  keys_.pop_front();
  return key;
}

void SimulatedConsole::setCursor(bool visible, int row, int column) {
  cursorVisible_ = visible;
  cursorRow_ = row;
  cursorColumn_ = column;
}

void SimulatedConsole::pushText(const std::string& text) {
  for (char c : text) pushKey(Key{static_cast<uint8_t>(c), 0});
}

SimulatedPlatform::SimulatedPlatform(LocalTime start)
    : start_(start), files_(newPosixFileSystem()) {}

LocalTime SimulatedPlatform::localTime() {
  const int64_t startMicros =
      daysFromCivil(start_.year, start_.month, start_.day) * 86400 * 1000000 + microsOfDay(start_);
  // Microseconds since 1970-01-01. A start at 23:59:30 plus 45 seconds carries into the next day's
  // number and leaves 15 seconds of the day.
  const int64_t total = startMicros + now_ + wallOffset_;
  const int64_t seconds = total / 1000000;
  LocalTime t;
  civilFromDays(seconds / 86400, &t.year, &t.month, &t.day);
  const int64_t ofDay = seconds % 86400;
  t.hour = static_cast<int>(ofDay / 3600);
  t.minute = static_cast<int>(ofDay / 60 % 60);
  t.second = static_cast<int>(ofDay % 60);
  t.microsecond = static_cast<int>(total % 1000000);
  return t;
}

void SimulatedPlatform::at(Micros when, std::function<void()> event) {
  // A time already past becomes now, so the clock never runs back. The multimap puts equal keys
  // after those already there, which keeps the scheduling order.
  events_.emplace(std::max(when, now_), std::move(event));
}

int SimulatedPlatform::addInputSource(std::function<bool()> ready) {
  const int id = nextSourceId_++;
  sources_[id] = std::move(ready);
  return id;
}

void SimulatedPlatform::removeInputSource(int id) { sources_.erase(id); }

bool SimulatedPlatform::inputReady(bool keys) {
  if (keys && console_.hasKey()) return true;
  // A source must not remove itself from within ready(), as this loop still stands on its entry.
  for (auto& [id, ready] : sources_) {
    if (ready()) return true;
  }
  return false;
}

bool SimulatedPlatform::runUntil(Micros limit, bool stopOnInput, bool keys) {
  for (;;) {
    // Looked at before the first event too: input already there ends the wait with no time passing
    // and no event run.
    if (stopOnInput && inputReady(keys)) return true;
    auto next = events_.begin();
    // An event due exactly at the limit still runs.
    if (next == events_.end() || next->first > limit) break;
    now_ = std::max(now_, next->first);
    // Taken out of the queue before it is called, since the event may schedule others or wait
    // itself; a nested run would otherwise find it and run it again.
    auto event = std::move(next->second);
    events_.erase(next);
    event();
  }
  now_ = std::max(now_, limit);
  // Asked once more because the clock has just moved, and a source may depend on it.
  return stopOnInput && inputReady(keys);
}

void SimulatedPlatform::waitFor(Micros deadline, bool keys) {
  ++waits_;
  const Micros before = now_;
  const size_t eventsBefore = events_.size();
  runUntil(deadline, /*stopOnInput=*/true, keys);
  // Time that moved, or a changed number of queued events, counts as progress and ends the row of
  // empty waits.
  if (now_ != before || events_.size() != eventsBefore) {
    emptyWaits_ = 0;
    return;
  }
  // The clock may also have moved between two waits, by a sleep for instance; the row then starts
  // over. A wait whose deadline has already passed counts as empty too.
  if (emptyWaitsAt_ != now_) emptyWaits_ = 0;
  emptyWaitsAt_ = now_;
  if (++emptyWaits_ >= kSpinLimit) {
    throw std::logic_error(
        "a waiting loop spins: its wait returns at once for input it never takes");
  }
}

void SimulatedPlatform::wait(Micros deadline) { waitFor(deadline, true); }

void SimulatedPlatform::waitForLine(Micros deadline) { waitFor(deadline, false); }

// Steps through the events itself because the line has to be asked again after each one. Lost
// carrier or line input also ends it, keys do not, and it counts neither in waits() nor toward the
// spin limit.
void SimulatedPlatform::waitWritable(Line& line, Micros deadline) {
  for (;;) {
    if (line.transmitReady() || !line.carrierPresent() || inputReady(false)) return;
    auto next = events_.begin();
    if (next == events_.end() || next->first > deadline) {
      now_ = std::max(now_, deadline);
      return;
    }
    now_ = std::max(now_, next->first);
    auto event = std::move(next->second);
    events_.erase(next);
    event();
  }
}

void SimulatedPlatform::sleepFor(Micros duration) {
  if (duration <= 0) return;
  slept_ += duration;
  // Events run on the way, but input does not cut the sleep short.
  runUntil(now_ + duration);
}

std::unique_ptr<Line> SimulatedPlatform::openLine(const std::string& lineName,
                                                  LineOpenError* error) {
  if (!lineFactory_) {
    if (error) *error = LineOpenError::kNoDevice;
    return nullptr;
  }
  return lineFactory_(lineName, error);
}

// Knows just what the test has set, never the host's variables. A variable set to an empty string
// is returned as such, not as nullopt.
std::optional<std::string> SimulatedPlatform::environment(const std::string& name) {
  auto it = env_.find(name);
  if (it == env_.end()) return std::nullopt;
  return it->second;
}

}  // namespace talvenik::platform
