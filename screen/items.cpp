// The item builders of screen descriptions.

#include "screen/items.h"

#include <string>
#include <utility>

#include "screen/output.h"

namespace screen {

// Builds the Item values that a Screen description lists: each builder starts from a default Item,
// sets its kind and fills in the members that kind uses, leaving the rest at their defaults.
// Nothing is drawn or checked here. Text and variables are kept as views, not copies, so what they
// point to must outlive the Item; a string made by repeated() has to be stored before its text is
// passed on.
std::string repeated(std::string_view text, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += text;
  return out;
}

Item area(int row, int col, int rows, int cols, Color color) {
  Item i;
  i.kind = Kind::Area;
  i.row = row;
  i.col = col;
  i.rows = rows;
  i.cols = cols;
  i.color = color;
  return i;
}

Item text(int row, int col, Color color, std::string_view t) { return text_down(row, col, 1, color, t); }

Item text_down(int row, int col, int rows, Color color, std::string_view t) {
  Item i;
  i.kind = Kind::Text;
  i.row = row;
  i.col = col;
  i.rows = rows;
  i.color = color;
  i.text = t;
  return i;
}

Item box(int row, int col, int rows, int cols, Color color, Line line, BoxGaps gaps) {
  Item i = area(row, col, rows, cols, color);
  i.kind = Kind::Box;
  i.line = line;
  i.gaps = gaps;
  return i;
}

Item divider(int row, int col, int cols, Color color, Line line) {
  Item i = area(row, col, 1, cols, color);
  i.kind = Kind::Divider;
  i.line = line;
  return i;
}

// Built as a divider one column wide whose single row is then stretched: rows 10 gives 10 rows by
// 1 column.
Item divider_down(int row, int col, int rows, Color color, Line line) {
  Item i = divider(row, col, 1, color, line);
  i.rows = rows;
  return i;
}

Item display(int row, int col, int width, std::span<char> var, Color color) {
  Item i;
  i.kind = Kind::Display;
  i.color = color;
  i.row = row;
  i.col = col;
  // A width of 0 or less takes the variable's full size: a 30-byte span with width 0 gives 30
  // columns.
  i.cols = width > 0 ? width : static_cast<int>(var.size());
  i.var = var;
  i.color = color;
  return i;
}

Item entry(int row, int col, int width, std::span<char> var, Color selected, int flags) {
  Item i;
  i.kind = Kind::Entry;
  i.row = row;
  i.col = col;
  i.cols = width;
  i.var = var;
  i.color = selected;
  i.flags = flags;
  return i;
}

// Still of kind Entry, so it takes a field number in item order like any other field.
Item hidden(int row, int col) { return entry(row, col, 0, {}, kNoColor, 0); }

Item menu(int row, int col, std::span<char> var, int flags, std::vector<MenuItem> items) {
  Item i;
  i.kind = Kind::Menu;
  i.row = row;
  i.col = col;
  i.var = var;
  i.flags = flags;
  // The vector is moved in, but each MenuItem's text remains a view.
  i.items = std::move(items);
  return i;
}

Item point(int row, int col, int width, Color selected) {
  Item i;
  i.kind = Kind::Point;
  i.row = row;
  i.col = col;
  i.cols = width;
  i.color = selected;
  return i;
}

Item pause(int row, int col, std::string_view prompt, Color color) {
  Item i;
  i.kind = Kind::Pause;
  i.row = row;
  i.col = col;
  i.text = prompt;
  i.color = color;
  return i;
}

Item repeat(int row, int rows) {
  Item i;
  i.kind = Kind::Repeat;
  i.row = row;
  i.rows = rows;
  return i;
}

}  // namespace screen
