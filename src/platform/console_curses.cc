// The sysop's console on the host: the video memory in process memory or in
// a mapped screen file, shown on the door's terminal when it has one of its
// own, headless otherwise. ncursesw reads the terminal's description and
// decodes its keys; the screen is drawn with the one renderer's bytes
// (ansi_render.h) for what the description says the terminal can do.
#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "platform/ansi_render.h"
#include "platform/console_render.h"
#include "platform/fatal_signals_posix.h"
#include "platform/host_platform.h"
#include "platform/monotonic_clock.h"

namespace talvenik::platform {

namespace {

// ---------------------------------------------------------------------------
// Video memory: 4000 bytes, in a mapped file when one is named, so that every
// write is visible there at once.

class VideoStore {
 public:
  explicit VideoStore(const std::string& screenFile) : video_(local_.data()) {
    local_.fill(0);
    if (!screenFile.empty()) mapFile(screenFile);
    // A fresh screen: blanks in light grey on black.
    for (int cell = 0; cell < kScreenCells; ++cell) video_.setCell(cell, ' ', 7);
  }
  ~VideoStore() {
    if (mapped_ != nullptr) munmap(mapped_, kVideoBytes);
  }
  VideoStore(const VideoStore&) = delete;
  VideoStore& operator=(const VideoStore&) = delete;

  VideoMemory& video() { return video_; }

 private:
  void mapFile(const std::string& path) {
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return;
    struct stat st {};
    if (fstat(fd, &st) == 0 && st.st_size != static_cast<off_t>(kVideoBytes) &&
        ftruncate(fd, static_cast<off_t>(kVideoBytes)) != 0) {
      close(fd);
      return;
    }
    void* bytes = mmap(nullptr, kVideoBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    if (bytes == MAP_FAILED) return;
    mapped_ = bytes;
    video_ = VideoMemory(static_cast<uint8_t*>(bytes));
  }

  std::array<uint8_t, kVideoBytes> local_{};
  void* mapped_ = nullptr;
  VideoMemory video_;
};

// ---------------------------------------------------------------------------
// Restoring the terminal at every exit. A signal handler can reach nothing
// but globals, so what it needs lives here, written once before the terminal
// is changed and read only by the restore.

struct TerminalRestore {
  volatile sig_atomic_t active = 0;
  termios original{};
  bool haveOriginal = false;
  char reset[256] = {};
  size_t resetLength = 0;
  int in = STDIN_FILENO;  // the terminal's descriptors
  int out = STDOUT_FILENO;
};
TerminalRestore terminalRestore;

// Async-signal-safe: write(2) and tcsetattr(3) only.
void restoreTerminalNow() {
  if (!terminalRestore.active) return;
  terminalRestore.active = 0;
  if (terminalRestore.resetLength > 0) {
    ssize_t ignored =
        write(terminalRestore.out, terminalRestore.reset, terminalRestore.resetLength);
    (void)ignored;
  }
  if (terminalRestore.haveOriginal) {
    tcsetattr(terminalRestore.in, TCSADRAIN, &terminalRestore.original);
  }
}

extern "C" void restoreAtExit() { restoreTerminalNow(); }

void installRestoreHandlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  std::atexit(restoreAtExit);
  addFatalSignalRestore(restoreTerminalNow);
}

void appendCapability(const char* name) {
  char* value = tigetstr(const_cast<char*>(name));
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return;
  const size_t length = std::strlen(value);
  if (terminalRestore.resetLength + length > sizeof terminalRestore.reset) return;
  std::memcpy(terminalRestore.reset + terminalRestore.resetLength, value, length);
  terminalRestore.resetLength += length;
}

bool utf8Locale() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr && (std::strcmp(codeset, "UTF-8") == 0);
}

// ---------------------------------------------------------------------------

// The door's terminal (standard input and output, or a terminal device
// opened for it) taken over by ncursesw, which decodes its keys; shows a
// video memory there through the renderer.
class CursesTerminal {
 public:
  // Takes over the terminal on in and out; check ready() before use. Streams
  // other than stdin and stdout are closed with the terminal.
  CursesTerminal(FILE* in, FILE* out) : in_(in), out_(out) {
    // Only the character type, which ncursesw needs for wide characters: the
    // rest of the door reads numbers and texts in the C locale.
    std::setlocale(LC_CTYPE, "");
    if (!utf8Locale()) std::setlocale(LC_CTYPE, "C.UTF-8");
    unicode_ = utf8Locale();

    terminalRestore.in = fileno(in_);
    terminalRestore.out = fileno(out_);
    terminalRestore.haveOriginal = tcgetattr(terminalRestore.in, &terminalRestore.original) == 0;
    screen_ = newterm(nullptr, out_, in_);
    if (screen_ == nullptr) return;
    set_term(screen_);
    if (!hasCursorAddressing()) {
      endwin();
      delscreen(screen_);
      screen_ = nullptr;
      return;
    }
    terminalRestore.resetLength = 0;
    appendCapability("sgr0");
    appendCapability("cnorm");
    appendCapability("rmkx");
    appendCapability("rmcup");
    terminalRestore.active = 1;
    installRestoreHandlers();

    raw();  // Ctrl-C and Ctrl-Z are keys of the door, not signals
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    nodelay(stdscr, TRUE);
    set_escdelay(25);
    curs_set(0);
    setUpColours();
    terminal_ = capabilities();
    // curses clears the screen on its first refresh: it comes now, before
    // the renderer draws, and stdscr is never touched again, so that
    // reading keys refreshes nothing.
    clearok(curscr, TRUE);
    refresh();
  }

  ~CursesTerminal() {
    if (screen_ != nullptr) {
      endwin();
      terminalRestore.active = 0;
      if (terminalRestore.haveOriginal) {
        tcsetattr(terminalRestore.in, TCSADRAIN, &terminalRestore.original);
      }
      delscreen(screen_);
    }
    if (in_ != stdin) fclose(in_);
    if (out_ != stdout) fclose(out_);
  }

  int inputDescriptor() const { return fileno(in_); }

  bool ready() const { return screen_ != nullptr; }

  static bool hasCursorAddressing() {
    char* cup = tigetstr(const_cast<char*>("cup"));
    return cup != nullptr && cup != reinterpret_cast<char*>(-1);
  }

  void present(const VideoMemory& video) {
    // The terminal is much faster than the screens the animations were
    // timed on; a short minimum between frames keeps each step visible.
    const int64_t now = monotonicMicros();
    if (now < nextPresent_) {
      const int64_t wait = nextPresent_ - now;
      timespec ts{static_cast<time_t>(wait / 1000000), static_cast<long>(wait % 1000000) * 1000};
      while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
      }
    }
    draw(video);
    nextPresent_ = monotonicMicros() + kFrameMicros;
  }

  TerminalSize size() const {
    int rows = 0, columns = 0;
    getmaxyx(stdscr, rows, columns);
    return TerminalSize{columns, rows};
  }

  std::optional<Key> readKey(const VideoMemory& video) {
    for (;;) {
      wint_t wch = 0;
      const int kind = wget_wch(stdscr, &wch);
      if (kind == ERR) return std::nullopt;
      if (kind == KEY_CODE_YES) {
        if (wch == KEY_RESIZE) {
          // curses clears and repaints its own blank screen, then the
          // renderer draws the whole screen again.
          clearok(curscr, TRUE);
          refresh();
          shown_ = ShownTerminal{};
          draw(video);
          continue;
        }
        if (std::optional<Key> key = functionKey(static_cast<int>(wch))) return key;
        continue;  // a key the door has no code for
      }
      if (wch == '\n' || wch == '\r') return Key{13, 0};
      if (wch == 127) return Key{8, 0};
      if (wch < 0x80) return Key{static_cast<uint8_t>(wch), 0};
      if (std::optional<uint8_t> byte = cp437Of(static_cast<char32_t>(wch))) return Key{*byte, 0};
    }
  }

  void setCursor(bool visible, int row, int column) {
    cursorVisible_ = visible;
    cursorRow_ = row;
    cursorColumn_ = column;
    std::string bytes = capability(visible ? "cnorm" : "civis");
    if (visible) bytes += placeCursor();
    send(bytes);
  }

  bool hasColours() const { return colourMode_ != ColourMode::kNone; }

 private:
  enum class ColourMode { kNone, kEight, kSixteen };
  static constexpr int64_t kFrameMicros = 2800;

  // How many colours the terminal shows: sixteen (SGR 90-97 for the bright
  // ones), eight (bright as bold) or none.
  void setUpColours() {
    if (!has_colors() || start_color() == ERR) return;
    colourMode_ = COLORS >= 16  ? ColourMode::kSixteen
                  : COLORS >= 8 ? ColourMode::kEight
                                : ColourMode::kNone;
  }

  static bool flag(const char* name) { return tigetflag(const_cast<char*>(name)) > 0; }

  static std::string capability(const char* name) {
    const char* value = tigetstr(const_cast<char*>(name));
    if (value == nullptr || value == reinterpret_cast<char*>(-1)) return "";
    return value;
  }

  // What the terminal's description says it can do.
  TerminalCapabilities capabilities() const {
    TerminalCapabilities terminal;
    terminal.charset = unicode_ ? Charset::kUtf8 : Charset::kAscii;
    terminal.backColourErase = flag("bce");
    terminal.brightColours = colourMode_ == ColourMode::kSixteen;
    terminal.colours = colourMode_ != ColourMode::kNone;
    terminal.pendingWrap = flag("xenl");
    terminal.insertsCharacters = !capability("ich").empty() || !capability("ich1").empty();
    // The PC's light grey on black whatever the terminal's own default.
    terminal.exactCells = true;
    return terminal;
  }

  std::string placeCursor() {
    shown_.row = cursorRow_ - 1;
    shown_.column = cursorColumn_ - 1;
    shown_.cursorExact = true;
    return "\x1b[" + std::to_string(cursorRow_) + ";" + std::to_string(cursorColumn_) + "H";
  }

  void send(const std::string& bytes) {
    if (bytes.empty()) return;
    std::fwrite(bytes.data(), 1, bytes.size(), out_);
    std::fflush(out_);
  }

  // Sends what changed since the last frame shown.
  void draw(const VideoMemory& video) {
    const TerminalSize now = size();
    shown_.rows = now.rows;
    shown_.columns = now.columns;
    std::string bytes = renderFrame(shown_, video.bytes(), terminal_);
    if (cursorVisible_ && !bytes.empty()) bytes += placeCursor();
    send(bytes);
  }

  static std::optional<Key> functionKey(int code) {
    struct Extended {
      int curses;
      uint8_t scan;
    };
    static const Extended kExtended[] = {
        {KEY_UP, 72},  {KEY_DOWN, 80},   {KEY_LEFT, 75},   {KEY_RIGHT, 77}, {KEY_HOME, 71},
        {KEY_END, 79}, {KEY_PPAGE, 73},  {KEY_NPAGE, 81},  {KEY_IC, 82},    {KEY_DC, 83},
        {KEY_B2, 76},  {KEY_F(11), 133}, {KEY_F(12), 134},
    };
    if (code >= KEY_F(1) && code <= KEY_F(10)) {
      return Key{0, static_cast<uint8_t>(59 + code - KEY_F(1))};
    }
    for (const Extended& e : kExtended) {
      if (e.curses == code) return Key{0, e.scan};
    }
    if (code == KEY_ENTER) return Key{13, 0};
    if (code == KEY_BACKSPACE) return Key{8, 0};
    return std::nullopt;
  }

  FILE* in_;
  FILE* out_;
  SCREEN* screen_ = nullptr;
  bool unicode_ = true;
  ColourMode colourMode_ = ColourMode::kNone;
  TerminalCapabilities terminal_;
  ShownTerminal shown_;  // what the terminal shows, for the renderer
  int64_t nextPresent_ = 0;
  bool cursorVisible_ = false;
  int cursorRow_ = 1;
  int cursorColumn_ = 1;
};

// The video memory, shown on the door's terminal once the console has it.
class HostConsoleImpl : public HostConsole {
 public:
  HostConsoleImpl(const std::string& screenFile, std::string terminalDevice)
      : store_(screenFile), terminalDevice_(std::move(terminalDevice)) {}

  bool takeTerminal() override {
    if (terminal_) return true;
    if (lost_) return false;
    std::unique_ptr<CursesTerminal> terminal;
    if (!terminalDevice_.empty()) {
      terminal = openDevice();
      if (!terminal) return false;
    } else {
      if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return false;
      terminal = std::make_unique<CursesTerminal>(stdin, stdout);
    }
    if (!terminal->ready()) return false;
    terminal_ = std::move(terminal);
    terminal_->setCursor(cursorVisible_, cursorRow_, cursorColumn_);
    terminal_->present(store_.video());
    return true;
  }

  void loseTerminal() override {
    lost_ = true;
    terminal_.reset();
  }

  bool terminalLost() const override { return lost_; }

  VideoMemory& video() override { return store_.video(); }

  void present() override {
    if (terminal_) terminal_->present(store_.video());
  }

  std::optional<Key> readKey() override {
    if (!terminal_) return std::nullopt;
    return terminal_->readKey(store_.video());
  }

  void setCursor(bool visible, int row, int column) override {
    cursorVisible_ = visible;
    cursorRow_ = row;
    cursorColumn_ = column;
    if (terminal_) terminal_->setCursor(visible, row, column);
  }

  bool hasColours() const override { return !terminal_ || terminal_->hasColours(); }

  std::optional<TerminalSize> terminalSize() const override {
    if (!terminal_) return std::nullopt;
    return terminal_->size();
  }

  int waitDescriptor() const override { return terminal_ ? terminal_->inputDescriptor() : -1; }

 private:
  // The terminal device, both streams on it (beside a line on stdio).
  std::unique_ptr<CursesTerminal> openDevice() {
    const int in = open(terminalDevice_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (in < 0) return nullptr;
    const int out = isatty(in) ? dup(in) : -1;
    FILE* inFile = out >= 0 ? fdopen(in, "r") : nullptr;
    FILE* outFile = inFile != nullptr ? fdopen(out, "w") : nullptr;
    if (outFile == nullptr) {
      if (inFile != nullptr) {
        fclose(inFile);
      } else {
        close(in);
      }
      if (out >= 0) close(out);
      return nullptr;
    }
    return std::make_unique<CursesTerminal>(inFile, outFile);
  }

  VideoStore store_;
  std::string terminalDevice_;
  std::unique_ptr<CursesTerminal> terminal_;
  bool lost_ = false;
  bool cursorVisible_ = false;
  int cursorRow_ = 1;
  int cursorColumn_ = 1;
};

}  // namespace

std::unique_ptr<HostConsole> newHostConsole(const HostConsoleOptions& options) {
  auto console = std::make_unique<HostConsoleImpl>(options.screenFile, options.terminalDevice);
  if (options.terminalAllowed) console->takeTerminal();
  return console;
}

}  // namespace talvenik::platform
