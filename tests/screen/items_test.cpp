// Box and divider items, named fields and the menu cycle with the actions
// its items carry.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screen/keys.h"
#include "screen/menu_cycle.h"
#include "screen/screen.h"
#include "tests/support/harness.h"
#include "tests/support/screen_checks.h"

namespace {

using screen::Line;

// A window of 9 by 30 at row 3, column 5: the items' positions are window
// positions, the harness reads absolute ones.
constexpr int kTop = 3, kLeft = 5;

// The screen show() opens; it waits for a key on it.
const screen::Screen* g_shown = nullptr;
void show() {
  screen::Window w(*g_shown);
  screen::wait_key();
}

const screen::Screen& boxes() {
  // clang-format off
  static const screen::Screen s = {9, 30, 0x17, kTop, kLeft, {
    screen::area   (1,  1, 9, 30, 0x17),
    screen::box    (1,  1, 9, 16, screen::kNoColor, Line::kSingle, {.top = {5, 9}, .bottom = {12, 14}, .sides = {4, 5}}),
    screen::divider(7,  1,    16, screen::kNoColor, Line::kSingle),
    screen::box    (1, 18, 5, 13, 0x1E,             Line::kDouble),
    screen::divider(3, 18,    13, 0x1E,             Line::kDouble),
  }, ""};
  // clang-format on
  return s;
}

TEST(BoxItem, DrawsItsLinesCornersGapsAndDividers) {
  Harness h;
  g_shown = &boxes();
  h.start(show);
  ASSERT_TRUE(h.waiting());
  struct Row {
    int row;
    const char* text;
  };
  // clang-format off
  const std::vector<Row> rows = {
    {1, "┌───     ──────┐ ╔═══════════╗"},
    {2, "│              │ ║           ║"},
    {3, "│              │ ╠═══════════╣"},
    {4, "                 ║           ║"},
    {5, "                 ╚═══════════╝"},
    {6, "│              │              "},
    {7, "├──────────────┤              "},
    {8, "│              │              "},
    {9, "└──────────   ─┘              "},
  };
  // clang-format on
  for (const Row& r : rows) {
    SCOPED_TRACE("window row " + std::to_string(r.row));
    EXPECT_EQ(h.text(kTop + r.row - 1, kLeft, 30), r.text);
  }
  // Without a colour of its own a box keeps the colour below it.
  EXPECT_EQ(h.color(kTop, kLeft), 0x17);
  EXPECT_EQ(h.color(kTop + 6, kLeft + 15), 0x17);
  EXPECT_EQ(h.color(kTop, kLeft + 17), 0x1E);
  EXPECT_EQ(h.color(kTop + 2, kLeft + 29), 0x1E);
  EXPECT_EQ(h.color(kTop + 1, kLeft + 20), 0x17) << "inside the box the colour stays";
}

// Texts without a colour of their own over a frame, an area and another
// text: each takes the colour the areas left under it, the window's own
// where no area lies.
const screen::Screen& titled_frame() {
  // clang-format off
  static const screen::Screen s = {9, 30, 0x4F, kTop, kLeft, {
    screen::area(2,  1, 3, 30, 0x47),
    screen::box (1,  1, 9, 30, 0x48, Line::kSingle, {.top = {5, 14}}),
    screen::text(1,  6,    screen::kNoColor, "Title"),
    screen::text(1, 16,    screen::kNoColor, "On line"),
    screen::text(3,  1,    0x1E,             "Over"),
    screen::text(3,  1,    screen::kNoColor, "Area"),
    screen::text(1, 24,    0x4E,             "Own"),
  }, ""};
  // clang-format on
  return s;
}

TEST(TextItem, WithoutAColourTakesTheAreaColourNotThatOfWhatIsDrawnBelow) {
  Harness h;
  g_shown = &titled_frame();
  h.start(show);
  ASSERT_TRUE(h.waiting());
  expect_spot(h, {kTop, kLeft + 5, "Title", 0x4F});     // in the frame's gap
  expect_spot(h, {kTop, kLeft + 15, "On line", 0x4F});  // over the frame's line
  expect_spot(h, {kTop + 2, kLeft, "Area", 0x47});      // over a text of another colour
  expect_spot(h, {kTop, kLeft + 23, "Own", 0x4E});
  EXPECT_EQ(h.color(kTop, kLeft + 14), 0x48) << "the line itself";
  EXPECT_EQ(h.color(kTop + 2, kLeft + 29), 0x48) << "the side over the area";
}

// A title box standing on a larger box, and a line down the larger one:
// where lines meet they join.
const screen::Screen& joined_boxes() {
  // clang-format off
  static const screen::Screen s = {9, 30, 0x07, kTop, kLeft, {
    screen::box         (1,  8, 3,  9, 0x01, Line::kSingle),
    screen::box         (3,  1, 6, 23, 0x01, Line::kSingle),
    screen::divider_down(3, 12, 6,     0x01, Line::kSingle),
    screen::divider     (5, 12,    12, 0x01, Line::kSingle),
    screen::box         (1, 25, 4,  6, 0x01, Line::kDouble),
    screen::divider_down(1, 27, 4,     0x01, Line::kDouble),
  }, ""};
  // clang-format on
  return s;
}

TEST(BoxItem, LinesJoinWhereTheyMeet) {
  Harness h;
  g_shown = &joined_boxes();
  h.start(show);
  ASSERT_TRUE(h.waiting());
  // clang-format off
  const std::vector<std::string> rows = {
    "       ┌───────┐        ╔═╦══╗",
    "       │       │        ║ ║  ║",
    "┌──────┴───┬───┴──────┐ ║ ║  ║",
    "│          │          │ ╚═╩══╝",
    "│          ├──────────┤       ",
    "│          │          │       ",
    "│          │          │       ",
    "└──────────┴──────────┘       ",
  };
  // clang-format on
  for (std::size_t r = 0; r < rows.size(); ++r) {
    SCOPED_TRACE("window row " + std::to_string(r + 1));
    EXPECT_EQ(h.text(kTop + static_cast<int>(r), kLeft, 30), rows[r]);
  }
}

// Three named fields and an unnamed one; the procedure logs the name of
// each field accepted and selects by name.
std::vector<std::string> g_names;
int g_number_of_second = 0;

void named_fields() {
  static std::string a(4, ' '), b(4, ' ');
  // clang-format off
  static const screen::Screen s = {25, 80, 0x07, 0, 0, {
    screen::entry (2, 2, 4, a, 0x70).named("first"),
    screen::entry (3, 2, 4, b, 0x70).named("second"),
    screen::hidden(4, 2),
    screen::hidden(5, 2).named("last"),
  }, ""};
  // clang-format on
  screen::Window w(s);
  g_number_of_second = screen::field_number("second");
  for (;;) {
    screen::accept();
    const std::string_view name = screen::field_name();
    g_names.emplace_back(name.empty() ? "(none)" : name);
    if (name == "last") return;
    if (name == "first" && screen::keycode() == key::Down) screen::select("last");
    if (screen::keycode() == key::Esc) screen::select("nowhere");
  }
}

TEST(NamedFields, AreToldAndSelectedByName) {
  g_names.clear();
  Harness h;
  h.start(named_fields);
  EXPECT_EQ(g_number_of_second, 2);
  h.keys("Enter Enter");
  EXPECT_EQ(g_names, (std::vector<std::string>{"first", "second", "(none)", "last"}));
  EXPECT_TRUE(h.finished());

  g_names.clear();
  Harness jump;
  jump.start(named_fields);
  jump.keys("Tab");  // the first field ends with Tab, so on to the second
  jump.keys("Up");   // back to the first, which Down now ends
  jump.keys("Down");
  EXPECT_EQ(g_names, (std::vector<std::string>{"first", "first", "last"}));
  EXPECT_TRUE(jump.finished());
}

TEST(NamedFields, SelectingANameNoFieldHasStopsTheProgram) {
  g_names.clear();
  Harness h;
  h.start(named_fields);
  h.keys("Esc");  // Esc on the first field returns it with Esc
  EXPECT_TRUE(h.contains("'NO FIELD nowhere'"));
  h.keys("Enter");
  EXPECT_TRUE(h.finished());
}

// The menu cycle: what each item carries decides what choosing it does.
int g_calls = 0, g_opened_before_first_key = 0;
std::string g_menu_var(32, ' ');

void count_call() { ++g_calls; }
void note_open() { g_opened_before_first_key = screen::field() == 0 ? 1 : -1; }

void small_menu() {
  // clang-format off
  static const screen::Screen s = {25, 80, 0x07, 0, 0, {
    screen::hidden(2, 40).named(screen::kFirstStop),
    screen::hidden(2, 40).named(screen::kPreMenuStop),
    screen::menu  (2, 40, g_menu_var, screen::kWrap, {
      {4, 10, " Call ",  0x4F, 0x70, count_call},
      {6, 10, " Beep ",  0x4F, 0x70},
      {8, 10, " Leave ", 0x4F, 0x70, nullptr, screen::kLeaves},
    }).named(screen::kMenuField),
  }, ""};
  // clang-format on
  screen::menu_cycle(s, g_menu_var, note_open);
}

TEST(MenuCycle, RunsTheChosenItemsOwnAction) {
  g_calls = 0;
  g_opened_before_first_key = 0;
  g_menu_var = "left over";
  g_menu_var.resize(32, ' ');
  Harness h;
  h.start(small_menu);
  EXPECT_EQ(g_opened_before_first_key, 1);
  EXPECT_EQ(g_menu_var, std::string(32, ' ')) << "the variable starts blank";
  h.keys("Enter");
  EXPECT_EQ(g_calls, 1);
  EXPECT_TRUE(h.waiting()) << "after the call the menu waits again";
  h.keys("Down Enter");
  EXPECT_EQ(h.beeps(), 1) << "an item without an action only beeps";
  EXPECT_EQ(g_calls, 1);
  h.keys("Down Enter");
  EXPECT_TRUE(h.finished()) << "an item that leaves ends the menu";
}

TEST(MenuCycle, EscBacksOutThroughThePreMenuStopAndCtrlEscLeavesAtOnce) {
  g_calls = 0;
  expect_each_way_out(small_menu, {"Esc", "Down Esc", "Down C-Esc"});
  EXPECT_EQ(g_calls, 0) << "nothing chosen on the way out";
}

}  // namespace
