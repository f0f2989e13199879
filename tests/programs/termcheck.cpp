// A small screen of the terminal tests' own: a double box, every colour
// pair, some code page 437 glyphs, and a list of the keys read, newest last,
// each as "code name". Ctrl+X ends it; Ctrl+K crashes it on purpose (abort),
// to show that the terminal is given back even then.
//
//   termcheck [PIDFILE]    writes its process id to PIDFILE when given
//
// With TERMCHECK_LOG set, each key read is appended to that file as well
// ("code name" a line), for trying terminals whose screen cannot be read.
//
// After the terminal is given back it prints "termcheck ended" (or "ended by
// signal N") on the normal screen, and writes "ended" or "ended by signal N"
// to PIDFILE.end.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>
#include <string_view>

#include "screen/backend.h"
#include "screen/keys.h"
#include "screen/screen.h"
#include "screen/terminal.h"

namespace {

screen::Cells cells;
std::deque<std::string> history;
int count = 0;

void put(int row, int col, std::string_view text, std::uint8_t attr) {
  for (std::size_t i = 0; i < text.size() && col + static_cast<int>(i) <= screen::kCols; ++i) {
    screen::Cell& c =
        cells[static_cast<std::size_t>((row - 1) * screen::kCols + col - 1 + static_cast<int>(i))];
    c.ch = static_cast<std::uint8_t>(text[i]);
    c.attr = attr;
  }
}

void paint() {
  for (screen::Cell& c : cells) c = {' ', 0x17};
  // The frame: double lines, white on blue.
  put(1, 1, "\xC9" + std::string(78, '\xCD') + "\xBB", 0x1F);
  for (int r = 2; r < 24; ++r) {
    put(r, 1, "\xBA", 0x1F);
    put(r, 80, "\xBA", 0x1F);
  }
  put(24, 1, "\xC8" + std::string(78, '\xCD') + "\xBC", 0x1F);
  put(2, 3, "TERMCHECK", 0x1E);
  put(2, 14, " bar ", 0x70);
  put(2, 20, " alert ", 0x4F);
  put(2, 28, "blink", 0x8E);
  // Single-line box.
  put(3, 60, "\xDA\xC4\xC4\xC4\xC2\xC4\xC4\xC4\xBF", 0x17);
  put(4, 60, "\xB3   \xC5   \xB3", 0x17);
  put(5, 60, "\xC0\xC4\xC4\xC4\xC1\xC4\xC4\xC4\xD9", 0x17);
  // Glyphs.
  std::string glyphs;
  for (int b = 1; b < 32; ++b) glyphs += static_cast<char>(b);
  glyphs += '\x7F';
  put(6, 40, glyphs, 0x17);
  std::string shades = "\xB0\xB1\xB2\xDB\xDC\xDD\xDE\xDF\x82\x9C\xE1\xE3\xF8\xFE";
  put(7, 40, shades, 0x17);
  // Every colour pair: rows 18 and 19 hold backgrounds 0-3 and 4-7, sixteen
  // foregrounds each.
  for (int bg = 0; bg < 8; ++bg)
    for (int fg = 0; fg < 16; ++fg)
      put(18 + bg / 4, 3 + (bg % 4) * 16 + fg, "X", static_cast<std::uint8_t>(bg << 4 | fg));
  // The keys read.
  put(3, 3, "keys read:", 0x17);
  put(3, 14, std::to_string(count), 0x1E);
  int row = 4;
  for (const std::string& h : history) put(row++, 3, h, 0x1F);
  put(25, 1, std::string(80, ' '), 0x07);
  put(25, 2, "Ctrl+X ends", 0x07);
}

void loop() {
  for (;;) {
    paint();
    screen::backend().present(cells, 25, 1, false);
    const int code = screen::backend().read_key(-1);
    if (code == 0) continue;
    if (code == key::ctrl('X')) return;
    if (code == key::ctrl('K')) std::abort();
    ++count;
    history.push_back(std::to_string(code) + " " + key::name(code));
    if (const char* log = std::getenv("TERMCHECK_LOG")) {
      if (FILE* f = std::fopen(log, "a")) {
        std::fprintf(f, "%s\n", history.back().c_str());
        std::fclose(f);
      }
    }
    if (history.size() > 12) history.pop_front();
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) {
    if (FILE* f = std::fopen(argv[1], "w")) {
      std::fprintf(f, "%d\n", static_cast<int>(getpid()));
      std::fclose(f);
    }
  }
  auto term = screen::make_terminal_backend();
  if (!term) {
    std::fprintf(stderr, "termcheck: %s\n", screen::terminal_error().c_str());
    return 3;
  }
  screen::set_backend(term.get());
  screen::run(loop);
  screen::set_backend(nullptr);
  term.reset();
  const int sig = screen::terminal_signal();
  const std::string how = sig != 0 ? "ended by signal " + std::to_string(sig) : std::string("ended");
  std::printf("termcheck %s\n", how.c_str());
  if (argc > 1) {
    if (FILE* f = std::fopen((std::string(argv[1]) + ".end").c_str(), "w")) {
      std::fprintf(f, "%s\n", how.c_str());
      std::fclose(f);
    }
  }
  std::fflush(stdout);
  return 0;
}
