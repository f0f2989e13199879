// The terminal backend on ncursesw: the only file that includes curses.
//
// Drawing. The 25x80 model is the truth. present() keeps a copy and writes
// it into the curses screen, centred when the terminal is larger; curses
// sends only the cells that changed. A terminal of 24 rows shows 24 of the
// 25, chosen by screen::view_top() so that the field being worked on and any
// box over it stay in view; the view moves by a whole row, and only when the
// focus needs it. A terminal smaller than 80x24 shows what it needs instead;
// keys typed while it is too small wait until the screen shows again.
//
// Colours. PC colour n is ANSI colour kAnsi[n & 7] (+8 when bright).
//  - 16 colours or more: 128 pairs, 16 foregrounds x 8 backgrounds, bright
//    foregrounds as colours 8-15; with 256 colours brown is xterm colour 130.
//  - 8 colours: 64 pairs, bright foregrounds bold.
//  - no colours, or NO_COLOR set: a cell is drawn in reverse video when its
//    background is lighter than its foreground (the selection bars, 0x70,
//    and every other light bar), bold when its foreground is bright. So bars
//    and highlights still show.
// The blink bit shows as blink. The user's palette is never changed and
// black stays black (no default colours).
//
// Glyphs. Code page 437 through the one table of text/cp437.h, drawn as
// wide characters in a UTF-8 locale; in other locales line drawing, shades
// and blocks fall back to the terminal's alternate character set.
//
// Keys. Characters and the function keys curses knows (by keyname()) go
// through the KeyDecoder. After an ESC or an unfinished sequence we wait at
// most the escape delay (25 ms unless ESCDELAY says otherwise) for the rest.
// While the program has the terminal it asks for keys that can be told
// apart: modifyOtherKeys level 2 (CSI > 4;2 m, the level at which xterm
// reports Ctrl+Esc), metaSendsEscape (CSI ? 1036 h), and the kitty keyboard
// protocol's "disambiguate" flag (CSI > 1 u) once the terminal has answered
// its query (CSI ? u). Under these Ctrl+C and Ctrl+Z arrive as sequences:
// the decoder reports them and they raise SIGINT and SIGTSTP for the process
// group, as the terminal driver would.
//
// Modes. Before anything changes them the modes the program sets are saved
// (XTSAVE, CSI ? 1;25;1036 s: cursor keys, cursor, meta key) and at every
// way out put back (XTRESTORE), modifyOtherKeys reset to the user's own
// setting (CSI > 4 m) and the kitty flags popped (CSI < u) while still on
// the alternate screen, whose stack they were pushed on; curses leaves the
// alternate screen (rmcup). On suspend the same; on resuming the modes are
// saved again and set again.
//
// Signals. Handlers only set a flag and write a byte to a wake-up pipe,
// except the crash handlers, which put the terminal back with
// async-signal-safe calls and re-raise. The flags are acted on in
// read_key(): SIGINT, SIGTERM, SIGHUP end the program; SIGTSTP gives the
// terminal back and stops; SIGCONT and SIGWINCH draw again. Ctrl+Q and
// Ctrl+S reach the program as keys (flow control is off); Ctrl+\ is a plain
// key too, so it cannot dump core with the terminal in the program's mode.

// The program's headers come first: curses and terminfo define macros
// (OK, ERR, scroll, cursor_visible, lines...) and a struct named "screen"
// that would clash with them. The struct is renamed while curses is read.
// Curses calls whose names the screen service also has (refresh) are
// written with :: so that they are the curses ones.
#include "screen/terminal.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cwchar>
#include <deque>
#include <string>
#include <string_view>

#include "screen/key_decoder.h"
#include "screen/screen.h"
#include "text/cp437.h"

#define NCURSES_WIDECHAR 1
#define screen lawdesk_curses_screen
#include <curses.h>
#include <term.h>
#undef screen

namespace screen {
namespace {

// ---- Signal state (shared with the handlers) ------------------------------

volatile std::sig_atomic_t g_end_signal = 0;  // SIGINT, SIGTERM, SIGHUP
volatile std::sig_atomic_t g_suspend = 0;     // SIGTSTP
volatile std::sig_atomic_t g_redraw = 0;      // SIGCONT
volatile std::sig_atomic_t g_resize = 0;      // SIGWINCH
int g_wake[2] = {-1, -1};                     // self-pipe: a handler wakes poll()

// What the crash handlers need to put the terminal back, prepared at start.
struct termios g_saved_termios;
bool g_have_termios = false;
char g_restore_bytes[512];
std::size_t g_restore_len = 0;
volatile std::sig_atomic_t g_active = 0;  // the program has the terminal

constexpr std::array kEndSignals = {SIGINT, SIGTERM, SIGHUP};
constexpr std::array kCrashSignals = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};
struct sigaction g_old_crash[kCrashSignals.size()];

std::string g_error;
int g_ended_by = 0;

constexpr std::string_view kSaveModes = "\x1b[?1;25;1036s";
constexpr std::string_view kKeysOn = "\x1b[>4;2m\x1b[?1036h";
constexpr std::string_view kKittyQuery = "\x1b[?u";
constexpr std::string_view kKittyPush = "\x1b[>1u";
constexpr std::string_view kKittyPop = "\x1b[<u";
constexpr std::string_view kKeysOff = "\x1b[>4m\x1b[?1;25;1036r";

void wake() {
  if (g_wake[1] >= 0) {
    const char b = 1;
    [[maybe_unused]] ssize_t n = ::write(g_wake[1], &b, 1);
  }
}

extern "C" void on_end_signal(int sig) {
  const int saved = errno;
  g_end_signal = sig;
  wake();
  errno = saved;
}

extern "C" void on_flag_signal(int sig) {
  const int saved = errno;
  if (sig == SIGTSTP) g_suspend = 1;
  if (sig == SIGCONT) g_redraw = 1;
  if (sig == SIGWINCH) g_resize = 1;
  wake();
  errno = saved;
}

void write_all_raw(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    p += w;
    n -= static_cast<std::size_t>(w);
  }
}

// Async-signal-safe: the bytes prepared at start and the saved tty mode.
void restore_for_crash() {
  if (!g_active) return;
  g_active = 0;
  write_all_raw(STDOUT_FILENO, g_restore_bytes, g_restore_len);
  if (g_have_termios) tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_saved_termios);
}

extern "C" void on_crash(int sig, siginfo_t* info, void*) {
  restore_for_crash();
  for (std::size_t i = 0; i < kCrashSignals.size(); ++i) {
    if (kCrashSignals[i] == sig) sigaction(sig, &g_old_crash[i], nullptr);
  }
  // A fault returns to the faulting instruction and meets the old handler
  // (or the default); a signal that was sent is sent again.
  if (info == nullptr || info->si_code <= 0) raise(sig);
}

void set_handler(int sig, void (*handler)(int)) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: a wait ends at once
  sigaction(sig, &sa, nullptr);
}

void install_handlers() {
  for (int sig : kEndSignals) set_handler(sig, on_end_signal);
  set_handler(SIGTSTP, on_flag_signal);
  set_handler(SIGCONT, on_flag_signal);
  set_handler(SIGWINCH, on_flag_signal);
  for (std::size_t i = 0; i < kCrashSignals.size(); ++i) {
    struct sigaction sa {};
    sa.sa_sigaction = on_crash;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_SIGINFO | SA_RESETHAND;
    sigaction(kCrashSignals[i], &sa, &g_old_crash[i]);
  }
}

void remove_handlers() {
  for (int sig : kEndSignals) std::signal(sig, SIG_DFL);
  std::signal(SIGTSTP, SIG_DFL);
  std::signal(SIGCONT, SIG_DFL);
  std::signal(SIGWINCH, SIG_DFL);
  for (std::size_t i = 0; i < kCrashSignals.size(); ++i)
    sigaction(kCrashSignals[i], &g_old_crash[i], nullptr);
}

void append_to(std::string& out, const char* s) {
  if (s != nullptr && s != reinterpret_cast<const char*>(-1)) out += s;
}

char* cap(const char* name) { return tigetstr(const_cast<char*>(name)); }

// What the crash handlers write: the kitty flags popped on the alternate
// screen, then what curses' end would send, then the saved modes.
void prepare_restore(bool kitty) {
  std::string b;
  if (kitty) b += kKittyPop;
  append_to(b, cap("sgr0"));
  append_to(b, cap("cnorm"));
  append_to(b, cap("rmkx"));
  append_to(b, cap("rmcup"));
  b += kKeysOff;
  g_restore_len = 0;  // a handler meanwhile writes nothing
  const std::size_t n = std::min(b.size(), sizeof g_restore_bytes);
  std::memcpy(g_restore_bytes, b.data(), n);
  g_restore_len = n;
}

// The terminal's description has cursor addressing (or terminfo cannot be
// read at all, which newterm() then reports).
bool can_address_cursor() {
  int err = 0;
  if (setupterm(nullptr, STDOUT_FILENO, &err) != OK) return true;
  const char* cup = cap("cup");
  const bool ok = cup != nullptr && cup != reinterpret_cast<char*>(-1);
  del_curterm(cur_term);
  return ok;
}

// ---- Colours ---------------------------------------------------------------

constexpr std::array<short, 8> kAnsi = {0, 4, 2, 6, 1, 5, 3, 7};  // PC order to ANSI
// Rough lightness of the 16 PC colours, for the reverse-video rule.
constexpr std::array<int, 16> kLightness = {0, 1, 4, 5, 2, 3, 6, 8, 7, 9, 12, 13, 10, 11, 14, 15};

struct Look {
  attr_t attrs = A_NORMAL;
  short pair = 0;
  bool blank = false;  // foreground as background: the character cannot show
};

enum class ColorMode { None, Eight, Sixteen };

constexpr int kMinRows = 24;  // the model's 25 rows less one, its view following the focus

// ---- Glyphs without UTF-8 --------------------------------------------------

// clang-format off
const cchar_t* acs_for(std::uint8_t b) {
  switch (b) {
    case 0xB3: case 0xBA: return WACS_VLINE;
    case 0xC4: case 0xCD: return WACS_HLINE;
    case 0xDA: case 0xC9: case 0xD5: case 0xD6: return WACS_ULCORNER;
    case 0xBF: case 0xBB: case 0xB7: case 0xB8: return WACS_URCORNER;
    case 0xC0: case 0xC8: case 0xD3: case 0xD4: return WACS_LLCORNER;
    case 0xD9: case 0xBC: case 0xBD: case 0xBE: return WACS_LRCORNER;
    case 0xC3: case 0xCC: case 0xC6: case 0xC7: return WACS_LTEE;
    case 0xB4: case 0xB9: case 0xB5: case 0xB6: return WACS_RTEE;
    case 0xC2: case 0xCB: case 0xD1: case 0xD2: return WACS_TTEE;
    case 0xC1: case 0xCA: case 0xCF: case 0xD0: return WACS_BTEE;
    case 0xC5: case 0xCE: case 0xD7: case 0xD8: return WACS_PLUS;
    case 0xB0: case 0xB1: case 0xB2: return WACS_CKBOARD;
    case 0xDB: case 0xDC: case 0xDD: case 0xDE: case 0xDF: return WACS_BLOCK;
    case 0xF8: return WACS_DEGREE;
    case 0xF1: return WACS_PLMINUS;
    case 0xF3: return WACS_LEQUAL;
    case 0xF2: return WACS_GEQUAL;
    case 0xE3: return WACS_PI;
    case 0x9C: return WACS_STERLING;
    case 0x07: case 0xF9: case 0xFA: case 0xFE: return WACS_BULLET;
    case 0x04: return WACS_DIAMOND;
    case 0x18: case 0x1E: return WACS_UARROW;
    case 0x19: case 0x1F: return WACS_DARROW;
    case 0x1A: case 0x10: return WACS_RARROW;
    case 0x1B: case 0x11: return WACS_LARROW;
    default: return nullptr;
  }
}
// clang-format on

// ---- The backend -----------------------------------------------------------

class Terminal final : public Backend {
 public:
  bool start();
  ~Terminal() override { stop(); }

  void present(const Cells& cells, int row, int col, bool show_cursor) override;
  int read_key(int timeout_ms) override;
  void beep() override { ::beep(); }
  long hundredths() override;
  bool monochrome() const override { return mode_ == ColorMode::None; }

 private:
  void stop();
  void setup_colors();
  void setup_tty_mode();
  void draw();
  void draw_too_small();
  void draw_cell(int y, int x, const Cell& c);
  void place_cursor_and_refresh(int top, int left);
  // Rows of the model on the terminal, and the terminal row of model row 1
  // (above the terminal when the view starts lower).
  int shown_rows() const { return std::min(LINES, kRows); }
  int origin_row() const { return (LINES >= kRows ? (LINES - kRows) / 2 : 0) - (view_top_ - 1); }
  void handle_signals();
  void take_reports();  // decoded keys into keys_, reports acted on
  void keys_on();
  void keys_off();
  void suspend();
  void resize();
  void redraw_all();
  enum class Woke { Timeout, Input, Signal };
  Woke wait_input(int timeout_ms);
  bool take_input();  // one unit from curses into the decoder

  SCREEN* screen_ = nullptr;
  bool utf8_ = false;
  ColorMode mode_ = ColorMode::None;
  std::array<Look, 256> looks_{};
  KeyDecoder decoder_;
  std::deque<int> keys_;  // decoded, not yet read
  bool kitty_ = false;    // the kitty flags are pushed
  int escdelay_ = 25;
  int idle_reads_ = 0;

  Cells cells_{};
  int cursor_row_ = 1, cursor_col_ = 1;
  bool cursor_visible_ = false;
  bool presented_ = false;
  bool drawn_ = false;  // the curses screen holds cells_ (at last_lines_ x last_cols_)
  int last_lines_ = -1, last_cols_ = -1;
  int view_top_ = 1;  // the first model row shown
  bool too_small_ = false;
};

bool Terminal::start() {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    g_error = "standard input and output must be a terminal";
    return false;
  }
  std::setlocale(LC_ALL, "");
  utf8_ = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  g_have_termios = tcgetattr(STDIN_FILENO, &g_saved_termios) == 0;

  if (pipe(g_wake) == 0) {
    for (int fd : g_wake) {
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
      fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
  }
  // Before curses starts, so that it leaves these signals to us.
  install_handlers();

  // A terminal that cannot place the cursor (TERM=dumb, a printing
  // terminal) would get every cell on one line: it is refused as a missing
  // TERM is.
  const char* term = std::getenv("TERM");
  if (term != nullptr && term[0] != '\0' && !can_address_cursor()) {
    g_error = std::string("the terminal type '") + term +
              "' cannot move the cursor; a terminal with cursor addressing is needed";
  } else {
    // The modes saved before curses changes any of them (nothing is sent
    // without TERM, nor to a terminal that cannot move the cursor).
    if (term != nullptr && term[0] != '\0')
      write_all_raw(STDOUT_FILENO, kSaveModes.data(), kSaveModes.size());
    screen_ = newterm(nullptr, stdout, stdin);
    if (screen_ == nullptr) {
      g_error = term == nullptr || term[0] == '\0'
                    ? std::string("TERM is not set")
                    : std::string("cannot use the terminal type '") + term + "'";
    }
  }
  if (screen_ == nullptr) {
    remove_handlers();
    for (int& fd : g_wake) {
      if (fd >= 0) close(fd);
      fd = -1;
    }
    return false;
  }
  g_active = 1;
  if (std::getenv("ESCDELAY") == nullptr) set_escdelay(25);
  escdelay_ = get_escdelay();
  cbreak();
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  nodelay(stdscr, TRUE);
  leaveok(stdscr, FALSE);
  setup_tty_mode();
  setup_colors();
  curs_set(0);

  prepare_restore(false);

  ::refresh();
  keys_on();
  write_all_raw(STDOUT_FILENO, kKittyQuery.data(), kKittyQuery.size());
  return true;
}

void Terminal::keys_on() {
  std::fflush(stdout);
  write_all_raw(STDOUT_FILENO, kKeysOn.data(), kKeysOn.size());
  if (kitty_) write_all_raw(STDOUT_FILENO, kKittyPush.data(), kKittyPush.size());
}

// Around curses' end: the kitty flags off the alternate screen's stack
// first, the saved modes back after.
void Terminal::keys_off() {
  std::fflush(stdout);
  if (kitty_) write_all_raw(STDOUT_FILENO, kKittyPop.data(), kKittyPop.size());
  endwin();
  std::fflush(stdout);
  write_all_raw(STDOUT_FILENO, kKeysOff.data(), kKeysOff.size());
}

// cbreak() keeps Ctrl+C and Ctrl+Z as signals; flow control and the quit
// and literal-next characters are switched off so those keys arrive.
void Terminal::setup_tty_mode() {
  struct termios t;
  if (tcgetattr(STDIN_FILENO, &t) != 0) return;
  t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF);
  t.c_cc[VQUIT] = _POSIX_VDISABLE;
  t.c_cc[VLNEXT] = _POSIX_VDISABLE;
  t.c_cc[VDISCARD] = _POSIX_VDISABLE;
  tcsetattr(STDIN_FILENO, TCSADRAIN, &t);
  def_prog_mode();
}

void Terminal::setup_colors() {
  const char* no_color = std::getenv("NO_COLOR");
  const bool wanted = no_color == nullptr || no_color[0] == '\0';
  mode_ = ColorMode::None;
  if (wanted && has_colors() && start_color() == OK) {
    if (COLORS >= 16 && COLOR_PAIRS >= 128) {
      mode_ = ColorMode::Sixteen;
    } else if (COLORS >= 8 && COLOR_PAIRS >= 57) {
      mode_ = ColorMode::Eight;
    }
  }
  const bool brown256 = COLORS >= 256;
  auto ansi = [&](int pc, bool bright_as_color) -> short {
    if (pc == 6 && brown256) return 130;
    return static_cast<short>(kAnsi[static_cast<std::size_t>(pc & 7)] +
                              (bright_as_color && (pc & 8) ? 8 : 0));
  };
  if (mode_ == ColorMode::Sixteen) {
    for (int bg = 0; bg < 8; ++bg)
      for (int fg = 0; fg < 16; ++fg) {
        if (1 + bg * 16 + fg < COLOR_PAIRS)
          init_pair(static_cast<short>(1 + bg * 16 + fg), ansi(fg, true), ansi(bg, false));
      }
  } else if (mode_ == ColorMode::Eight) {
    for (int bg = 0; bg < 8; ++bg)
      for (int fg = 0; fg < 8; ++fg) {
        // Brown stays ANSI 3 here: colour 130 needs a 256-colour terminal.
        if (1 + bg * 8 + fg < COLOR_PAIRS) {
          init_pair(static_cast<short>(1 + bg * 8 + fg), kAnsi[static_cast<std::size_t>(fg)],
                    kAnsi[static_cast<std::size_t>(bg)]);
        }
      }
  }
  for (int a = 0; a < 256; ++a) {
    const int fg = a & 0x0F, bg = (a >> 4) & 0x07;
    Look& l = looks_[static_cast<std::size_t>(a)];
    l.attrs = (a & 0x80) ? A_BLINK : A_NORMAL;
    switch (mode_) {
      case ColorMode::Sixteen:
        l.pair = static_cast<short>(1 + bg * 16 + fg);
        break;
      case ColorMode::Eight:
        l.pair = static_cast<short>(1 + bg * 8 + (fg & 7));
        if (fg & 8) l.attrs |= A_BOLD;
        break;
      case ColorMode::None:
        if (kLightness[static_cast<std::size_t>(bg)] > kLightness[static_cast<std::size_t>(fg)])
          l.attrs |= A_REVERSE;
        if (fg & 8) l.attrs |= A_BOLD;
        break;
    }
    // A terminal with one pair too few (64 pairs, pair 0 fixed) lacks the
    // last one, grey on grey: shown as black on grey, the character
    // blanked unless it is bright.
    if (mode_ != ColorMode::None && l.pair >= COLOR_PAIRS) {
      l.pair = static_cast<short>(1 + bg * (mode_ == ColorMode::Sixteen ? 16 : 8));
      l.blank = (fg & 8) == 0;
    }
  }
}

void Terminal::stop() {
  if (screen_ == nullptr) return;
  curs_set(1);
  g_active = 0;
  keys_off();
  delscreen(screen_);
  screen_ = nullptr;
  remove_handlers();
  for (int& fd : g_wake) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
}

void Terminal::draw_cell(int y, int x, const Cell& c) {
  const Look& look = looks_[c.attr];
  if (look.blank) {
    const wchar_t sp[2] = {L' ', L'\0'};
    cchar_t cc;
    setcchar(&cc, sp, look.attrs, look.pair, nullptr);
    mvadd_wch(y, x, &cc);
    return;
  }
  if (!utf8_) {
    if (const cchar_t* acs = acs_for(c.ch)) {
      wchar_t wch[CCHARW_MAX] = {};
      attr_t a = 0;
      short p = 0;
      getcchar(acs, wch, &a, &p, nullptr);
      cchar_t cc;
      setcchar(&cc, wch, a | look.attrs, look.pair, nullptr);
      mvadd_wch(y, x, &cc);
      return;
    }
  }
  wchar_t w[2] = {static_cast<wchar_t>(text::cp437_to_unicode(c.ch)), L'\0'};
  if (!utf8_ && w[0] >= 0x80) {
    char mb[MB_LEN_MAX];
    std::mbstate_t st{};
    if (std::wcrtomb(mb, w[0], &st) == static_cast<std::size_t>(-1)) w[0] = L'?';
  }
  cchar_t cc;
  setcchar(&cc, w, look.attrs, look.pair, nullptr);
  mvadd_wch(y, x, &cc);
}

void Terminal::draw_too_small() {
  erase();
  const std::string msg = "This screen needs 80 columns and 24 rows; the terminal has " +
                          std::to_string(COLS) + " x " + std::to_string(LINES) + ". Please make it larger.";
  // Broken between words where the terminal is narrower than the message;
  // a word wider than the terminal is cut where the row ends.
  int y = 0;
  std::size_t pos = 0;
  const auto width = static_cast<std::size_t>(COLS > 0 ? COLS : 1);
  while (pos < msg.size() && y < LINES) {
    std::size_t n = std::min(width, msg.size() - pos);
    if (pos + n < msg.size()) {
      const std::size_t blank = msg.rfind(' ', pos + n);
      if (blank != std::string::npos && blank > pos) n = blank - pos;
    }
    mvaddnstr(y++, 0, msg.c_str() + pos, static_cast<int>(n));
    pos += n;
    while (pos < msg.size() && msg[pos] == ' ') ++pos;
  }
  curs_set(0);
  ::refresh();
}

void Terminal::draw() {
  drawn_ = false;
  if (LINES != last_lines_ || COLS != last_cols_) {
    erase();
    last_lines_ = LINES;
    last_cols_ = COLS;
  }
  too_small_ = LINES < kMinRows || COLS < kCols;
  if (too_small_) {
    draw_too_small();
    return;
  }
  view_top_ = view_top(LINES);
  const int top = origin_row(), left = (COLS - kCols) / 2;
  for (int r = view_top_ - 1; r < view_top_ - 1 + shown_rows(); ++r)
    for (int c = 0; c < kCols; ++c)
      draw_cell(top + r, left + c, cells_[static_cast<std::size_t>(r * kCols + c)]);
  drawn_ = true;
  place_cursor_and_refresh(top, left);
}

void Terminal::place_cursor_and_refresh(int top, int left) {
  if (cursor_visible_ && cursor_row_ >= view_top_ && cursor_row_ < view_top_ + shown_rows() &&
      cursor_col_ >= 1 && cursor_col_ <= kCols) {
    move(top + cursor_row_ - 1, left + cursor_col_ - 1);
    curs_set(1);
  } else {
    curs_set(0);
  }
  ::refresh();
}

void Terminal::present(const Cells& cells, int row, int col, bool show_cursor) {
  // Where curses already holds the last model at this size, only the cells
  // that changed are given to it again (it sends the terminal only those in
  // any case); otherwise everything is drawn.
  // The view as well: a view that moves is drawn again whole.
  const bool changes_only = screen_ != nullptr && drawn_ && LINES == last_lines_ && COLS == last_cols_ &&
                            view_top(LINES) == view_top_;
  const int top = origin_row(), left = (COLS - kCols) / 2;
  if (changes_only)
    for (int r = view_top_ - 1; r < view_top_ - 1 + shown_rows(); ++r)
      for (int c = 0; c < kCols; ++c) {
        const auto i = static_cast<std::size_t>(r * kCols + c);
        if (cells[i] != cells_[i]) draw_cell(top + r, left + c, cells[i]);
      }
  cells_ = cells;
  cursor_row_ = row;
  cursor_col_ = col;
  cursor_visible_ = show_cursor;
  presented_ = true;
  if (changes_only)
    place_cursor_and_refresh(top, left);
  else if (screen_ != nullptr)
    draw();
}

void Terminal::redraw_all() {
  clearok(curscr, TRUE);
  last_lines_ = -1;
  if (presented_) {
    draw();
  } else {
    ::refresh();
  }
}

void Terminal::resize() {
  struct winsize ws {};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0)
    resizeterm(ws.ws_row, ws.ws_col);
  redraw_all();
}

void Terminal::suspend() {
  g_active = 0;
  keys_off();
  std::signal(SIGTSTP, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(SIGTSTP);
  // Running again: the modes as they are now saved before they change.
  set_handler(SIGTSTP, on_flag_signal);
  g_redraw = 0;
  write_all_raw(STDOUT_FILENO, kSaveModes.data(), kSaveModes.size());
  reset_prog_mode();
  g_active = 1;
  resize();
  keys_on();
}

void Terminal::handle_signals() {
  if (g_end_signal != 0) {
    g_ended_by = g_end_signal;
    end_program();
  }
  if (g_suspend) {
    g_suspend = 0;
    suspend();
  }
  if (g_resize) {
    g_resize = 0;
    resize();
  }
  if (g_redraw) {
    g_redraw = 0;
    reset_prog_mode();
    redraw_all();
  }
}

Terminal::Woke Terminal::wait_input(int timeout_ms) {
  struct pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {g_wake[0], POLLIN, 0}};
  const int n = poll(fds, g_wake[0] >= 0 ? 2 : 1, timeout_ms);
  if (n == 0) return Woke::Timeout;
  if (n < 0) return Woke::Signal;  // interrupted
  if (fds[1].revents & POLLIN) {
    char buf[64];
    while (::read(g_wake[0], buf, sizeof buf) > 0) {
    }
  }
  if ((fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) && !(fds[0].revents & POLLIN)) {
    g_end_signal = SIGHUP;  // the terminal went away
  }
  return (fds[0].revents & POLLIN) ? Woke::Input : Woke::Signal;
}

void Terminal::take_reports() {
  for (int code = 0; decoder_.next(code);) {
    switch (code) {
      case kInterruptReport:
        kill(0, SIGINT);
        break;
      case kSuspendReport:
        kill(0, SIGTSTP);
        break;
      case kKeyboardReport:
        if (!kitty_) {
          kitty_ = true;
          std::fflush(stdout);
          write_all_raw(STDOUT_FILENO, kKittyPush.data(), kKittyPush.size());
          prepare_restore(true);
        }
        break;
      default:
        keys_.push_back(code);
    }
  }
}

bool Terminal::take_input() {
  wint_t wc = 0;
  const int r = get_wch(&wc);
  if (r == ERR) return false;
  if (r == KEY_CODE_YES) {
    if (wc == KEY_RESIZE) {  // curses has taken the new size already
      if (presented_) draw();
      return true;
    }
    const char* name = keyname(static_cast<int>(wc));
    decoder_.feed_name(name ? name : "");
  } else {
    decoder_.feed_char(static_cast<char32_t>(wc));
  }
  return true;
}

int Terminal::read_key(int timeout_ms) {
  if (screen_ == nullptr) return 0;
  timespec start{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  auto elapsed_ms = [&] {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int>((now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000);
  };
  for (;;) {
    handle_signals();
    take_reports();
    if (g_end_signal != 0 || g_suspend) continue;
    if (!keys_.empty() && !too_small_) {
      const int code = keys_.front();
      keys_.pop_front();
      return code;
    }
    if (take_input()) {
      idle_reads_ = 0;
      continue;
    }
    if (decoder_.pending()) {
      if (wait_input(escdelay_) == Woke::Timeout) decoder_.delay_passed();
      continue;
    }
    int wait = -1;
    if (timeout_ms >= 0) {
      wait = timeout_ms - elapsed_ms();
      if (wait <= 0) return 0;
    }
    if (wait_input(wait) == Woke::Input) {
      // Readable but nothing came, again and again: end of input.
      if (++idle_reads_ > 100) g_end_signal = SIGHUP;
    }
  }
}

long Terminal::hundredths() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  std::tm tm{};
  localtime_r(&ts.tv_sec, &tm);
  return ((tm.tm_hour * 60L + tm.tm_min) * 60L + tm.tm_sec) * 100L + ts.tv_nsec / 10000000L;
}

}  // namespace

std::unique_ptr<Backend> make_terminal_backend() {
  auto t = std::make_unique<Terminal>();
  if (!t->start()) return nullptr;
  return t;
}

std::string terminal_error() { return g_error; }

int terminal_signal() { return g_ended_by; }

}  // namespace screen
