// The door's platform during terminal play: the sysop's screen as before,
// and every present of the video memory also handed to the caller's
// terminal (TerminalOutput), whose bytes keep moving through the door's
// sleeps and waits. So the door draws its screens once, as in any game, and
// the caller sees them as the sysop does.
//
// The Door is built on the mirror; the output, which needs the door's serial
// driver, is attached once the caller has chosen terminal play. With no
// output attached the mirror only forwards.
#pragma once

#include "platform/platform_wrapper.h"
#include "terminal_play/terminal_output.h"

namespace talvenik::terminal_play {

class TerminalMirror : public platform::PlatformWrapper {
 public:
  // base must outlive the mirror.
  explicit TerminalMirror(platform::Platform& base);

  // From now on presents go to output too, and sleeps and waits pump it.
  // output must outlive the mirror or be detached (nullptr) first.
  void attach(TerminalOutput* output) { output_ = output; }
  TerminalOutput* attached() const { return output_; }

  // Whether slides are drawn step by step: as the attached output's line
  // carries them (TerminalOutput::carriesAnimations); without an output as
  // set by animateSlides (true unless told), for recording a game as a slow
  // line's caller gets it.
  bool slidesAnimated() const {
    return output_ != nullptr ? output_->carriesAnimations() : slidesAnimated_;
  }
  void animateSlides(bool animated) { slidesAnimated_ = animated; }

  // The sysop's console, whose present also hands the frame to the output.
  platform::Console& console() override { return console_; }

  // Sleeps keep the caller's frames flowing (TerminalOutput::sleepFor).
  void sleepFor(platform::Micros duration) override;

  // One pass of a waiting loop through TerminalOutput::waitForInput: it may
  // return before the deadline, within a tick, while frame bytes are under
  // way, as any wait may on input.
  void wait(platform::Micros deadline) override;
  void waitForLine(platform::Micros deadline) override;

 private:
  class MirrorConsole : public platform::ConsoleWrapper {
   public:
    explicit MirrorConsole(TerminalMirror& mirror)
        : ConsoleWrapper(mirror.base()), mirror_(mirror) {}
    void present() override;

   private:
    TerminalMirror& mirror_;
  };

  // The output waits through the serial driver, which waits through this
  // platform again: a call made while the output runs goes to the base.
  bool routeToOutput() const { return output_ != nullptr && !inOutput_; }

  class InOutput {
   public:
    explicit InOutput(TerminalMirror& mirror) : mirror_(mirror) { mirror_.inOutput_ = true; }
    ~InOutput() { mirror_.inOutput_ = false; }
    InOutput(const InOutput&) = delete;
    InOutput& operator=(const InOutput&) = delete;

   private:
    TerminalMirror& mirror_;
  };

  TerminalOutput* output_ = nullptr;
  bool slidesAnimated_ = true;
  bool inOutput_ = false;
  MirrorConsole console_;
};

}  // namespace talvenik::terminal_play
