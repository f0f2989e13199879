// The 24 rows an 80x24 terminal shows of the 25-row screen: the focus (the
// bar of a list, the menu item under the bar, the entry field and its
// cursor) and any box over it are always among them; rows 1-24 show
// whenever the focus allows, and the view moves by one row only when the
// focus needs row 25.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "screen/keys.h"
#include "screen/screen.h"
#include "tests/screen/cycle_fixture.h"
#include "tests/support/harness.h"

namespace {

char g_cell[11];
char g_menu[8];
char g_entry[6];

// A list of a 25-row window whose rows run from row 2 down to row 25.
const screen::Screen& tall_list() {
  // clang-format off
  static const screen::Screen s = {25, 80, 0x07, 0, 0, {
    screen::text   (1, 2, 0x0E, "TITLE"),
    screen::hidden (2, 2),
    screen::hidden (2, 2),
    screen::repeat (2, 24),
    screen::display(2, 2, 10, std::span<char>(g_cell, 10)),
    screen::point  (2, 2, 10, 0x70),
  }, ""};
  // clang-format on
  return s;
}

// A menu with an item on row 25, then an entry field on row 25.
const screen::Screen& low_fields() {
  // clang-format off
  static const screen::Screen s = {25, 80, 0x07, 0, 0, {
    screen::text  (1, 2, 0x0E, "TITLE"),
    screen::hidden(3, 5),
    screen::hidden(3, 5),
    screen::menu  (3, 5, std::span<char>(g_menu, 7), screen::kWrap, {
      {3, 5, " Top ",    0x17, 0x70},
      {25, 5, " Bottom ", 0x17, 0x70},
    }),
    screen::entry (25, 40, 5, std::span<char>(g_entry, 5), 0x70),
  }, "VIEW"};
  // clang-format on
  return s;
}

void fill_list() {
  for (int i = 1; i <= 24; ++i) {
    std::memset(g_cell, ' ', 10);
    const std::string t = "Row " + std::to_string(i + 1);
    std::memcpy(g_cell, t.data(), t.size());
    screen::set_choice(i);
    screen::display();
  }
  screen::set_choice(1);
}

// The bar's row on the screen: the row whose first cell has the bar colour.
int bar_row(const Harness& h) {
  for (int r = 1; r <= 25; ++r)
    if (h.color(r, 2) == 0x70) return r;
  return 0;
}

TEST(View, ListBarOnRow25MovesTheViewOneRowAndBackOnlyWhenNeeded) {
  cycle::reset(tall_list());
  cycle::g_before = fill_list;
  cycle::g_on_field = [] { return cycle::pre_field_stop(); };
  Harness h;
  h.start(cycle::run_cycle);
  EXPECT_EQ(bar_row(h), 2);
  EXPECT_EQ(h.view_top(), 1);
  for (int row = 3; row <= 24; ++row) {
    h.keys("Down");
    ASSERT_EQ(bar_row(h), row);
    EXPECT_EQ(h.view_top(), 1) << "bar on row " << row;
  }
  h.keys("Down");
  EXPECT_EQ(bar_row(h), 25);
  EXPECT_EQ(h.view_top(), 2);  // rows 2-25: the bar in view
  EXPECT_EQ(h.text(25, 2, 6), "Row 25");
  h.keys("Up");
  EXPECT_EQ(bar_row(h), 24);
  EXPECT_EQ(h.view_top(), 1);  // rows 1-24 again as soon as the bar allows
  h.keys("C-Esc");
  EXPECT_TRUE(h.finished());
}

TEST(View, MenuItemAndEntryFieldOnRow25AndABoxOverThem) {
  std::memset(g_menu, ' ', sizeof g_menu);
  std::memset(g_entry, ' ', sizeof g_entry);
  cycle::reset(low_fields());
  cycle::g_on_field = [] {
    if (screen::field() == 2) screen::select(screen::keycode() == key::Esc ? 1 : 3);
    if (screen::field() == 4 && screen::keycode() == key::Enter) screen::stop("A MESSAGE");
    return false;
  };
  Harness h;
  h.start(cycle::run_cycle);
  EXPECT_EQ(h.view_top(), 1);  // the menu's bar on " Top ", row 3
  h.keys("Down");
  EXPECT_EQ(h.color(25, 6), 0x70);
  EXPECT_EQ(h.view_top(), 2);  // " Bottom " under the bar
  h.keys("F1");                // the help window (rows 3-23) over it
  EXPECT_TRUE(h.contains("Help")) << h.dump();
  EXPECT_EQ(h.view_top(), 1);
  h.keys("Esc");
  EXPECT_EQ(h.view_top(), 2);
  h.keys("Enter");  // " Bottom " chosen: on to the entry field
  EXPECT_TRUE(h.cursor_visible());
  ASSERT_EQ(h.cursor_row(), 25) << h.dump();
  EXPECT_EQ(h.view_top(), 2);  // the entry field and its cursor in view
  h.keys("Enter");             // the stop box, rows 10-16
  EXPECT_TRUE(h.contains("Program Stop")) << h.dump();
  EXPECT_EQ(h.view_top(), 1);
  h.keys("Enter");
  EXPECT_EQ(h.view_top(), 2);
  h.keys("C-Esc");
  EXPECT_TRUE(h.finished());
}

}  // namespace
