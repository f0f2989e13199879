/*
 * Checks how a single entry field edits, refuses, stores and gives back its text, by running
 * cycle::run_cycle over a small form whose field 2 carries the flags under test. A test builds the
 * form, fills g_a and g_b, starts the cycle and types. It then compares the logged steps, the
 * variables, the beeps and the screen. The cycle passes the first-field stop by itself, so the log
 * already holds one step when the first key arrives, and g_log[1] is what the keys brought about.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "screen/keys.h"
#include "screen/screen.h"
#include "tests/screen/cycle_fixture.h"
#include "tests/support/harness.h"

namespace {

using cycle::Step;

char g_a[9], g_b[9];

// Blank-fills the eight characters a field is bound to, then copies the text over them without its
// terminator. The text may be at most eight characters long.
void set(char* v, const char* text) {
  std::memset(v, ' ', 8);
  std::memcpy(v, text, std::strlen(text));
}

// Gives the expected contents at full field width: "abc" becomes "abc" and five blanks. More than
// eight characters would make the unsigned subtraction wrap.
std::string pad(const char* s) { return std::string(s) + std::string(8 - std::strlen(s), ' '); }

// Field 1 the first-field stop, 2 an entry field with the flags under test at
// row 2 column 5, 3 a plain one below it.
const screen::Screen& form(int flags) {
  // Keeps each screen made for the rest of the run, because cycle::reset() stores only a pointer
  // to it. The unique_ptr keeps a screen at its address when the vector grows.
  static std::vector<std::unique_ptr<screen::Screen>> made;
  // clang-format off
  made.push_back(std::make_unique<screen::Screen>(screen::Screen{25, 80, 0x07, 0, 0, {
    screen::area  (2, 5, 2, 8, 0x17),
    screen::hidden(2, 5),
    screen::entry (2, 5, 8, std::span<char>(g_a, 8), 0x70, flags),
    screen::entry (3, 5, 8, std::span<char>(g_b, 8), 0x70),
  }, ""}));
  // clang-format on
  return *made.back();
}

struct Case {
  int flags;
  const char* start;  // the variable before
  const char* keys;   // key names, or literal text after "=" ("=abc")
  Step first;         // the first accept after the keys; field -1: none
  const char* var;    // the variable afterwards
  int beeps;
};

// Sends a row's keys. "=abcd|Home Del Enter" types abcd and then presses the three named keys; a
// string without a leading "=" is key names throughout. Literal text may hold blanks, but not a
// "|", which would end it.
void type_all(Harness& h, const char* keys) {
  std::string k = keys;
  // "=text" types literal text; "|" separates a literal part from key names.
  std::size_t bar = k.find('|');
  std::string lit = k.substr(0, bar), names = bar == std::string::npos ? "" : k.substr(bar + 1);
  if (!lit.empty() && lit[0] == '=') {
    h.type(lit.substr(1));
  } else {
    names = k;
  }
  if (!names.empty()) h.keys(names);
}

// Typing overwrites unless Ins was pressed: after abcd, "Home Ins X" gives Xabcd, but "Home Right
// Z" gives aZcd. A field that completes when full reports Enter although none was pressed. With
// kRequired as well, seven blanks and a Space fill the field and try to complete it, and it is
// refused with one beep because it is all blank.
TEST(EntryField, EditingKeysAndAttributes) {
  using screen::kCompleteFull;
  using screen::kLeft;
  using screen::kRequired;
  using screen::kUpper;
  // clang-format off
  const Case cases[] = {
    {0,             "",      "=abc|Enter",              {2, key::Enter, 0, 3}, "abc",      0},
    {0,             "",      "=abcd|Home Del Enter",    {2, key::Enter, 0, 3}, "bcd",      0},
    {0,             "",      "=abcd|Left Left Backspace Enter", {2, key::Enter, 0, 3}, "acd", 0},
    {0,             "",      "=abcd|Home Ins X Enter",  {2, key::Enter, 0, 3}, "Xabcd",    0},
    {0,             "",      "=abcd|Home Right Z Enter", {2, key::Enter, 0, 3}, "aZcd",    0},
    {0,             "ab",    "End x Enter",             {2, key::Enter, 0, 3}, "abx",      0},
    {0,             "old",   "Enter",                   {2, key::Enter, 0, 3}, "old",      0},
    {0,             "",      "Backspace Enter",         {2, key::Enter, 0, 3}, "",         1},  // nothing before the cursor
    {0,             "",      "=abcdefghij|Enter",       {2, key::Enter, 0, 3}, "abcdefgh", 2},  // full: the rest beeps
    {0,             "",      "Tab",                     {2, key::Tab,   0, 3}, "",         0},
    {0,             "",      "Down",                    {2, key::Down,  0, 3}, "",         0},
    {0,             "",      "F3 Enter",                {2, key::Enter, 0, 3}, "",         1},
    {kUpper,        "",      "=abc|Enter",              {2, key::Enter, 0, 3}, "ABC",      0},
    {kUpper,        "xy",    "Enter",                   {2, key::Enter, 0, 3}, "XY",       0},  // text already there
    {kLeft,         "",      "=  ab|Enter",             {2, key::Enter, 0, 3}, "ab",       0},
    {kLeft,         "   q",  "Enter",                   {2, key::Enter, 0, 3}, "q",        0},
    {0,             "",      "=  ab|Enter",             {2, key::Enter, 0, 3}, "  ab",     0},
    {kRequired,     "",      "Enter",                   {-1, 0, 0, 0},         "",         1},  // refused
    {kRequired,     "",      "=   |Enter",              {-1, 0, 0, 0},         "",         1},  // blanks are blank
    {kRequired,     "",      "Enter Enter",             {-1, 0, 0, 0},         "",         2},
    {kRequired,     "",      "=\u00a0 \u00a0|Enter",  {-1, 0, 0, 0},         "",         1},  // no-break spaces too
    {kRequired,     "\xff\xff", "Enter",                   {-1, 0, 0, 0},         "",         1},  // 0xFF shows as a blank
    {kRequired,     "",      "=\u00a0x|Enter",          {2, key::Enter, 0, 3}, "\xffx",    0},
    {kRequired,     "",      "Enter z Enter",           {2, key::Enter, 0, 3}, "z",        1},
    {kCompleteFull, "",      "=abcdefgh",               {2, key::Enter, 0, 3}, "abcdefgh", 0},  // no Enter needed
    {kCompleteFull, "",      "=abcdefg",                {-1, 0, 0, 0},         "",         0},
    {kCompleteFull | kRequired, "", "=       |Space",   {-1, 0, 0, 0},         "",         1},
    {kUpper | kLeft, "",     "= ab|Enter",              {2, key::Enter, 0, 3}, "AB",       0},
  };
  // clang-format on
  for (const Case& c : cases) {
    // Every row starts afresh. reset() empties the log, the variables are set before the cycle
    // displays them, and the new Harness makes the beeps count for this row alone.
    cycle::reset(form(c.flags));
    set(g_a, c.start);
    set(g_b, "");
    cycle::g_before = [] { screen::display(); };
    Harness h;
    h.start(cycle::run_cycle);
    // Only the first-field stop has returned so far, and accept() is now waiting in field 2.
    ASSERT_EQ(cycle::g_log.size(), 1u);
    type_all(h, c.keys);
    // A negative field means that accept() must not have returned, so the log has not grown. The
    // row's variable text is not compared in that case.
    if (c.first.field < 0) {
      EXPECT_EQ(cycle::g_log.size(), 1u) << c.keys;
    } else {
      ASSERT_GT(cycle::g_log.size(), 1u) << c.keys;
      EXPECT_EQ(cycle::g_log[1], c.first) << c.keys;
      EXPECT_EQ(std::string(g_a, 8), pad(c.var)) << c.keys;
    }
    EXPECT_EQ(h.beeps(), c.beeps) << c.keys;
  }
}

TEST(EntryField, SelectedColourAndCursor) {
  cycle::reset(form(0));
  set(g_a, "abc");
  set(g_b, "");
  cycle::g_before = [] { screen::display(); };
  Harness h;
  h.start(cycle::run_cycle);
  EXPECT_EQ(h.text(2, 5, 8), "abc     ");
  EXPECT_EQ(h.color(2, 5), 0x70);
  // A field that is not selected shows the colour of the area beneath it; 0x70 belongs to the
  // selected field.
  EXPECT_EQ(h.color(3, 5), 0x17);
  EXPECT_TRUE(h.cursor_visible());
  EXPECT_EQ(h.cursor_row(), 2);
  EXPECT_EQ(h.cursor_col(), 5);
  h.keys("End");
  // The text starts in column 5 and is three characters long, so End goes to column 5 + 3 = 8,
  // just after it.
  EXPECT_EQ(h.cursor_col(), 8);
  h.keys("Enter");
  EXPECT_EQ(h.color(2, 5), 0x17) << "unselected again";
  EXPECT_EQ(h.color(3, 5), 0x70);
  EXPECT_EQ(h.cursor_row(), 3);
}

TEST(EntryField, RequiredBlankShowsSolidBlocksUntilTheNextKey) {
  cycle::reset(form(screen::kRequired));
  set(g_a, "");
  set(g_b, "");
  Harness h;
  h.start(cycle::run_cycle);
  h.keys("Enter");
  EXPECT_EQ(h.text(2, 5, 8), "████████");
  EXPECT_EQ(h.beeps(), 1);
  EXPECT_EQ(h.cursor_row(), 2) << "the cursor stays in the field";
  h.type("k");
  // The first key clears the blocks as well as adding its letter, so the other seven columns must
  // be blank.
  EXPECT_EQ(h.text(2, 5, 8), "k       ");
}

TEST(EntryField, FirstEscPutsTheTextBackThenEscGoesBack) {
  cycle::reset(form(0));
  set(g_a, "old");
  set(g_b, "");
  cycle::g_before = [] { screen::display(); };
  Harness h;
  h.start(cycle::run_cycle);
  h.type("new!");
  EXPECT_EQ(h.text(2, 5, 8), "new!    ");
  h.keys("Esc");
  EXPECT_EQ(h.text(2, 5, 8), "old     ");
  EXPECT_FALSE(h.finished());
  // The first Esc is dealt with inside accept(), so run_cycle has seen no further step.
  EXPECT_EQ(cycle::g_log.size(), 1u);
  h.keys("Esc");  // unchanged now: back to the first-field stop, which leaves
  EXPECT_TRUE(h.finished());
  EXPECT_EQ(cycle::last(), (Step{1, key::Esc, 0, 2}));
  EXPECT_EQ(std::string(g_a, 8), pad("old"));
}

TEST(EntryField, EscAndUpMoveBackOneField) {
  cycle::reset(form(0));
  set(g_a, "");
  set(g_b, "");
  Harness h;
  h.start(cycle::run_cycle);
  h.keys("Enter");  // field 2 done, on field 3
  EXPECT_EQ(h.cursor_row(), 3);
  h.keys("Esc");  // back to field 2 without accept returning
  // The two steps are the first-field stop and the Enter on field 2; the move back adds none.
  EXPECT_EQ(cycle::g_log.size(), 2u);
  EXPECT_EQ(h.cursor_row(), 2);
  h.keys("Enter Up");
  EXPECT_EQ(h.cursor_row(), 2);
  // run_cycle leaves field 1 on Esc but not on Up, so the cycle goes round again and stops at
  // field 2.
  h.keys("Up");  // back from the first data field: the first-field stop with Up
  EXPECT_EQ(cycle::last(), (Step{1, key::Up, 0, 2}));
  EXPECT_FALSE(h.finished());
  EXPECT_EQ(h.cursor_row(), 2) << "and on to the first data field";
}

bool g_seen_keypad = false;

TEST(EntryField, NumericKeypadIsRecordedWhileEdited) {
  cycle::reset(form(screen::kNumLock));
  set(g_a, "");
  set(g_b, "");
  Harness h;
  h.start(cycle::run_cycle);
  g_seen_keypad = screen::numeric_keypad();
  EXPECT_TRUE(g_seen_keypad);
  h.keys("Enter");
  // Field 3 has no kNumLock, so moving on to it must switch the state off again.
  EXPECT_FALSE(screen::numeric_keypad());
}

}  // namespace
