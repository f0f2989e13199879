#pragma once
// Inside the screen service: the 25x80 model, the stack of open windows and
// the state of the accept cycle on each. Only screen/*.cpp and the tests of
// the service include this.
//
// Coordinates here are absolute (1-based screen rows and columns) unless a
// name says "window": the public functions translate window positions into
// absolute ones before they reach the model.

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "screen/backend.h"
#include "screen/screen.h"

namespace screen::detail {

// Where a window of h rows and w columns goes for a reference row r,
// column c and width k (the placement rule).
struct Placement {
  int top, left;
};
Placement place(int h, int w, int r, int c, int k);

// One field of an open window.
struct Field {
  int item = 0;  // index into Screen::items
  Kind kind = Kind::Entry;
  bool hidden = false;   // entry field without picture or variable
  int row = 1, col = 1;  // window position (a point field: list row 1)
  int width = 0;
  int rows = 1;                    // a point field: rows of its repeat group
  std::vector<std::uint8_t> base;  // an entry field's colours when not selected
};

// An open window and the accept cycle's state on it.
struct Window {
  const Screen* screen = nullptr;
  int top = 1, left = 1, height = 25, width = 80;
  std::vector<Cell> saved;  // what the window covers
  int saved_cursor_row = 1, saved_cursor_col = 1;
  bool saved_cursor_visible = false;
  std::vector<Field> fields;  // field n is fields[n - 1]
  std::vector<int> group_of;  // per item: index of its repeat item, or -1

  int selected = 1;  // the field accept works on next
  int last = 0;      // the field accepted last
  int key = 0;       // the key that ended it
  int menu_choice = 0;
  int point_row = 1;        // a point field's current row
  int focus_row = 0;        // the row of the field accepted now (absolute), 0: none
  bool passing = false;     // select_all: complete the rest as if by Enter
  std::vector<int> passed;  // the fields passed, oldest first
  std::vector<std::pair<int, int>> alerts;

  int abs_row(int r) const { return top + r - 1; }
  int abs_col(int c) const { return left + c - 1; }
  const Item& item(const Field& f) const { return screen->items[static_cast<std::size_t>(f.item)]; }
};

struct State {
  Cells cells{};
  int cursor_row = 1, cursor_col = 1;
  bool cursor_visible = false;
  int ref_row = 1, ref_col = 1, ref_width = 0;  // the last output
  Color colors = kNoColor;                      // set_colors(); kNoColor: the screens' own
  std::vector<std::unique_ptr<Window>> windows;
  int pending_key = 0;  // a key peek_key() read ahead
  std::string help_file;
  std::vector<std::string> help_folders;  // where a help file named without a folder is looked for
  int runs = 0;                           // run() nesting; restart and end need one
  bool in_help = false;
  bool numeric_keypad = false;  // a numeric-keypad entry field is being edited
  bool aborted = false;         // ended by abort_program()
};

// The one state of the service. Constant-initialised, so that no call (and
// every key makes many) checks whether it has been built yet.
inline constinit State the_state{};
inline State& state() { return the_state; }
void reset();  // a blank screen, no windows, reference 1,1,0

Window* top_window();
inline Cell& cell(int row, int col) {
  return state().cells[static_cast<std::size_t>((row - 1) * kCols + (col - 1))];
}
// The first cell of a row: a row's cells follow one another.
inline Cell* row_cells(int row) {
  return state().cells.data() + static_cast<std::ptrdiff_t>((row - 1) * kCols);
}
inline bool on_screen(int row, int col) { return row >= 1 && row <= kRows && col >= 1 && col <= kCols; }

// Writes code page 437 bytes from row, col; the colour kNoColor keeps the
// colours below. Nothing is written outside the window bounds given.
void put(int row, int col, std::string_view cp437, Color color, int right_edge = kCols);
void paint(int row, int col, int rows, int cols, Color color);  // colours only
void fill(int row, int col, int rows, int cols, std::uint8_t ch, Color color);

// Program text (UTF-8, or raw code page 437 bytes where a byte sequence is
// not UTF-8) as code page 437.
std::string to_cp437(std::string_view text);
// ASCII text is the same in code page 437: no conversion needed.
inline bool is_ascii(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}
// Program text as code page 437: the text itself where it is ASCII, else
// its conversion, kept in `storage`.
inline std::string_view as_cp437(std::string_view text, std::string& storage) {
  if (is_ascii(text)) return text;
  storage = to_cp437(text);
  return storage;
}
// put() of program text.
inline void put_text(int row, int col, std::string_view text, Color color, int right_edge = kCols) {
  std::string storage;
  put(row, col, as_cp437(text, storage), color, right_edge);
}

void set_reference(int row, int col, int width);
void present();
int read_key(int timeout_ms);  // the pending key first; no help handling
int next_key();                // waits; F1 and Shift+F1 open help

void open_help();
void fatal(std::string_view message);

// Raised by restart() and end_program(); run() catches them.
struct RestartSignal {
  Procedure proc;
};
struct EndSignal {};

}  // namespace screen::detail
