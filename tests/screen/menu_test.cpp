#include <gtest/gtest.h>

#include <cstring>

#include "screen/keys.h"
#include "screen/screen.h"
#include "tests/screen/cycle_fixture.h"
#include "tests/support/harness.h"

namespace {

using cycle::Step;

char g_var[9];

std::span<char> var() { return {g_var, 8}; }
void set_var(const char* v) {
  std::memset(g_var, ' ', 8);
  std::memcpy(g_var, v, std::strlen(v));
}

// Three items down one column, at window rows 3..5, column 5.
const screen::Screen& column_menu(int flags) {
  // clang-format off
  static const screen::Screen wrap = {25, 80, 0x07, 0, 0, {
    screen::hidden(3, 5),
    screen::hidden(3, 5),
    screen::menu  (3, 5, var(), screen::kWrap, {
      {3, 5, " One ",   0x17, 0x70},
      {4, 5, " Two ",   0x17, 0x70},
      {5, 5, " Three ", 0x17, 0x70},
    }),
  }, ""};
  static const screen::Screen plain = {25, 80, 0x07, 0, 0, {
    screen::hidden(3, 5),
    screen::hidden(3, 5),
    screen::menu  (3, 5, var(), 0, {
      {3, 5, " One ",   0x17, 0x70},
      {4, 5, " Two ",   0x17, 0x70},
      {5, 5, " Three ", 0x17, 0x70},
    }),
  }, ""};
  // clang-format on
  return flags & screen::kWrap ? wrap : plain;
}

// A chamber field: one-letter items inside a caption, wrap and letter choice.
const screen::Screen& chamber_menu() {
  // clang-format off
  static const screen::Screen s = {25, 80, 0x07, 0, 0, {
    screen::hidden(3, 5),
    screen::text  (3, 5, 0x17, "House Senate Joint"),
    screen::menu  (3, 5, var(), screen::kWrap | screen::kLetter, {
      {3,  5, "H", 0x1E, 0x70},
      {3, 11, "S", 0x1E, 0x70},
      {3, 18, "J", 0x1E, 0x70},
    }),
  }, ""};
  // clang-format on
  return s;
}

// Four items in a square.
const screen::Screen& grid_menu() {
  // clang-format off
  static const screen::Screen s = {25, 80, 0x07, 0, 0, {
    screen::hidden(3, 5),
    screen::hidden(3, 5),
    screen::menu  (3, 5, var(), screen::kWrap, {
      {3,  5, "NW", 0x17, 0x70},
      {3, 20, "NE", 0x17, 0x70},
      {6,  5, "SW", 0x17, 0x70},
      {6, 20, "SE", 0x17, 0x70},
    }),
  }, ""};
  // clang-format on
  return s;
}

struct Case {
  const char* keys;
  Step last;        // the first accept after the menu was entered ({-1...}: none)
  const char* var;  // the menu variable afterwards
  int beeps;
};

void run_cases(const screen::Screen& s, const char* start_var, std::span<const Case> cases,
               bool pre_field = true) {
  for (const Case& c : cases) {
    cycle::reset(s);
    if (pre_field) cycle::g_on_field = cycle::pre_field_stop;
    set_var(start_var);
    Harness h;
    h.start(cycle::run_cycle);
    const std::size_t opening = cycle::g_log.size();  // the stops before the menu
    h.keys(c.keys);
    if (c.last.field < 0) {
      EXPECT_EQ(cycle::g_log.size(), opening) << "keys: " << c.keys;
    } else {
      // The accept the keys end with; the cycle may go on through stops after it.
      ASSERT_GT(cycle::g_log.size(), opening) << "keys: " << c.keys;
      EXPECT_EQ(cycle::g_log[opening], c.last) << "keys: " << c.keys;
    }
    EXPECT_EQ(cycle::text_of(var()), std::string(c.var) + std::string(8 - std::strlen(c.var), ' '))
        << "keys: " << c.keys;
    EXPECT_EQ(h.beeps(), c.beeps) << "keys: " << c.keys;
  }
}

TEST(MenuField, WrapSettingKeys) {
  // clang-format off
  const Case cases[] = {
    {"Enter",            {3, key::Enter, 1, 1},    " One",   0},
    {"Down Enter",       {3, key::Enter, 2, 1},    " Two",   0},
    {"Down Down Down",   {3, key::Down,  3, 1},    " Three", 0},  // Down below the last chooses
    {"End Tab Enter",    {3, key::Enter, 1, 1},    " One",   0},  // Tab wraps
    {"S-Tab Enter",      {3, key::Enter, 3, 1},    " Three", 0},  // Shift+Tab wraps
    {"End Home Enter",   {3, key::Enter, 1, 1},    " One",   0},
    {"Right Left Enter", {3, key::Enter, 1, 1},    " One",   0},  // no item beside: stays
    {"Up",               {2, key::Up,    0, 3},    "",       0},  // Up above the first: back
    {"Down Up Up",       {2, key::Up,    0, 3},    "",       0},
    {"x F2 Enter",       {3, key::Enter, 1, 1},    " One",   2},  // no letter setting: beeps
    {"Esc",              {2, key::Esc,   0, 3},    "",       0},  // back to the pre-menu stop
  };
  // clang-format on
  run_cases(column_menu(screen::kWrap), "", cases);
}

TEST(MenuField, WithoutWrapTheEndsLeaveTheField) {
  // clang-format off
  const Case cases[] = {
    {"Down Down Down",   {1, key::Down,  0, 2}, "", 0},  // forwards without a choice, round to field 1
    {"End Tab",          {1, key::Tab,   0, 2}, "", 0},
    {"S-Tab",            {2, key::ShiftTab, 0, 3}, "", 0},
    {"Down Enter",       {3, key::Enter, 2, 1}, " Two", 0},
  };
  // clang-format on
  run_cases(column_menu(0), "", cases);
}

TEST(MenuField, LetterSettingChoosesByInitial) {
  // clang-format off
  const Case cases[] = {
    {"s",                   {2, 's',         2, 1}, "S", 0},
    {"J",                   {2, 'J',         3, 1}, "J", 0},
    {"x",                   {-1, -1, -1, -1},       "",  1},  // beeps, changes nothing... still waiting
    {"Right Right Right Enter", {2, key::Enter, 1, 1}, "H", 0},  // Right wraps along the row
    {"Left Enter",          {2, key::Enter,  3, 1}, "J", 0},
    {"Tab Tab Tab Tab Enter",   {2, key::Enter, 2, 1}, "S", 0},
    {"Down",                {2, key::Down,   1, 1}, "H", 0},
    {"Up",                  {1, key::Up,     0, 2}, "",  0},  // back to the first-field stop
  };
  // clang-format on
  run_cases(chamber_menu(), "", cases, false);
}

TEST(MenuField, HighlightFollowsTheVariable) {
  const Case chosen_last[] = {{"Enter", {2, key::Enter, 2, 1}, "S", 0}};
  run_cases(chamber_menu(), "S", chosen_last, false);
  const Case no_such_item[] = {{"Enter", {2, key::Enter, 1, 1}, "H", 0}};
  run_cases(chamber_menu(), "Q", no_such_item, false);
}

TEST(MenuField, ArrowsFindTheNeighbour) {
  // clang-format off
  const Case cases[] = {
    {"Right Enter",            {3, key::Enter, 2, 1}, "NE", 0},
    {"Right Down Enter",       {3, key::Enter, 4, 1}, "SE", 0},
    {"Right Down Left Enter",  {3, key::Enter, 3, 1}, "SW", 0},
    {"Down Right Up Enter",    {3, key::Enter, 2, 1}, "NE", 0},
    {"Right Right Enter",      {3, key::Enter, 1, 1}, "NW", 0},  // wraps along the row
    {"Down Down",              {3, key::Down,  3, 1}, "SW", 0},
  };
  // clang-format on
  run_cases(grid_menu(), "", cases);
}

TEST(MenuField, ComesBackOnTheItemChosenLastAndShowsTheBar) {
  cycle::reset(column_menu(screen::kWrap));
  cycle::g_on_field = cycle::pre_field_stop;
  set_var("");
  Harness h;
  h.start(cycle::run_cycle);
  EXPECT_EQ(h.color(3, 5), 0x70) << "the first item is highlighted";
  EXPECT_EQ(h.color(4, 5), 0x17);
  EXPECT_EQ(h.text(5, 5, 7), " Three ");
  h.keys("Down Enter");
  ASSERT_EQ(cycle::g_log.size(), 5u);
  EXPECT_EQ(cycle::g_log[2], (Step{3, key::Enter, 2, 1}));
  // The cycle goes round through fields 1 and 2 and is back on item 2.
  EXPECT_EQ(h.color(4, 5), 0x70);
  EXPECT_EQ(h.color(3, 5), 0x17);
  h.keys("Enter");
  ASSERT_EQ(cycle::g_log.size(), 8u);
  EXPECT_EQ(cycle::g_log[5], (Step{3, key::Enter, 2, 1}));
  h.keys("Esc");
  EXPECT_TRUE(h.finished()) << "Esc on the menu leaves through both stops";
}

TEST(MenuField, AlertedKeysEndIt) {
  cycle::reset(column_menu(screen::kWrap));
  cycle::g_on_field = cycle::pre_field_stop;
  set_var("");
  Harness h;
  h.start(cycle::run_cycle);
  h.keys("Down C-Esc");
  EXPECT_EQ(cycle::last().field, 3);
  EXPECT_EQ(cycle::last().key, key::CtrlEsc);
  EXPECT_TRUE(h.finished());
}

}  // namespace
