// The screen model, windows, text output and program control.
//
// Invariants:
//  1. The cells change only through put(), paint(), fill() and the window
//     save/restore here; the backend sees them only in present().
//  2. state().windows is the stack of open windows, innermost last; a
//     screen::Window object owns exactly one entry and removes it (putting
//     back the cells it covered) when destroyed, in reverse order of opening.
//  3. restart() and end_program() unwind by exception to run(), so every
//     Window on the way is destroyed and the screen below comes back.

#include "screen/model.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "screen/keys.h"
#include "text/cp437.h"
#include "text/escaped.h"

namespace screen {
namespace detail {
namespace {

// Used until a program installs its backend: shows nothing, has no keys.
class NullBackend : public Backend {
 public:
  void present(const Cells&, int, int, bool) override {}
  int read_key(int timeout_ms) override {
    if (timeout_ms < 0) {
      std::fputs("lawdesk: no terminal to read a key from\n", stderr);
      std::abort();
    }
    return 0;
  }
  void beep() override {}
  long hundredths() override { return 0; }
};

NullBackend null_backend;
Backend* installed = nullptr;

void blank_cells(Cells& cells) {
  for (Cell& c : cells) c = Cell{};
}

// Decodes one UTF-8 sequence at s[i]; 0 when the bytes there are not one.
int utf8_length(std::string_view s, std::size_t i, char32_t& out) {
  auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  int n = c >= 0xF0 && c < 0xF8 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
  if (n == 0 || i + static_cast<std::size_t>(n) > s.size()) return 0;
  char32_t v = c & (n == 2 ? 0x1F : n == 3 ? 0x0F : 0x07);
  for (int k = 1; k < n; ++k) {
    unsigned char d = b(i + static_cast<std::size_t>(k));
    if ((d & 0xC0) != 0x80) return 0;
    v = (v << 6) | (d & 0x3F);
  }
  out = v;
  return n;
}

}  // namespace

void reset() {
  State& s = state();
  blank_cells(s.cells);
  s.cursor_row = s.cursor_col = 1;
  s.cursor_visible = false;
  s.ref_row = s.ref_col = 1;
  s.ref_width = 0;
  s.colors = kNoColor;
  s.windows.clear();
  s.aborted = false;
  s.pending_key = 0;
  s.in_help = false;
}

Window* top_window() {
  State& s = state();
  return s.windows.empty() ? nullptr : s.windows.back().get();
}

void put(int row, int col, std::string_view cp437, Color color, int right_edge) {
  if (row < 1 || row > kRows) return;
  // The columns that are on the screen and not past the right edge.
  const int first = std::max(col, 1);
  const int last = std::min({col + static_cast<int>(cp437.size()) - 1, right_edge, kCols});
  if (first > last) return;
  Cell* to = row_cells(row) + (first - 1);
  const char* from = cp437.data() + (first - col);
  const int n = last - first + 1;
  if (color == kNoColor) {
    for (int i = 0; i < n; ++i) to[i] = Cell{static_cast<std::uint8_t>(from[i]), to[i].attr};
  } else {
    const auto attr = static_cast<std::uint8_t>(color);
    for (int i = 0; i < n; ++i) to[i] = Cell{static_cast<std::uint8_t>(from[i]), attr};
  }
}

namespace {

// Runs of cells written four at a time (a cell is two bytes: its character,
// then its colour byte).
static_assert(sizeof(Cell) == 2 && offsetof(Cell, attr) == 1);
constexpr std::uint64_t kCharBytes =
    std::endian::native == std::endian::little ? 0x00FF00FF00FF00FFull : 0xFF00FF00FF00FF00ull;

// n cells from p take the colour attr.
void set_colors(Cell* p, int n, std::uint8_t attr) {
  const std::uint64_t attrs = ~kCharBytes & (0x0101010101010101ull * attr);
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    std::uint64_t w;
    std::memcpy(&w, p + i, sizeof w);
    w = (w & kCharBytes) | attrs;
    std::memcpy(static_cast<void*>(p + i), &w, sizeof w);
  }
  for (; i < n; ++i) p[i].attr = attr;
}

// n cells from p become the character ch in the colour attr.
void set_cells(Cell* p, int n, std::uint8_t ch, std::uint8_t attr) {
  const std::uint64_t both =
      (kCharBytes & (0x0101010101010101ull * ch)) | (~kCharBytes & (0x0101010101010101ull * attr));
  int i = 0;
  for (; i + 4 <= n; i += 4) std::memcpy(static_cast<void*>(p + i), &both, sizeof both);
  for (; i < n; ++i) p[i] = Cell{ch, attr};
}

// A rectangle clipped to the screen; false when nothing of it is on it.
bool on_screen_part(int& row, int& col, int& rows, int& cols) {
  const int r0 = std::max(row, 1), c0 = std::max(col, 1);
  const int r1 = std::min(row + rows - 1, kRows), c1 = std::min(col + cols - 1, kCols);
  if (r0 > r1 || c0 > c1) return false;
  row = r0;
  col = c0;
  rows = r1 - r0 + 1;
  cols = c1 - c0 + 1;
  return true;
}

}  // namespace

void paint(int row, int col, int rows, int cols, Color color) {
  if (color == kNoColor || !on_screen_part(row, col, rows, cols)) return;
  for (int r = row; r < row + rows; ++r)
    set_colors(row_cells(r) + (col - 1), cols, static_cast<std::uint8_t>(color));
}

void fill(int row, int col, int rows, int cols, std::uint8_t ch, Color color) {
  if (!on_screen_part(row, col, rows, cols)) return;
  for (int r = row; r < row + rows; ++r) {
    Cell* p = row_cells(r) + (col - 1);
    if (color == kNoColor) {
      for (int c = 0; c < cols; ++c) p[c].ch = ch;
    } else {
      set_cells(p, cols, ch, static_cast<std::uint8_t>(color));
    }
  }
}

std::string to_cp437(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    auto c = static_cast<unsigned char>(text[i]);
    char32_t u = 0;
    int n = c < 0x80 ? 0 : utf8_length(text, i, u);
    if (n == 0) {  // ASCII, or a byte that is already code page 437
      out.push_back(static_cast<char>(c));
      ++i;
      continue;
    }
    int b = text::unicode_to_cp437(u);
    out.push_back(b < 0 ? '?' : static_cast<char>(b));
    i += static_cast<std::size_t>(n);
  }
  return out;
}

Placement place(int h, int w, int r, int c, int k) {
  if (h >= kRows && w >= kCols) return {1, 1};
  Placement p{};
  if (kRows - r >= h)
    p.top = r + 1;
  else if (r - 1 < h)
    p.top = (kRows - h) / 2 + 1;
  else
    p.top = r - h;
  c = std::clamp(c, 1, kCols);
  if (kCols + 1 - c - k >= w)
    p.left = c + k;
  else if (c < w)
    p.left = (kCols - w) / 2 + 1;
  else
    p.left = c - w + 1;
  return p;
}

void set_reference(int row, int col, int width) {
  State& s = state();
  s.ref_row = row;
  s.ref_col = col;
  s.ref_width = width;
}

void present() {
  State& s = state();
  backend().present(s.cells, s.cursor_row, s.cursor_col, s.cursor_visible);
}

int read_key(int timeout_ms) {
  State& s = state();
  if (s.pending_key != 0) {
    int k = s.pending_key;
    s.pending_key = 0;
    return k;
  }
  present();
  return backend().read_key(timeout_ms);
}

int next_key() {
  for (;;) {
    int k = read_key(-1);
    if ((k == key::F1 || k == key::ShiftF1) && !state().in_help) {
      open_help();
      continue;
    }
    if (k != 0) return k;
  }
}

void fatal(std::string_view message) {
  screen::stop(message);
  throw EndSignal{};
}

}  // namespace detail

using detail::cell;
using detail::EndSignal;
using detail::fill;
using detail::next_key;
using detail::on_screen;
using detail::paint;
using detail::place;
using detail::Placement;
using detail::present;
using detail::put;
using detail::RestartSignal;
using detail::set_reference;
using detail::State;
using detail::state;
using detail::to_cp437;
using detail::top_window;

int view_top(int rows) {
  if (rows >= kRows) return 1;
  rows = std::max(rows, 1);
  const State& s = state();
  const detail::Window* w = s.windows.empty() ? nullptr : s.windows.back().get();
  const int row = s.cursor_visible ? s.cursor_row : w != nullptr ? w->focus_row : 0;
  // The rows that must show; the window's only when it fits with the row.
  int first = row, last = row;
  if (w != nullptr && w->height < kRows) {
    const int a = row > 0 ? std::min(row, w->top) : w->top;
    const int b = std::max(row, w->top + w->height - 1);
    if (b - a < rows || row == 0) {
      first = a;
      last = b;
    }
  }
  if (last <= 0) return 1;
  return std::clamp(last - rows + 1, 1, std::max(first, 1));
}

void set_backend(Backend* b) { detail::installed = b; }
Backend& backend() { return detail::installed ? *detail::installed : detail::null_backend; }
bool monochrome() { return backend().monochrome(); }

// ---- Windows -----------------------------------------------------------

namespace {

// Builds the field list of a screen: fields in item order; display and
// point fields after a repeat item belong to its group.
void number_fields(detail::Window& w) {
  const Screen& s = *w.screen;
  w.group_of.assign(s.items.size(), -1);
  int group = -1;
  for (std::size_t i = 0; i < s.items.size(); ++i) {
    const Item& it = s.items[i];
    if (it.kind == Kind::Repeat) {
      group = it.rows > 0 ? static_cast<int>(i) : -1;
      continue;
    }
    if (it.kind == Kind::Display || it.kind == Kind::Point) w.group_of[i] = group;
    if (it.kind != Kind::Entry && it.kind != Kind::Menu && it.kind != Kind::Point && it.kind != Kind::Pause)
      continue;
    detail::Field f;
    f.item = static_cast<int>(i);
    f.kind = it.kind;
    f.row = it.row;
    f.col = it.col;
    f.width = it.cols;
    if (it.kind == Kind::Entry) f.hidden = it.cols == 0 && it.var.empty();
    if (it.kind == Kind::Point) {
      f.rows = group >= 0 ? s.items[static_cast<std::size_t>(group)].rows : 1;
    }
    if (it.kind == Kind::Pause) f.width = static_cast<int>(to_cp437(it.text).size());
    w.fields.push_back(std::move(f));
  }
}

// Box-drawing characters by the directions their lines leave the cell in
// (index: a sum of kUp, kDown, kLeft, kRight). A line drawn over a character
// of the same line joins it: a side crossed by a divider becomes a T-piece,
// a corner on another box's border a junction.
enum Direction : unsigned { kUp = 1, kDown = 2, kLeft = 4, kRight = 8 };
using LineCharacters = std::array<std::uint8_t, 16>;
// clang-format off
//                                   -     U     D     UD    L     UL    DL    UDL   R     UR    DR    UDR   LR    ULR   DLR   all
constexpr LineCharacters kSingle = {0x20, 0xB3, 0xB3, 0xB3, 0xC4, 0xD9, 0xBF, 0xB4, 0xC4, 0xC0, 0xDA, 0xC3, 0xC4, 0xC1, 0xC2, 0xC5};
constexpr LineCharacters kDouble = {0x20, 0xBA, 0xBA, 0xBA, 0xCD, 0xBC, 0xBB, 0xB9, 0xCD, 0xC8, 0xC9, 0xCC, 0xCD, 0xCA, 0xCB, 0xCE};
// clang-format on

const LineCharacters& characters(Line line) { return line == Line::kDouble ? kDouble : kSingle; }

// By character: the directions of a character of this line (the most a
// character stands for: a horizontal line both ways), 0 for any other.
using Directions = std::array<std::uint8_t, 256>;
constexpr Directions directions_of(const LineCharacters& set) {
  Directions d{};
  for (unsigned k = 1; k < 16; ++k) d[set[k]] = static_cast<std::uint8_t>(k);  // the most wins
  return d;
}
constexpr Directions kSingleDirections = directions_of(kSingle);
constexpr Directions kDoubleDirections = directions_of(kDouble);

unsigned directions(std::uint8_t ch, const LineCharacters& set) {
  return (&set == &kDouble ? kDoubleDirections : kSingleDirections)[ch];
}

// One cell of a line, joined to what it is drawn over.
void plot(const detail::Window& w, int row, int col, unsigned dirs, const LineCharacters& set, Color color) {
  const int r = w.abs_row(row), c = w.abs_col(col);
  if (!on_screen(r, c)) return;
  fill(r, c, 1, 1, set[dirs | directions(cell(r, c).ch, set)], color);
}

// A horizontal line from window column `col` to `last`, blanks in the gap's
// columns; `first_dirs` and `last_dirs` are its ends.
void line_across(const detail::Window& w, int row, int col, int last, unsigned first_dirs, unsigned last_dirs,
                 const LineCharacters& set, Color color, Gap gap = {}) {
  for (int c = col; c <= last; ++c) {
    if (gap.holds(c)) {
      fill(w.abs_row(row), w.abs_col(c), 1, 1, ' ', color);
      continue;
    }
    plot(w, row, c, c == col ? first_dirs : c == last ? last_dirs : kLeft | kRight, set, color);
  }
}

// A vertical line from window row `row` to `last`; the gap's rows are left
// as they are.
void line_down(const detail::Window& w, int row, int last, int col, unsigned first_dirs, unsigned last_dirs,
               const LineCharacters& set, Color color, Gap gap = {}) {
  for (int r = row; r <= last; ++r) {
    if (gap.holds(r)) continue;
    plot(w, r, col, r == row ? first_dirs : r == last ? last_dirs : kUp | kDown, set, color);
  }
}

void draw_box(const detail::Window& w, const Item& it) {
  const LineCharacters& set = characters(it.line);
  const int bottom = it.row + it.rows - 1, right = it.col + it.cols - 1;
  line_across(w, it.row, it.col, right, kDown | kRight, kDown | kLeft, set, it.color, it.gaps.top);
  line_across(w, bottom, it.col, right, kUp | kRight, kUp | kLeft, set, it.color, it.gaps.bottom);
  for (int c : {it.col, right})
    line_down(w, it.row + 1, bottom - 1, c, kUp | kDown, kUp | kDown, set, it.color, it.gaps.sides);
}

void draw_divider(const detail::Window& w, const Item& it) {
  const LineCharacters& set = characters(it.line);
  if (it.rows > 1) {
    line_down(w, it.row, it.row + it.rows - 1, it.col, kDown, kUp, set, it.color);
  } else {
    line_across(w, it.row, it.col, it.col + it.cols - 1, kRight, kLeft, set, it.color);
  }
}

// The colours the areas of a window leave, by window cell (the window's
// own colour where no area lies): a text without a colour of its own takes
// these, not those of a line or a text drawn before it in the same place.
class AreaColors {
 public:
  AreaColors(const detail::Window& w, Color fill) : w_(w) {
    std::fill_n(colors_.begin(), w.height * w.width, static_cast<std::uint8_t>(fill));
  }
  void paint(const Item& it) {
    if (it.color == kNoColor) return;
    for (int r = std::max(it.row, 1); r <= std::min(it.row + it.rows - 1, w_.height); ++r)
      for (int c = std::max(it.col, 1); c <= std::min(it.col + it.cols - 1, w_.width); ++c)
        colors_[index(r, c)] = static_cast<std::uint8_t>(it.color);
  }
  // Window row `row` from column `col` on, `n` cells: the area colours again.
  void restore(int row, int col, int n) const {
    if (row < 1 || row > w_.height) return;
    for (int c = std::max(col, 1); c <= std::min(col + n - 1, w_.width); ++c)
      if (on_screen(w_.abs_row(row), w_.abs_col(c)))
        cell(w_.abs_row(row), w_.abs_col(c)).attr = colors_[index(row, c)];
  }

 private:
  std::size_t index(int row, int col) const {
    return static_cast<std::size_t>((row - 1) * w_.width + col - 1);
  }
  const detail::Window& w_;
  std::array<std::uint8_t, static_cast<std::size_t>(kRows) * kCols> colors_;
};

void paint_items(detail::Window& w) {
  const Screen& s = *w.screen;
  fill(w.top, w.left, w.height, w.width, ' ', s.fill);
  AreaColors under(w, s.fill);
  int right = w.left + w.width - 1;
  for (const Item& it : s.items) {
    switch (it.kind) {
      case Kind::Area:
        paint(w.abs_row(it.row), w.abs_col(it.col), it.rows, it.cols, it.color);
        under.paint(it);
        break;
      case Kind::Text: {
        std::string storage;
        const std::string_view t = detail::as_cp437(it.text, storage);
        for (int r = 0; r < std::max(1, it.rows); ++r) {
          put(w.abs_row(it.row + r), w.abs_col(it.col), t, it.color, right);
          if (it.color == kNoColor) under.restore(it.row + r, it.col, static_cast<int>(t.size()));
        }
        break;
      }
      case Kind::Box:
        draw_box(w, it);
        break;
      case Kind::Divider:
        draw_divider(w, it);
        break;
      case Kind::Menu:
        for (const MenuItem& m : it.items)
          detail::put_text(w.abs_row(m.row), w.abs_col(m.col), m.text, m.normal, right);
        break;
      default:
        break;
    }
  }
  for (detail::Field& f : w.fields) {
    if (f.kind != Kind::Entry || f.hidden) continue;
    for (int c = 0; c < f.width; ++c) {
      int ac = w.abs_col(f.col + c);
      f.base.push_back(on_screen(w.abs_row(f.row), ac) ? cell(w.abs_row(f.row), ac).attr : 0x07);
    }
  }
}

}  // namespace

Window::Window(const Screen& s) {
  State& st = state();
  auto w = std::make_unique<detail::Window>();
  w->screen = &s;
  w->height = std::clamp(s.height, 1, kRows);
  w->width = std::clamp(s.width, 1, kCols);
  Placement p = (s.row != 0 || s.col != 0) ? place(w->height, w->width, s.row - 1, s.col, 0)
                                           : place(w->height, w->width, st.ref_row, st.ref_col, st.ref_width);
  w->top = std::clamp(p.top, 1, kRows - w->height + 1);
  w->left = std::clamp(p.left, 1, kCols - w->width + 1);
  w->saved.resize(static_cast<std::size_t>(w->height) * static_cast<std::size_t>(w->width));
  for (int r = 0; r < w->height; ++r)
    std::copy_n(detail::row_cells(w->top + r) + (w->left - 1), w->width,
                w->saved.begin() + static_cast<std::ptrdiff_t>(r) * w->width);
  w->saved_cursor_row = st.cursor_row;
  w->saved_cursor_col = st.cursor_col;
  w->saved_cursor_visible = st.cursor_visible;
  number_fields(*w);
  paint_items(*w);
  st.windows.push_back(std::move(w));
}

Window::~Window() {
  State& st = state();
  if (st.windows.empty()) return;  // run() already cleared them
  detail::Window& w = *st.windows.back();
  for (int r = 0; r < w.height; ++r)
    std::copy_n(w.saved.begin() + static_cast<std::ptrdiff_t>(r) * w.width, w.width,
                detail::row_cells(w.top + r) + (w.left - 1));
  st.cursor_row = w.saved_cursor_row;
  st.cursor_col = w.saved_cursor_col;
  st.cursor_visible = w.saved_cursor_visible;
  st.windows.pop_back();
}

// ---- Text output -----------------------------------------------------------

namespace {

struct Frame {
  int top, left, height, width;
};

Frame frame() {
  if (detail::Window* w = top_window()) return {w->top, w->left, w->height, w->width};
  return {1, 1, kRows, kCols};
}

}  // namespace

void show(int row, int col, std::string_view text) {
  Frame f = frame();
  std::string storage;
  const std::string_view t = detail::as_cp437(text, storage);
  int r = f.top + row - 1, c = f.left + col - 1;
  if (row >= 1 && row <= f.height) put(r, c, t, state().colors, f.left + f.width - 1);
  set_reference(r, c, static_cast<int>(t.size()));
}

void blank() {
  Frame f = frame();
  fill(f.top, f.left, f.height, f.width, ' ', state().colors);
  set_reference(f.top, f.left, f.width);
}

namespace {

// A rectangle in window positions clipped to the window, in absolute ones.
bool clip(int& row, int& col, int& rows, int& cols) {
  Frame f = frame();
  int r0 = std::max(row, 1), c0 = std::max(col, 1);
  int r1 = std::min(row + rows - 1, f.height), c1 = std::min(col + cols - 1, f.width);
  if (r0 > r1 || c0 > c1) return false;
  row = f.top + r0 - 1;
  col = f.left + c0 - 1;
  rows = r1 - r0 + 1;
  cols = c1 - c0 + 1;
  return true;
}

}  // namespace

void blank(int row, int col, int rows, int cols) {
  Frame f = frame();
  set_reference(f.top + row - 1, f.left + col - 1, cols);
  if (clip(row, col, rows, cols)) fill(row, col, rows, cols, ' ', state().colors);
}

void scroll(int row, int col, int rows, int cols, int n) {
  Frame f = frame();
  set_reference(f.top + row - 1, f.left + col - 1, cols);
  if (n == 0 || n < -kRows || n > kRows) n = 1;
  if (!clip(row, col, rows, cols)) return;
  // n > 0 moves the contents up (a new row comes in at the bottom), n < 0 down.
  const int shift = std::min(std::abs(n), rows);
  const Color colors = state().colors;
  auto row_at = [&](int r) { return detail::row_cells(r) + (col - 1); };
  auto clear_row = [&](int r) {
    Cell* p = row_at(r);
    if (colors == kNoColor) {
      for (int c = 0; c < cols; ++c) p[c].ch = ' ';
    } else {
      std::fill_n(p, cols, Cell{' ', static_cast<std::uint8_t>(colors)});
    }
  };
  if (n > 0) {
    for (int r = row; r + shift < row + rows; ++r) std::copy_n(row_at(r + shift), cols, row_at(r));
    for (int r = row + rows - shift; r < row + rows; ++r) clear_row(r);
  } else {
    for (int r = row + rows - 1; r - shift >= row; --r) std::copy_n(row_at(r - shift), cols, row_at(r));
    for (int r = row; r < row + shift; ++r) clear_row(r);
  }
}

void set_cursor(int row, int col) {
  Frame f = frame();
  State& s = state();
  s.cursor_row = std::clamp(f.top + row - 1, 1, kRows);
  s.cursor_col = std::clamp(f.left + col - 1, 1, kCols);
  s.cursor_visible = true;
}

void hide_cursor() { state().cursor_visible = false; }

void set_colors(int foreground, int background) {
  int fg = std::clamp(foreground, 0, 31);
  int bg = std::clamp(background, 0, 7);
  state().colors = (fg & 0x0F) | (bg << 4) | (fg >= 16 ? 0x80 : 0);
}

void set_colors() { state().colors = kNoColor; }

std::string center(std::string_view text, int width) {
  std::size_t b = text.find_first_not_of(' ');
  if (b == std::string_view::npos)
    text = {};
  else
    text = text.substr(b, text.find_last_not_of(' ') - b + 1);
  if (width <= 0) return {};
  auto w = static_cast<std::size_t>(width);
  if (text.size() >= w) return std::string(text.substr(0, w));
  std::size_t spare = w - text.size();
  std::size_t left = (spare + 1) / 2;
  return std::string(left, ' ') + std::string(text) + std::string(spare - left, ' ');
}

void beep() { backend().beep(); }

int peek_key() {
  State& s = state();
  if (s.pending_key == 0) {
    present();
    s.pending_key = backend().read_key(0);
  }
  return s.pending_key;
}

int peek_key(int wait_hundredths) {
  State& s = state();
  if (s.pending_key == 0) {
    present();
    s.pending_key = backend().read_key(std::max(wait_hundredths, 0) * 10);
  }
  return s.pending_key;
}

int wait_key() { return next_key(); }

long hundredths() { return backend().hundredths(); }

// ---- Program control -------------------------------------------------------

void run(Procedure first) {
  State& s = state();
  if (s.runs == 0) detail::reset();
  ++s.runs;
  Procedure p = first;
  for (;;) {
    try {
      p();
      break;
    } catch (const RestartSignal& r) {
      p = r.proc;
    } catch (const EndSignal&) {
      break;
    } catch (...) {
      --s.runs;
      throw;
    }
  }
  --s.runs;
  present();
}

void restart(Procedure proc) { throw RestartSignal{proc}; }

void end_program() { throw EndSignal{}; }

void abort_program() {
  state().aborted = true;
  throw EndSignal{};
}

bool aborted() { return state().aborted; }

// ---- The stop box ------------------------------------------------------------

namespace {

constexpr std::size_t kMostReports = 100;

struct Reports {
  std::vector<std::string> lines;
  std::size_t more = 0;  // left out beyond kMostReports
};
Reports& reports() {
  static Reports r;
  return r;
}

// The text as UTF-8: a byte that is not part of a UTF-8 character is taken
// as code page 437.
std::string as_utf8(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    char32_t c = 0;
    const int n = detail::utf8_length(text, i, c);
    if (n > 0) {
      out.append(text.substr(i, static_cast<std::size_t>(n)));
      i += static_cast<std::size_t>(n);
      continue;
    }
    const auto b = static_cast<std::uint8_t>(text[i++]);
    if (b < 0x80) {
      out += static_cast<char>(b);
    } else {
      out += text::utf8_encode(text::cp437_to_unicode(b));
    }
  }
  return out;
}

void keep_report(std::string_view message, std::string_view reason) {
  std::string line = text::escaped(as_utf8(message));
  if (!reason.empty()) line += " (" + text::escaped(as_utf8(reason)) + ")";
  Reports& r = reports();
  if (std::find(r.lines.begin(), r.lines.end(), line) != r.lines.end()) return;
  if (r.lines.size() < kMostReports) {
    r.lines.push_back(std::move(line));
  } else {
    ++r.more;
  }
}

}  // namespace

std::vector<std::string> stop_reports() {
  const Reports& r = reports();
  std::vector<std::string> out = r.lines;
  if (r.more > 0) out.push_back("and " + std::to_string(r.more) + " more");
  return out;
}

void stop(std::string_view message, std::string_view reason) {
  // clang-format off
  static const Screen stop_box = {7, 52, 0x4F, 10, 15, {
    box ( 1,  1, 7, 52, kNoColor, Line::kDouble),
    text( 2, 21, 0x4F, "Program Stop"),
    text( 6,  5, 0x4F, "Press Esc to quit program, Enter to continue"),
  }, "STOP"};
  // clang-format on
  bool none = message.find_first_not_of(' ') == std::string_view::npos;
  keep_report(none ? std::string_view("NO REASON GIVEN") : message, reason);
  std::string m = none ? std::string("NO REASON GIVEN") : to_cp437(message);
  if (m.size() > 46) m.resize(46);
  m = "'" + m + "'";
  Window w(stop_box);
  detail::Window& win = *top_window();
  put(win.abs_row(4), win.abs_col(1) + (52 - static_cast<int>(m.size())) / 2, m, kNoColor);
  hide_cursor();
  for (;;) {
    int k = next_key();
    if (k == key::Esc || k == key::CtrlEsc || k == key::CtrlQ) end_program();
    if (k == key::Enter || k == key::CtrlEnter) return;
    beep();
  }
}

}  // namespace screen
