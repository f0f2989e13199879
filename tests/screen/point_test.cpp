#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "screen/keys.h"
#include "screen/screen.h"
#include "tests/screen/cycle_fixture.h"
#include "tests/support/harness.h"

namespace {

using cycle::Step;

char g_cell[11];
std::vector<std::string> g_rows;  // the list rows shown before the cycle
int g_start_row = 1;

// A list of five rows at window rows 3..7, columns 2..11, and one more
// display field right of the bar (outside it).
const screen::Screen& list_screen() {
  static char extra[5];
  // clang-format off
  static const screen::Screen s = {25, 80, 0x07, 0, 0, {
    screen::area   (3, 2, 5, 14, 0x17),
    screen::hidden (3, 2),
    screen::hidden (3, 2),
    screen::repeat (3, 5),
    screen::display(3, 2, 10, std::span<char>(g_cell, 10)),
    screen::display(3, 12, 4, std::span<char>(extra, 4)),
    screen::point  (3, 2, 10, 0x70),
  }, ""};
  // clang-format on
  return s;
}

void fill_rows() {
  for (std::size_t i = 0; i < g_rows.size(); ++i) {
    std::memset(g_cell, ' ', 10);
    std::memcpy(g_cell, g_rows[i].data(), std::min<std::size_t>(g_rows[i].size(), 10));
    screen::set_choice(static_cast<int>(i) + 1);
    screen::display();
  }
  screen::set_choice(g_start_row);
}

bool on_field() {
  cycle::pre_field_stop();
  return screen::field() == 3 && screen::keycode() == 0;  // nothing to point at
}

const std::vector<std::string> kFull = {"Adams", "Baker", "Clark", "Dodd", "Evans"};
const std::vector<std::string> kShort = {"Adams", "Baker"};

struct Case {
  const char* keys;
  std::vector<std::string> rows;
  int start;
  Step first;  // the first accept after the keys (field 3 unless it went back)
  int beeps;
};

TEST(PointField, KeysAndRows) {
  // clang-format off
  const std::vector<Case> cases = {
    {"Down Down Enter",       kFull,  1, {3, key::Enter,    3, 3}, 0},
    {"Up",                    kFull,  1, {3, key::Up,       1, 3}, 0},  // Up on row 1 ends it
    {"Up Enter",              kFull,  3, {3, key::Enter,    2, 3}, 0},  // ...on row 3 it moves
    {"Down Down Down Down Down", kFull, 1, {3, key::Down,   5, 3}, 0},  // Down on the last row ends it
    {"Down Down",             kShort, 1, {3, key::Down,     5, 3}, 0},  // over the empty rows
    {"End Enter",             kShort, 1, {3, key::Enter,    2, 3}, 0},  // End: last non-empty
    {"End Home Enter",        kFull,  4, {3, key::Enter,    1, 3}, 0},
    {"Enter",                 kShort, 4, {3, key::Enter,    1, 3}, 0},  // empty current row: first row
    {"Enter",                 kFull,  0, {3, key::Enter,    1, 3}, 0},  // row 0: row 1
    {"Enter",                 kFull,  9, {3, key::Enter,    1, 3}, 0},  // beyond the page: row 1
    {"Enter",                 kFull,  4, {3, key::Enter,    4, 3}, 0},
    {"Tab Right Enter",       kFull,  1, {3, key::Enter,    3, 3}, 0},
    {"End Tab",               kFull,  1, {3, key::Tab,      5, 3}, 0},  // Tab on the last row ends it
    {"End Right",             kFull,  1, {3, key::Right,    5, 3}, 0},
    {"Tab Tab",               kShort, 1, {3, key::Tab,      5, 3}, 0},
    {"S-Tab",                 kFull,  1, {2, key::ShiftTab, 0, 3}, 0},  // back to the pre-field stop
    {"Left",                  kFull,  1, {2, key::Left,     0, 3}, 0},
    {"Left Enter",            kFull,  2, {3, key::Enter,    1, 3}, 0},
    {"Esc",                   kFull,  3, {2, key::Esc,      0, 3}, 0},
    {"Backspace",             kFull,  2, {3, key::Backspace, 2, 3}, 0},
    {"PgUp",                  kFull,  2, {3, key::PgUp,     2, 3}, 0},
    {"PgDn",                  kFull,  2, {3, key::PgDn,     2, 3}, 0},
    {"Ins",                   kFull,  2, {3, key::Ins,      2, 3}, 0},
    {"Del",                   kFull,  2, {3, key::Del,      2, 3}, 0},
    {"C-PgUp",                kFull,  2, {3, key::CtrlPgUp, 2, 3}, 0},
    {"C-PgDn",                kFull,  2, {3, key::CtrlPgDn, 2, 3}, 0},
    {"s",                     kFull,  2, {3, 's',           2, 3}, 0},
    {"C-Enter",               kFull,  2, {3, key::CtrlEnter, 2, 3}, 0},  // alerted
    {"F2 Home C-A Enter",     kFull,  2, {3, key::Enter,    1, 3}, 2},  // other keys beep
    {"Down Enter",            {"Adams", "", "Clark"}, 1, {3, key::Enter, 3, 3}, 0},  // skips the empty row
    {"Down Up Enter",         {"Adams", "", "Clark"}, 1, {3, key::Enter, 1, 3}, 0},
    {"Enter",                 {"", "", "Clark"}, 1, {3, key::Enter, 3, 3}, 0},
  };
  // clang-format on
  for (const Case& c : cases) {
    cycle::reset(list_screen());
    cycle::g_before = fill_rows;
    cycle::g_on_field = on_field;
    g_rows = c.rows;
    g_start_row = c.start;
    Harness h;
    h.start(cycle::run_cycle);
    ASSERT_EQ(cycle::g_log.size(), 2u) << c.keys;
    h.keys(c.keys);
    ASSERT_GT(cycle::g_log.size(), 2u) << c.keys << "\n" << h.dump();
    EXPECT_EQ(cycle::g_log[2], c.first) << c.keys << " from row " << c.start;
    EXPECT_EQ(h.beeps(), c.beeps) << c.keys;
  }
}

TEST(PointField, AllRowsEmptyEndsAtOnce) {
  // The current row as on entry: a row outside the page goes to row 1.
  struct Start {
    int row, choice;
  };
  for (Start s : {Start{1, 1}, Start{3, 3}, Start{0, 1}, Start{9, 1}}) {
    cycle::reset(list_screen());
    cycle::g_before = fill_rows;
    cycle::g_on_field = on_field;
    g_rows = {};
    g_start_row = s.row;
    Harness h;
    h.start(cycle::run_cycle);
    EXPECT_TRUE(h.finished()) << "from row " << s.row;
    ASSERT_EQ(cycle::g_log.size(), 3u) << "from row " << s.row;
    EXPECT_EQ(cycle::g_log[2], (Step{3, 0, s.choice, 3})) << "from row " << s.row;
    EXPECT_EQ(h.beeps(), 0);
  }
}

TEST(PointField, PassedThroughAsIfEnteredAndEndedWithEnter) {
  struct Pass {
    std::vector<std::string> rows;
    int start, choice;
  };
  // clang-format off
  const Pass cases[] = {
    {kFull,             2, 2},
    {kFull,             9, 1},  // beyond the page: row 1
    {{"", "", "Clark"}, 1, 3},  // an empty row: the first filled one
    {kShort,            4, 1},
    {{},                3, 3},  // nothing to point at: the row stays
  };
  // clang-format on
  for (const Pass& c : cases) {
    cycle::reset(list_screen());
    cycle::g_before = [] {
      fill_rows();
      screen::select_all();
    };
    cycle::g_on_field = [] { return screen::field() == 3; };
    g_rows = c.rows;
    g_start_row = c.start;
    Harness h;
    h.start(cycle::run_cycle);
    EXPECT_TRUE(h.finished()) << "from row " << c.start;
    ASSERT_EQ(cycle::g_log.size(), 3u) << "from row " << c.start;
    EXPECT_EQ(cycle::g_log[2], (Step{3, 0, c.choice, 3})) << "from row " << c.start;
  }
}

// The point field with one more field after it: a pass goes on to that one.
TEST(PointField, APassGoesOnPastIt) {
  // clang-format off
  static const screen::Screen s = {25, 80, 0x07, 0, 0, {
    screen::hidden (3, 2),
    screen::repeat (3, 5),
    screen::display(3, 2, 10, std::span<char>(g_cell, 10)),
    screen::point  (3, 2, 10, 0x70),
    screen::repeat (0, 0),
    screen::hidden (9, 2),
  }, ""};
  // clang-format on
  cycle::reset(s);
  cycle::g_before = [] {
    fill_rows();
    screen::select_all();
  };
  static int accepts;
  accepts = 0;
  cycle::g_on_field = [] { return screen::field() == 3 || ++accepts > 5; };
  g_rows = kFull;
  g_start_row = 2;
  Harness h;
  h.start(cycle::run_cycle);
  ASSERT_GE(cycle::g_log.size(), 3u);
  EXPECT_EQ(cycle::g_log[1], (Step{2, 0, 2, 3}));
  EXPECT_EQ(cycle::g_log[2], (Step{3, 0, 0, 1})) << "the run goes on to field 3";
  EXPECT_TRUE(h.finished());
}

TEST(PointField, TextOutsideTheBarDoesNotFillARow) {
  cycle::reset(list_screen());
  cycle::g_before = [] {
    fill_rows();
    screen::show(4, 12, "xx");  // right of the bar on row 2
  };
  cycle::g_on_field = on_field;
  g_rows = {"Adams", "", "Clark"};
  g_start_row = 1;
  Harness h;
  h.start(cycle::run_cycle);
  h.keys("Down Enter");
  EXPECT_EQ(cycle::g_log[2].choice, 3);
}

TEST(PointField, BarInTheSelectionColourWhileWaiting) {
  cycle::reset(list_screen());
  cycle::g_before = fill_rows;
  cycle::g_on_field = on_field;
  g_rows = kFull;
  g_start_row = 2;
  Harness h;
  h.start(cycle::run_cycle);
  EXPECT_EQ(h.text(4, 2, 10), "Baker     ");
  for (int c = 2; c <= 11; ++c) EXPECT_EQ(h.color(4, c), 0x70) << c;
  EXPECT_EQ(h.color(4, 12), 0x17) << "the bar is as wide as the point field";
  EXPECT_EQ(h.color(3, 2), 0x17);
  h.keys("Down");
  EXPECT_EQ(h.color(4, 2), 0x17) << "the row is redrawn as it was";
  EXPECT_EQ(h.color(5, 2), 0x70);
  h.keys("Home Left");  // row 1: back to the pre-field stop, and straight back
  EXPECT_EQ(cycle::last(), (Step{2, key::Left, 0, 3}));
  EXPECT_EQ(h.color(3, 2), 0x70);
  EXPECT_EQ(h.color(5, 2), 0x17);
  EXPECT_FALSE(h.finished());
}

TEST(PointField, DisplayInTheGroupWritesTheCurrentRow) {
  cycle::reset(list_screen());
  cycle::g_before = [] {
    fill_rows();
    std::memcpy(g_cell, "Zimmer    ", 10);
    screen::set_choice(4);
    screen::display();
    screen::set_choice(1);
  };
  cycle::g_on_field = on_field;
  g_rows = kFull;
  g_start_row = 1;
  Harness h;
  h.start(cycle::run_cycle);
  EXPECT_EQ(h.text(6, 2, 10), "Zimmer    ");
  EXPECT_EQ(h.text(5, 2, 10), "Clark     ");
  EXPECT_EQ(screen::field_row(3), 3);
}

}  // namespace
