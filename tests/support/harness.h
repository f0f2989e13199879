#pragma once
// The headless terminal for screen tests. The program runs on a thread of
// its own under screen::run(); the test types keys by name, each call running
// the program until it next waits for a key (or finishes), and then reads
// the screen: text and colour bytes at a row and column.
//
//   Harness h;
//   h.start(MAIN);
//   h.keys("Down Down Enter");     // key names of key::name(), space apart
//   h.type("smith");               // literal text
//
// keys() and type() put all their keys in the keyboard buffer at once, so the
// program can see the later ones waiting (peek_key) while it handles the
// first; separate calls let it wait in between.
//   EXPECT_EQ(h.text(2, 33, 18), "M A I N    M E N U");
//   EXPECT_EQ(h.color(2, 33), 0x0E);
//   EXPECT_EQ(h.beeps(), 0);
//   h.keys("Esc");
//   EXPECT_TRUE(h.finished());
//
// Time: hundredths() reads a clock of the harness's own, starting at 0. A
// read with a time limit when no key is waiting moves it on by that limit
// (at least one hundredth), so waits with a time limit end without sleeping;
// advance() moves it by hand.
//
// A test that fails prints the screen when its Harness is destroyed; a
// Harness destroyed while its program still runs ends the program.

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "screen/backend.h"
#include "screen/screen.h"

class Harness {
 public:
  Harness();
  ~Harness();
  Harness(const Harness&) = delete;
  Harness& operator=(const Harness&) = delete;

  // Runs proc under screen::run() until it waits for a key or ends.
  void start(screen::Procedure proc);
  void keys(std::string_view names);  // e.g. "Down C-Esc S-Tab F1 M-A Space a"
  void type(std::string_view text);   // literal characters (UTF-8)
  void press(int code);               // one key code

  bool finished() const;
  bool waiting() const;  // the program is waiting for a key

  // Screen contents (rows and columns 1-based, absolute).
  std::string text(int row, int col, int width) const;  // as UTF-8
  std::string row(int r) const;                         // the whole row, as UTF-8
  std::uint8_t ch(int row, int col) const;              // code page 437 byte
  int color(int row, int col) const;
  bool contains(std::string_view utf8) const;  // anywhere on one row
  // The screen as 25 lines of UTF-8 (trailing blanks dropped), and its
  // colours: 25 lines of 80 letters, one per distinct colour byte in order
  // of first appearance, then a legend line "a=07 b=1F ...".
  std::string picture() const;
  std::string color_map() const;
  std::string dump() const;  // picture with row numbers and the cursor

  int cursor_row() const;
  int cursor_col() const;
  bool cursor_visible() const;
  // The first of the 24 rows an 80x24 terminal shows of the screen.
  int view_top() const;
  // Whether the text stood on row 1 or row 25 (the rows of which an 80x24
  // terminal leaves one out) where such a terminal left it out, or showed
  // it, at any time the screen was shown since the harness began.
  bool ever_out_of_view(std::string_view utf8) const;
  bool ever_in_view(std::string_view utf8) const;

  // The terminal shows no colours (NO_COLOR): screens that look otherwise
  // then ask for it through screen::monochrome().
  void set_monochrome(bool on);

  int beeps() const;
  void reset_beeps();
  long clock() const;
  void set_clock(long hundredths);
  void advance(long hundredths);
  int keys_waiting() const;  // typed keys the program has not read yet

 private:
  class Backend;
  void wait_idle();
  void enqueue(const std::deque<int>& codes);

  std::unique_ptr<Backend> backend_;
  std::thread thread_;
};
