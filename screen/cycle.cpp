// The accept cycle: field numbering, selection, and the keys of each field
// kind.
//
// accept() works on the selected field of the innermost window until the
// field ends one of three ways:
//   Return   the field completed (Enter, an alerted key, a key that ends a
//            point field ...): accept returns its number and the key.
//   Back     Esc, Up ... : the previous field passed is selected; a hidden
//            stop reached that way returns at once with that key, any other
//            field is worked on without returning.
//   Forward  a menu field left forwards without a choice: the next field is
//            worked on.
// After a Return the next field is the following one (wrapping to field 1
// after the last), except for a point field, which stays selected (unless a
// select_all pass has fields after it to go through).
//
// The fields passed form an increasing list (a field is added after removing
// every entry not below it), so "the previous field passed" is its last
// entry below the current field.

#include "screen/cycle.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

#include "screen/keys.h"
#include "screen/model.h"
#include "text/cp437.h"

namespace screen {
namespace {

using Win = detail::Window;
using detail::Field;

enum class Exit { Return, Back, Forward };
struct Outcome {
  Exit how;
  int key;
};

constexpr std::uint8_t kBlock = 219;  // solid block: a required field left blank

Win& current() {
  Win* w = detail::top_window();
  if (w == nullptr) detail::fatal("NO OPEN SCREEN");
  return *w;
}

Win* current_or_null() { return detail::top_window(); }

bool alerted(const Win& w, int k) {
  return std::any_of(w.alerts.begin(), w.alerts.end(),
                     [k](const auto& r) { return k >= r.first && k <= r.second; });
}

int field_count(const Win& w) { return static_cast<int>(w.fields.size()); }

bool is_blank(const std::string& t) { return text::blank_cp437(t); }

std::string padded(std::span<const char> bytes, int width) {
  std::string t(static_cast<std::size_t>(width), ' ');
  for (std::size_t i = 0; i < bytes.size() && i < t.size(); ++i) t[i] = bytes[i];
  return t;
}

void store(std::span<char> var, const std::string& t) {
  for (std::size_t i = 0; i < var.size(); ++i) var[i] = i < t.size() ? t[i] : ' ';
}

char upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

// ---- Entry fields ----------------------------------------------------------

// The columns 0..width-1 of a one-row field at window row, col that are on
// the screen: [first, last), each at(c).
struct Span {
  Cell* row = nullptr;  // the screen row's first cell
  int offset = 0;       // the screen column index of column 0 (may be off the screen)
  int first = 0, last = 0;
  Cell& at(int c) const { return row[offset + c]; }
};

Span on_screen_span(const Win& w, int row, int col, int width) {
  const int r = w.abs_row(row), c0 = w.abs_col(col);
  if (r < 1 || r > kRows) return {};
  Span s;
  s.first = std::clamp(1 - c0, 0, width);
  s.last = std::clamp(kCols + 1 - c0, s.first, width);
  s.row = detail::row_cells(r);
  s.offset = c0 - 1;
  return s;
}

std::string screen_text(const Win& w, const Field& f) {
  std::string t(static_cast<std::size_t>(std::max(f.width, 0)), ' ');
  const Span s = on_screen_span(w, f.row, f.col, f.width);
  for (int c = s.first; c < s.last; ++c) t[static_cast<std::size_t>(c)] = static_cast<char>(s.at(c).ch);
  return t;
}

// The field's text t (blanks past its end) in its colours.
void draw_entry(const Win& w, const Field& f, std::string_view t, bool selected) {
  const Color sel = w.item(f).color;
  const Span s = on_screen_span(w, f.row, f.col, f.width);
  for (int c = s.first; c < s.last; ++c) {
    const auto i = static_cast<std::size_t>(c);
    const Color color = selected && sel != kNoColor ? sel : f.base[i];
    s.at(c) = Cell{static_cast<std::uint8_t>(i < t.size() ? t[i] : ' '), static_cast<std::uint8_t>(color)};
  }
}

std::string left_justified(const std::string& t) {
  std::size_t b = t.find_first_not_of(' ');
  if (b == std::string::npos || b == 0) return t;
  return t.substr(b) + std::string(b, ' ');
}

// The field completes: its text (left-justified if so set) goes into the
// variable and is shown unselected.
Outcome complete_entry(const Win& w, const Field& f, std::string t, int key) {
  const Item& it = w.item(f);
  if (it.flags & kLeft) t = left_justified(t);
  draw_entry(w, f, t, false);
  store(it.var, t);
  return {Exit::Return, key};
}

Outcome run_entry(Win& w, const Field& f, bool refused) {
  const Item& it = w.item(f);
  detail::State& st = detail::state();
  std::string t = screen_text(w, f);
  if (it.flags & kUpper) std::transform(t.begin(), t.end(), t.begin(), upper);
  const std::string original = t;
  const bool required = (it.flags & kRequired) != 0;
  int pos = 0;  // 0..width; width: past the last position
  bool insert = false;
  st.numeric_keypad = (it.flags & kNumLock) != 0;
  struct KeypadBack {
    detail::State& s;
    ~KeypadBack() { s.numeric_keypad = false; }
  } keypad_back{st};

  bool blocks = false;
  auto show_blocks = [&] {
    beep();
    draw_entry(w, f, std::string(static_cast<std::size_t>(f.width), static_cast<char>(kBlock)), true);
    blocks = true;
  };
  draw_entry(w, f, t, true);
  if (refused) show_blocks();
  for (;;) {
    st.cursor_row = w.abs_row(f.row);
    st.cursor_col = w.abs_col(f.col + std::min(pos, f.width - 1));
    st.cursor_visible = true;
    w.focus_row = st.cursor_row;
    int k = detail::next_key();
    if (blocks) {
      draw_entry(w, f, t, true);
      blocks = false;
    }
    if (alerted(w, k)) return complete_entry(w, f, t, k);
    switch (k) {
      case key::Enter:
      case key::Tab:
      case key::Down:
        if (required && is_blank(t)) {
          show_blocks();
          continue;
        }
        return complete_entry(w, f, t, k);
      case key::Esc:
        if (t != original) {  // the first Esc puts the text back
          t = original;
          pos = 0;
          draw_entry(w, f, t, true);
          continue;
        }
        draw_entry(w, f, t, false);
        return {Exit::Back, k};
      case key::Up:
      case key::ShiftTab:
        draw_entry(w, f, t, false);
        return {Exit::Back, k};
      case key::Left:
        pos = std::max(pos - 1, 0);
        continue;
      case key::Right:
        pos = std::min(pos + 1, f.width - 1);
        continue;
      case key::Home:
        pos = 0;
        continue;
      case key::End: {
        std::size_t last = t.find_last_not_of(' ');
        pos = last == std::string::npos ? 0 : std::min(static_cast<int>(last) + 1, f.width - 1);
        continue;
      }
      case key::Backspace:
        if (pos == 0) {
          beep();
          continue;
        }
        --pos;
        t.erase(static_cast<std::size_t>(pos), 1);
        t.push_back(' ');
        draw_entry(w, f, t, true);
        continue;
      case key::Del:
        if (pos < f.width) {
          t.erase(static_cast<std::size_t>(pos), 1);
          t.push_back(' ');
          draw_entry(w, f, t, true);
        }
        continue;
      case key::Ins:
        insert = !insert;
        continue;
      default:
        break;
    }
    if (!key::is_char(k) || pos >= f.width) {
      beep();
      continue;
    }
    char c = static_cast<char>(k);
    if (it.flags & kUpper) c = upper(c);
    if (insert) {
      t.insert(static_cast<std::size_t>(pos), 1, c);
      t.pop_back();
    } else {
      t[static_cast<std::size_t>(pos)] = c;
    }
    draw_entry(w, f, t, true);
    if (pos == f.width - 1 && (it.flags & kCompleteFull)) {
      if (required && is_blank(t)) {
        show_blocks();
        continue;
      }
      return complete_entry(w, f, t, key::Enter);
    }
    ++pos;
  }
}

// ---- Menu fields -----------------------------------------------------------

std::string_view trimmed(std::string_view s) {
  std::size_t e = s.find_last_not_of(' ');
  return e == std::string_view::npos ? std::string_view() : s.substr(0, e + 1);
}

// The item whose text equals the variable, or -1.
int item_of_var(const Item& it) {
  if (it.var.empty()) return -1;
  std::string_view v = trimmed(std::string_view(it.var.data(), it.var.size()));
  for (std::size_t i = 0; i < it.items.size(); ++i) {
    std::string_view t = trimmed(it.items[i].text);
    if (t.size() > it.var.size()) t = t.substr(0, it.var.size());
    if (!v.empty() && t == v) return static_cast<int>(i);
  }
  return -1;
}

void draw_menu(const Win& w, const Item& it, int highlighted) {
  for (std::size_t i = 0; i < it.items.size(); ++i) {
    const MenuItem& m = it.items[i];
    Color c = static_cast<int>(i) == highlighted ? m.selected : m.normal;
    detail::put_text(w.abs_row(m.row), w.abs_col(m.col), m.text, c, w.left + w.width - 1);
  }
}

enum class Dir { Up, Down, Left, Right };

// The nearest item in a direction: Up/Down the nearest row, then the nearest
// column; Left/Right the nearest item on the same row. -1 when none.
int neighbour(const Item& it, int cur, Dir d) {
  const MenuItem& c = it.items[static_cast<std::size_t>(cur)];
  int best = -1;
  std::pair<int, int> best_score{};
  for (std::size_t i = 0; i < it.items.size(); ++i) {
    const MenuItem& m = it.items[i];
    int dr = m.row - c.row, dc = m.col - c.col;
    bool ok = (d == Dir::Up && dr < 0) || (d == Dir::Down && dr > 0) ||
              (d == Dir::Left && dr == 0 && dc < 0) || (d == Dir::Right && dr == 0 && dc > 0);
    if (!ok) continue;
    std::pair<int, int> score{std::abs(dr), std::abs(dc)};
    if (best < 0 || score < best_score) {
      best = static_cast<int>(i);
      best_score = score;
    }
  }
  return best;
}

// The far item on the same row in the direction opposite to d (a wrap within
// the row), or -1.
int row_wrap(const Item& it, int cur, Dir d) {
  const MenuItem& c = it.items[static_cast<std::size_t>(cur)];
  int best = -1;
  for (std::size_t i = 0; i < it.items.size(); ++i) {
    const MenuItem& m = it.items[i];
    if (m.row != c.row || static_cast<int>(i) == cur) continue;
    const MenuItem* b = best < 0 ? nullptr : &it.items[static_cast<std::size_t>(best)];
    if (d == Dir::Right ? (b == nullptr || m.col < b->col) : (b == nullptr || m.col > b->col))
      best = static_cast<int>(i);
  }
  return best;
}

// The item a typed letter names: the first non-blank character of its text.
int item_of_letter(const Item& it, int k) {
  if (!key::is_char(k)) return -1;
  char want = upper(static_cast<char>(k));
  for (std::size_t i = 0; i < it.items.size(); ++i) {
    std::string_view t = it.items[i].text;
    std::size_t b = t.find_first_not_of(' ');
    if (b != std::string_view::npos && upper(t[b]) == want) return static_cast<int>(i);
  }
  return -1;
}

Outcome choose(Win& w, const Item& it, int cur, int k) {
  w.menu_choice = cur + 1;
  store(it.var, std::string(it.items[static_cast<std::size_t>(cur)].text));
  draw_menu(w, it, item_of_var(it) >= 0 ? item_of_var(it) : cur);
  return {Exit::Return, k};
}

Outcome leave_menu(Win& w, const Item& it, Exit how, int k) {
  w.menu_choice = 0;
  draw_menu(w, it, item_of_var(it));
  return {how, k};
}

Outcome run_menu(Win& w, const Field& f) {
  const Item& it = w.item(f);
  const int n = static_cast<int>(it.items.size());
  if (n == 0) return {Exit::Forward, 0};
  const bool wrap = (it.flags & kWrap) != 0;
  int cur = std::max(item_of_var(it), 0);
  for (;;) {
    draw_menu(w, it, cur);
    w.focus_row = w.abs_row(it.items[static_cast<std::size_t>(cur)].row);
    int k = detail::next_key();
    if (alerted(w, k)) return choose(w, it, cur, k);
    int nb = -1;
    switch (k) {
      case key::Enter:
        return choose(w, it, cur, k);
      case key::Esc:
        return leave_menu(w, it, Exit::Back, k);
      case key::Home:
        cur = 0;
        continue;
      case key::End:
        cur = n - 1;
        continue;
      case key::Tab:
        if (cur < n - 1)
          cur++;
        else if (wrap)
          cur = 0;
        else
          return leave_menu(w, it, Exit::Forward, k);
        continue;
      case key::ShiftTab:
        if (cur > 0)
          cur--;
        else if (wrap)
          cur = n - 1;
        else
          return leave_menu(w, it, Exit::Back, k);
        continue;
      case key::Up:
        nb = neighbour(it, cur, Dir::Up);
        if (nb < 0) return leave_menu(w, it, Exit::Back, k);
        cur = nb;
        continue;
      case key::Down:
        nb = neighbour(it, cur, Dir::Down);
        if (nb >= 0) {
          cur = nb;
          continue;
        }
        if (wrap) return choose(w, it, cur, k);
        return leave_menu(w, it, Exit::Forward, k);
      case key::Left:
      case key::Right: {
        Dir d = k == key::Left ? Dir::Left : Dir::Right;
        nb = neighbour(it, cur, d);
        if (nb < 0 && wrap) nb = row_wrap(it, cur, d);
        if (nb >= 0) cur = nb;
        continue;
      }
      default:
        break;
    }
    if ((it.flags & kLetter) && key::is_char(k)) {
      int li = item_of_letter(it, k);
      if (li >= 0) return choose(w, it, li, k);
    }
    beep();
  }
}

// ---- Point fields ----------------------------------------------------------

bool row_empty(const Win& w, const Field& f, int row) {
  const Span s = on_screen_span(w, f.row + row - 1, f.col, f.width);
  for (int c = s.first; c < s.last; ++c)
    if (s.at(c).ch != ' ') return false;
  return true;
}

// The first non-empty row from `from` going by step (+1 or -1), or 0.
int scan(const Win& w, const Field& f, int from, int step) {
  for (int r = from; r >= 1 && r <= f.rows; r += step)
    if (!row_empty(w, f, r)) return r;
  return 0;
}

// The row the bar goes to on entry: the current row, row 1 for one outside
// the page, the first filled row for an empty one; 0 when every row is
// empty (the current row then becomes the row entered on).
int entry_row(Win& w, const Field& f) {
  if (w.point_row < 1 || w.point_row > f.rows) w.point_row = 1;
  return row_empty(w, f, w.point_row) ? scan(w, f, 1, +1) : w.point_row;
}

Outcome run_point(Win& w, const Field& f) {
  const Item& it = w.item(f);
  int row = entry_row(w, f);
  if (row == 0) return {Exit::Return, 0};  // nothing to point at
  // The colours under the bar, by column on the screen; a bar is never
  // wider than the screen where it shows.
  std::array<std::uint8_t, kCols> under{};
  int under_count = 0;
  auto bar_on = [&] {
    const Span s = on_screen_span(w, f.row + row - 1, f.col, f.width);
    under_count = s.last - s.first;
    for (int c = s.first; c < s.last; ++c) {
      under[static_cast<std::size_t>(c - s.first)] = s.at(c).attr;
      if (it.color != kNoColor) s.at(c).attr = static_cast<std::uint8_t>(it.color);
    }
  };
  auto bar_off = [&] {
    const Span s = on_screen_span(w, f.row + row - 1, f.col, f.width);
    const int n = std::min(s.last - s.first, under_count);
    for (int i = 0; i < n; ++i) s.at(s.first + i).attr = under[static_cast<std::size_t>(i)];
    under_count = 0;
  };
  auto end = [&](Exit how, int k) {
    bar_off();
    w.point_row = row;
    return Outcome{how, k};
  };
  // One row towards the top (step -1) or the bottom (+1), over empty rows;
  // false when that runs past the edge, leaving row on the edge row.
  auto move = [&](int step) {
    int edge = step < 0 ? 1 : f.rows;
    if (row == edge) return false;
    int r = scan(w, f, row + step, step);
    if (r == 0) {
      bar_off();
      row = edge;
      return false;
    }
    bar_off();
    row = r;
    bar_on();
    return true;
  };
  bar_on();
  for (;;) {
    w.focus_row = w.abs_row(f.row + row - 1);
    int k = detail::next_key();
    if (alerted(w, k)) return end(Exit::Return, k);
    switch (k) {
      case key::Up:
        if (!move(-1)) return end(Exit::Return, k);
        continue;
      case key::Down:
        if (!move(+1)) return end(Exit::Return, k);
        continue;
      case key::Tab:
      case key::Right:
        if (!move(+1)) return end(Exit::Return, k);
        continue;
      case key::ShiftTab:
      case key::Left:
        if (!move(-1)) return end(Exit::Back, k);
        continue;
      case key::Home:
      case key::End: {
        int r = k == key::Home ? scan(w, f, 1, +1) : scan(w, f, f.rows, -1);
        bar_off();
        row = r;
        bar_on();
        continue;
      }
      case key::Esc:
        return end(Exit::Back, k);
      case key::Enter:
      case key::Backspace:
      case key::PgUp:
      case key::PgDn:
      case key::Ins:
      case key::Del:
      case key::CtrlPgUp:
      case key::CtrlPgDn:
        return end(Exit::Return, k);
      default:
        if (key::is_char(k)) return end(Exit::Return, k);
        beep();
    }
  }
}

// ---- Pause fields ----------------------------------------------------------

Outcome run_pause(Win& w, const Field& f) {
  const Item& it = w.item(f);
  std::string prompt = detail::to_cp437(it.text);
  std::vector<Cell> under;
  int r = w.abs_row(f.row);
  for (std::size_t i = 0; i < prompt.size(); ++i) {
    int c = w.abs_col(f.col) + static_cast<int>(i);
    under.push_back(detail::on_screen(r, c) ? detail::cell(r, c) : Cell{});
  }
  detail::put(r, w.abs_col(f.col), prompt, it.color, w.left + w.width - 1);
  w.focus_row = r;
  auto restore = [&] {
    for (std::size_t i = 0; i < under.size(); ++i) {
      int c = w.abs_col(f.col) + static_cast<int>(i);
      if (detail::on_screen(r, c)) detail::cell(r, c) = under[i];
    }
  };
  int k = detail::next_key();
  restore();
  if (!alerted(w, k) && (k == key::Esc || k == key::Up)) return {Exit::Back, k};
  return {Exit::Return, k};
}

// ---- The cycle -------------------------------------------------------------

// A field passed through by select_all(): completed as if by Enter, with the
// key code 0. refused is set for a blank required field, which is then
// edited.
Outcome pass(Win& w, const Field& f, bool& refused) {
  const Item& it = w.item(f);
  switch (f.kind) {
    case Kind::Entry: {
      std::string t = screen_text(w, f);
      if (it.flags & kUpper) std::transform(t.begin(), t.end(), t.begin(), upper);
      if ((it.flags & kRequired) && is_blank(t)) {
        refused = true;
        return {Exit::Return, 0};
      }
      return complete_entry(w, f, t, 0);
    }
    case Kind::Menu:
      if (it.items.empty()) return {Exit::Forward, 0};
      return choose(w, it, std::max(item_of_var(it), 0), 0);
    case Kind::Point:
      if (int row = entry_row(w, f); row != 0) w.point_row = row;
      return {Exit::Return, 0};
    default:
      return {Exit::Return, 0};
  }
}

Outcome interact(Win& w, const Field& f, bool refused) {
  switch (f.kind) {
    case Kind::Entry:
      return run_entry(w, f, refused);
    case Kind::Menu:
      return run_menu(w, f);
    case Kind::Point:
      return run_point(w, f);
    default:
      return run_pause(w, f);
  }
}

void remember_passed(Win& w, int n) {
  while (!w.passed.empty() && w.passed.back() >= n) w.passed.pop_back();
  w.passed.push_back(n);
}

int previous_passed(Win& w, int n) {
  while (!w.passed.empty() && w.passed.back() >= n) w.passed.pop_back();
  if (w.passed.empty()) return n > 1 ? n - 1 : 0;
  int p = w.passed.back();
  w.passed.pop_back();
  return p;
}

void finish(Win& w, int n, int k, bool stay) {
  const Field& f = w.fields[static_cast<std::size_t>(n - 1)];
  w.last = n;
  w.key = k;
  remember_passed(w, n);
  // A point field stays selected, except that a pass goes on past it.
  const bool point_stays = f.kind == Kind::Point && !(w.passing && n < field_count(w));
  if (w.passing && n == field_count(w)) w.passing = false;
  w.selected = stay || point_stays ? n : (n < field_count(w) ? n + 1 : 1);
  int row = f.kind == Kind::Point ? f.row + w.point_row - 1 : f.row;
  detail::set_reference(w.abs_row(row), w.abs_col(f.col), f.width);
}

}  // namespace

void accept() {
  Win& w = current();
  detail::State& st = detail::state();
  if (w.fields.empty()) {  // nothing to work on: the next key
    w.last = 0;
    w.key = detail::next_key();
    return;
  }
  for (;;) {
    int n = std::clamp(w.selected, 1, field_count(w));
    const Field& f = w.fields[static_cast<std::size_t>(n - 1)];
    const int cursor_row = st.cursor_row, cursor_col = st.cursor_col;
    const bool cursor_visible = st.cursor_visible;
    Outcome o{Exit::Return, 0};
    if (f.kind == Kind::Entry && f.hidden) {
      o = {Exit::Return, w.passing ? 0 : w.key};
    } else if (w.passing) {
      bool refused = false;
      o = pass(w, f, refused);
      if (refused) {
        w.passing = false;
        o = interact(w, f, true);
      }
    } else {
      o = interact(w, f, false);
    }
    if (f.kind == Kind::Entry) {
      st.cursor_row = cursor_row;
      st.cursor_col = cursor_col;
      st.cursor_visible = cursor_visible;
    }
    switch (o.how) {
      case Exit::Return:
        finish(w, n, o.key, false);
        return;
      case Exit::Forward:
        w.key = o.key;
        remember_passed(w, n);
        w.selected = n < field_count(w) ? n + 1 : 1;
        continue;
      case Exit::Back: {
        w.key = o.key;
        int prev = previous_passed(w, n);
        if (prev == 0) {  // nothing before: the field ends with that key
          finish(w, n, o.key, true);
          return;
        }
        w.selected = prev;
        continue;
      }
    }
  }
}

int field() {
  Win* w = current_or_null();
  return w ? w->last : 0;
}

std::string_view field_name() {
  Win* w = current_or_null();
  if (w == nullptr || w->last < 1 || w->last > field_count(*w)) return {};
  return w->item(w->fields[static_cast<std::size_t>(w->last - 1)]).name;
}

int field_number(std::string_view name) {
  Win* w = current_or_null();
  if (w == nullptr || name.empty()) return 0;
  for (std::size_t i = 0; i < w->fields.size(); ++i)
    if (w->item(w->fields[i]).name == name) return static_cast<int>(i) + 1;
  return 0;
}

int keycode() {
  Win* w = current_or_null();
  return w ? w->key : 0;
}

int next_field() {
  Win* w = current_or_null();
  return w ? w->selected : 0;
}

int choice() {
  Win* w = current_or_null();
  if (w == nullptr) return 0;
  if (w->last >= 1 && w->last <= field_count(*w) &&
      w->fields[static_cast<std::size_t>(w->last - 1)].kind == Kind::Point)
    return w->point_row;
  return w->menu_choice;
}

const MenuItem* chosen_item() {
  Win* w = current_or_null();
  if (w == nullptr || w->last < 1 || w->last > field_count(*w)) return nullptr;
  const Field& f = w->fields[static_cast<std::size_t>(w->last - 1)];
  const Item& it = w->item(f);
  if (f.kind != Kind::Menu || w->menu_choice < 1 || w->menu_choice > static_cast<int>(it.items.size()))
    return nullptr;
  return &it.items[static_cast<std::size_t>(w->menu_choice - 1)];
}

void select(int n) {
  Win& w = current();
  w.selected = n;
  w.passing = false;
}

int named_field(std::string_view name) {
  const int n = field_number(name);
  if (n == 0) detail::fatal("NO FIELD " + std::string(name));
  return n;
}

void select(std::string_view name) { select(named_field(name)); }

void select_current() {
  Win& w = current();
  select(w.last >= 1 ? w.last : 1);
}

void select_relative(int k) {
  Win& w = current();
  select((w.last >= 1 ? w.last : 1) + k);
}

void select_all() {
  Win& w = current();
  w.passing = true;
  w.key = 0;
}

Pass accept_pass(const PassOptions& options) {
  clear_alerts();
  alert(key::CtrlEsc);
  alert(key::CtrlEnter);
  for (int k : options.alerts) alert(k);
  accept();
  if (keycode() == key::CtrlEsc) return Pass::kLeave;
  if (keycode() == key::CtrlEnter && (options.ctrl_enter_field == 0 || field() != options.ctrl_enter_field)) {
    update();
    select_current();
    select_all();
    return Pass::kAgain;
  }
  return Pass::kField;
}

void cycle(PassOptions& options, void* context, PassHook top, FieldHandler handle) {
  for (;;) {
    if (top != nullptr) top(context);
    const Pass pass = accept_pass(options);
    if (pass == Pass::kLeave) return;
    if (pass == Pass::kAgain) continue;
    if (handle(context) == Step::kReturn) return;
  }
}

namespace {
void draw_display(const Win& w, std::size_t i) {
  const Screen& s = *w.screen;
  const Item& it = s.items[i];
  int row = it.row;
  if (int g = w.group_of[i]; g >= 0) {
    int rows = std::max(s.items[static_cast<std::size_t>(g)].rows, 1);
    row += std::clamp(w.point_row, 1, rows) - 1;
  }
  if (static_cast<int>(it.var.size()) >= it.cols) {  // the usual case: no blanks to add
    detail::put(w.abs_row(row), w.abs_col(it.col),
                std::string_view(it.var.data(), static_cast<std::size_t>(it.cols)), it.color,
                w.left + w.width - 1);
    return;
  }
  std::string t = padded(it.var, it.cols);
  detail::put(w.abs_row(row), w.abs_col(it.col), t, it.color, w.left + w.width - 1);
}

void draw_display_fields(Win& w) {
  const Screen& s = *w.screen;
  for (std::size_t i = 0; i < s.items.size(); ++i)
    if (s.items[i].kind == Kind::Display) draw_display(w, i);
}
}  // namespace

void display_fields() { draw_display_fields(current()); }

void display() {
  Win& w = current();
  draw_display_fields(w);
  for (const Field& f : w.fields) {
    const Item& it = w.item(f);
    if (f.kind == Kind::Entry && !f.hidden)
      draw_entry(w, f, std::string_view(it.var.data(), it.var.size()), false);
    if (f.kind == Kind::Menu) draw_menu(w, it, item_of_var(it));
  }
}

void display(std::span<const char> var) {
  Win& w = current();
  const Screen& s = *w.screen;
  for (std::size_t i = 0; i < s.items.size(); ++i)
    if (s.items[i].kind == Kind::Display && s.items[i].var.data() == var.data()) draw_display(w, i);
}

void update() {
  Win& w = current();
  for (const Field& f : w.fields)
    if (f.kind == Kind::Entry && !f.hidden) store(w.item(f).var, screen_text(w, f));
}

void alert(int code) { alert(code, code); }

void alert(int low, int high) {
  Win& w = current();
  if (w.alerts.size() < 16) w.alerts.emplace_back(std::min(low, high), std::max(low, high));
}

void clear_alerts() { current().alerts.clear(); }

namespace {
const Field* field_at(int n) {
  Win* w = current_or_null();
  if (w == nullptr || n < 1 || n > field_count(*w)) return nullptr;
  return &w->fields[static_cast<std::size_t>(n - 1)];
}
}  // namespace

int field_row(int n) {
  const Field* f = field_at(n);
  return f ? f->row : 0;
}

int field_col(int n) {
  const Field* f = field_at(n);
  return f ? f->col : 0;
}

int field_height(int n) { return field_at(n) ? 1 : 0; }

int field_width(int n) {
  const Field* f = field_at(n);
  return f ? f->width : 0;
}

void set_choice(int row) {
  if (Win* w = current_or_null()) w->point_row = row;
}

}  // namespace screen

namespace screen {
bool numeric_keypad() { return detail::state().numeric_keypad; }
}  // namespace screen
