/*
 * Carries the door's presents, sleeps and waits to the attached output, with InOutput marking it
 * as running for the length of the call, so that what it calls back on this platform goes to the
 * base instead of recursing.
 */
#include "terminal_play/terminal_mirror.h"

namespace talvenik::terminal_play {

TerminalMirror::TerminalMirror(platform::Platform& base)
    : platform::PlatformWrapper(base), console_(*this) {}

void TerminalMirror::MirrorConsole::present() {
  // Runs on both paths, so a nested present still reaches the sysop's screen.
  base().present();
  if (!mirror_.routeToOutput()) return;
  InOutput guard(mirror_);
  mirror_.output_->present(base().video().bytes());
}

void TerminalMirror::sleepFor(platform::Micros duration) {
  if (!routeToOutput()) return PlatformWrapper::sleepFor(duration);
  InOutput guard(*this);
  output_->sleepFor(duration);
}

void TerminalMirror::wait(platform::Micros deadline) {
  if (!routeToOutput()) return PlatformWrapper::wait(deadline);
  InOutput guard(*this);
  output_->waitForInput(deadline, serial::SerialDriver::Keys::kWake);
}

void TerminalMirror::waitForLine(platform::Micros deadline) {
  if (!routeToOutput()) return PlatformWrapper::waitForLine(deadline);
  InOutput guard(*this);
  output_->waitForInput(deadline, serial::SerialDriver::Keys::kIgnore);
}

}  // namespace talvenik::terminal_play
