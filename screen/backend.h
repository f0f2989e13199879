#pragma once
// The seam between the 25x80 screen model and a real or headless terminal.
// The model is the truth; a backend only shows it and reads keys.

#include <array>
#include <cstdint>

namespace screen {

struct Cell {
  std::uint8_t ch = ' ';     // code page 437
  std::uint8_t attr = 0x07;  // colour byte
  bool operator==(const Cell&) const = default;
};

inline constexpr int kRows = 25;
inline constexpr int kCols = 80;
using Cells = std::array<Cell, kRows * kCols>;  // row-major, [0] is row 1 column 1

class Backend {
 public:
  virtual ~Backend() = default;
  // Show the model. cursor_row/col are 1-based screen positions.
  virtual void present(const Cells& cells, int cursor_row, int cursor_col, bool cursor_visible) = 0;
  // The next key code; waits at most timeout_ms (-1: for ever). 0 when none came.
  virtual int read_key(int timeout_ms) = 0;
  virtual void beep() = 0;
  virtual long hundredths() = 0;  // time of day
  // True when colours cannot be shown (NO_COLOR, a monochrome terminal) and
  // only reverse video and bold tell cells apart.
  virtual bool monochrome() const { return false; }
};

// The first row of the model that a terminal of `rows` rows shows when it
// has fewer than 25, chosen so that what the user works on stays in view:
// the cursor or the field being accepted (the bar of a list, the menu item
// under the bar, a pause prompt), and the innermost window when it is a box
// lower than the screen (a stop box, a message, help). Row 1 comes first
// whenever those allow. 1 when rows >= 25.
int view_top(int rows);

// The backend in use; the program installs the terminal, tests a headless one.
void set_backend(Backend* backend);
Backend& backend();

}  // namespace screen
