/*
 * Runs small screen procedures under a Harness, feeds them keys and checks what they leave behind:
 * the steps logged by cycle::run_cycle, the screen's text and colours, the beeps, and whether the
 * program has ended. The procedures take no arguments, so a test passes its input through
 * file-level variables, which must be set before h.start(). Once started, a procedure runs until
 * it waits for a key, and the test can look at the screen between keystrokes. The later tests
 * leave the accept cycle and cover restart() and the stop box in the same way.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "screen/keys.h"
#include "screen/screen.h"
#include "tests/screen/cycle_fixture.h"
#include "tests/support/harness.h"

namespace {

using cycle::Step;

// The screens are bound to the first four characters (one for g_chamber) through spans. The
// contents are blank-padded and not terminated by the field, so the tests compare them by length.
char g_a[5], g_b[5];
char g_chamber[2];

// A form-like screen: 1 first-field stop, 2 entry, 3 required entry,
// 4 chamber menu, 5 completion stop, 6 delete confirmation (pause).
const screen::Screen& form() {
  // clang-format off
  static const screen::Screen s = {25, 80, 0x07, 0, 0, {
    screen::hidden(2, 5),
    screen::entry (2, 5, 4, std::span<char>(g_a, 4), 0x70),
    screen::entry (3, 5, 4, std::span<char>(g_b, 4), 0x70, screen::kRequired),
    screen::menu  (4, 5, std::span<char>(g_chamber, 1), screen::kWrap | screen::kLetter, {
      {4, 5, "H", 0x17, 0x70},
      {4, 7, "S", 0x17, 0x70},
    }),
    screen::hidden(5, 5),
    screen::pause (5, 5, "", 0x07),
  }, ""};
  // clang-format on
  return s;
}

// Fills both entry variables, installs the handlers and starts the cycle. The texts a and b may be
// at most four characters long, as they are copied over four blanks. cycle::reset() clears
// g_before and g_on_field, so it has to come before they are set, and h.start() comes last because
// the cycle reads them all.
void start_form(Harness& h, const char* a, const char* b, bool delete_mode = false) {
  std::memset(g_a, ' ', 4);
  std::memset(g_b, ' ', 4);
  std::memcpy(g_a, a, std::strlen(a));
  std::memcpy(g_b, b, std::strlen(b));
  g_chamber[0] = ' ';
  cycle::reset(form());
  cycle::g_before = [] { screen::display(); };
  // The handler outlives this call, so it cannot refer to the parameter. A static needs no
  // capture, and it is assigned on its own line because a static's initialiser would run for the
  // first call only.
  static bool del;
  del = delete_mode;
  cycle::g_on_field = [] {
    // In delete mode the first-field stop jumps to the pause instead of going on to field 2.
    // run_cycle logs the step before it calls this handler, so the log still shows next field 2.
    if (screen::field() == 1 && del) screen::select(6);
    if (screen::field() == 5) return true;  // the write: leave
    return false;
  };
  h.start(cycle::run_cycle);
}

TEST(Cycle, CtrlEnterPassesThroughTheRemainingFields) {
  Harness h;
  start_form(h, "", "bb");
  h.type("x");
  h.keys("C-Enter");
  EXPECT_TRUE(h.finished());
  // After logging Ctrl+Enter, run_cycle calls update(), select_current() and select_all(), and the
  // following accepts return key 0 without waiting. Field 2 is therefore logged twice. The choice
  // is 1 from the menu on and is still 1 at field 5, where the handler leaves.
  const std::vector<Step> want = {
      {1, 0, 0, 2}, {2, key::CtrlEnter, 0, 3},
      {2, 0, 0, 3},                // the current field again, as if Enter
      {3, 0, 0, 4}, {4, 0, 1, 5},  // the menu chooses its highlighted item
      {5, 0, 1, 6},
  };
  EXPECT_EQ(cycle::g_log, want);
  EXPECT_EQ(std::string(g_a, 4), "x   ");
  EXPECT_EQ(g_chamber[0], 'H');
}

TEST(Cycle, CtrlEnterStopsAtABlankRequiredField) {
  Harness h;
  start_form(h, "aa", "");
  h.keys("C-Enter");
  EXPECT_FALSE(h.finished());
  // The pass halts inside accept() at field 3, so no step is logged for it and the last one is
  // still the repeated field 2.
  EXPECT_EQ(cycle::last(), (Step{2, 0, 0, 3}));
  EXPECT_EQ(h.text(3, 5, 4), "████");
  EXPECT_EQ(h.beeps(), 1);
  h.type("q");
  h.keys("Enter");  // the user edits from there; Enter goes on normally
  EXPECT_EQ(cycle::last(), (Step{3, key::Enter, 0, 4}));
  // A lower-case letter picks the menu item "S" without Enter, and the variable receives the
  // item's own capital. The cycle then reaches field 5, where the handler leaves.
  h.keys("s");
  EXPECT_TRUE(h.finished());
  EXPECT_EQ(g_chamber[0], 'S');
}

TEST(Cycle, CtrlEscEndsFromAnyField) {
  // The three key strings press C-Esc on field 2, on field 3 and on the menu. run_cycle sets the
  // alert again before each accept, and returns on it before the handler is called.
  for (const char* keys : {"C-Esc", "Enter C-Esc", "Enter b Enter C-Esc"}) {
    Harness h;
    start_form(h, "", "");
    h.keys(keys);
    EXPECT_TRUE(h.finished()) << keys;
    EXPECT_EQ(cycle::last().key, key::CtrlEsc) << keys;
  }
}

TEST(Cycle, EscBacksOutFieldByField) {
  Harness h;
  start_form(h, "", "");
  h.keys("Enter b Enter");  // now on the menu
  EXPECT_EQ(cycle::last(), (Step{3, key::Enter, 0, 4}));
  h.keys("Esc");
  EXPECT_FALSE(h.finished());
  EXPECT_EQ(h.cursor_row(), 3) << "back on field 3";
  h.keys("Esc");  // field 3 unchanged since entered: on to field 2
  EXPECT_EQ(h.cursor_row(), 2);
  h.keys("Esc");
  EXPECT_TRUE(h.finished());
  // run_cycle leaves on Esc only when field 1 reports it, so the last step has to be the
  // first-field stop with Esc as its key.
  EXPECT_EQ(cycle::last(), (Step{1, key::Esc, 0, 2}));
}

TEST(Cycle, DeleteConfirmationGoesBackToTheFieldPassed) {
  {
    Harness h;
    start_form(h, "aa", "bb", true);
    // Next field 2 is what accept() reported; the handler's select(6) came after the step was
    // logged.
    EXPECT_EQ(cycle::last(), (Step{1, 0, 0, 2}));
    h.keys("x");  // a letter: the handler sees it (and would beep)
    ASSERT_GE(cycle::g_log.size(), 2u);
    // The pause is the last field, so its next field wraps round to 1. The handler does nothing
    // for field 6, so the cycle passes field 1 again and is sent back to the pause, where it waits
    // for the next key.
    EXPECT_EQ(cycle::g_log[1], (Step{6, 'x', 0, 1}));
    // Replaces the handler while the cycle waits in the pause. Field 1 no longer jumps to 6, and
    // if the pause itself returned the key it would only be selected again. As this handler always
    // returns false, the cycle can end on Esc only by way of field 1.
    cycle::g_on_field = [] {
      if (screen::field() == 6) screen::select(6);
      return false;
    };
    h.keys("Esc");  // back to the first-field stop, not to the completion stop
    EXPECT_TRUE(h.finished());
    EXPECT_EQ(cycle::last(), (Step{1, key::Esc, 0, 2}));
  }
  {
    Harness h;
    start_form(h, "aa", "bb", true);
    h.keys("Enter");
    ASSERT_GE(cycle::g_log.size(), 2u);
    EXPECT_EQ(cycle::g_log[1], (Step{6, key::Enter, 0, 1}));
  }
}

char g_entry[5];
int g_ranges = 0;

// Registers g_ranges alerts, accepts one field and shows the name of the key that ended it. The
// closing wait_key() keeps the name on the screen for the test to read.
void alerting() {
  // clang-format off
  static const screen::Screen s = {25, 80, 0x07, 0, 0, {
    screen::entry(2, 5, 4, std::span<char>(g_entry, 4), 0x70),
  }, ""};
  // clang-format on
  screen::Window w(s);
  screen::clear_alerts();
  screen::alert('a', 'c');
  screen::alert(key::f(5));
  // The two alerts above and C-K below make three, so the loop adds g_ranges - 3. With 16 it runs
  // for i = 3 to 15, adding 13, and C-K is the 16th; with 17 C-K becomes the 17th.
  for (int i = 3; i < g_ranges; ++i) screen::alert(key::f(10));  // filler: g_ranges in all
  screen::alert(key::ctrl('K'));
  screen::accept();
  screen::show(1, 1, key::name(screen::keycode()));
  screen::wait_key();
}

// display_fields() shows the display fields (in their own colour) and leaves the
// entry fields as they are: a text typed into a field the user went back
// from stays on the screen, where display() would put the variable back.
TEST(Cycle, DisplayFieldsLeavesEntryFieldsAlone) {
  // Static because the static screen below keeps a span on it and the handler writes to it. Only
  // six characters are shown, so the copies leave out the terminator.
  static char shown[7];
  std::memcpy(shown, "first ", 6);
  std::memset(g_a, ' ', 4);
  std::memset(g_b, ' ', 4);
  // clang-format off
  static const screen::Screen s = {25, 80, 0x07, 0, 0, {
    screen::area   (1, 1, 1, 20, 0x17),
    screen::display(1, 3, 6, std::span<char>(shown, 6), 0x4E),
    screen::display(1, 12, 4, std::span<char>(g_a, 4)),
    screen::hidden (2, 5),
    screen::entry  (2, 5, 4, std::span<char>(g_a, 4), 0x70),
    screen::entry  (3, 5, 4, std::span<char>(g_b, 4), 0x70),
  }, ""};
  // clang-format on
  cycle::reset(s);
  cycle::g_before = [] { screen::display(); };
  cycle::g_on_field = [] {
    // Runs each time field 2 is accepted. The second time, "zz" stands typed in field 3 but is not
    // yet stored, which is the state the redraw has to leave alone.
    if (screen::field() == 2) {
      std::memcpy(shown, "second", 6);
      screen::display_fields();
    }
    return false;
  };
  Harness h;
  h.start(cycle::run_cycle);
  EXPECT_EQ(h.text(1, 3, 6), "first ");
  EXPECT_EQ(h.color(1, 3), 0x4E);
  EXPECT_EQ(h.color(1, 12), 0x17) << "a display field without a colour takes the one below";
  h.type("aa");
  h.keys("Enter");
  h.type("zz");
  h.keys("Up Enter");  // back to field 2 without taking field 3, and on
  EXPECT_EQ(h.text(1, 3, 6), "second");
  EXPECT_EQ(h.color(1, 3), 0x4E);
  EXPECT_EQ(h.text(1, 12, 4), "aa  ");
  EXPECT_EQ(h.text(3, 5, 4), "zz  ") << "the typed text stays";
  // The variable is still blank while the screen shows "zz": going back with Up did not store the
  // text. Only the Enter below does.
  EXPECT_EQ(cycle::text_of(std::span<const char>(g_b, 4)), "    ");
  h.keys("Enter");
  EXPECT_EQ(cycle::text_of(std::span<const char>(g_b, 4)), "zz  ");
}

TEST(Cycle, AlertedKeysAndRangesEndTheFieldWithTheirOwnCode) {
  struct Case {
    const char* keys;
    int ranges;
    const char* shown;
  };
  // clang-format off
  const Case cases[] = {
    {"b",          3,  "b"},       // inside a range
    {"d F5",       3,  "F5"},      // d is typed; F5 is alerted
    {"C-K",        3,  "C-K"},
    {"C-K Enter",  17, "Enter"},   // the 17th range is not kept
    {"C-K",        16, "C-K"},     // the 16th is
  };
  // clang-format on
  for (const Case& c : cases) {
    std::memset(g_entry, ' ', 4);
    g_ranges = c.ranges;
    Harness h;
    h.start(alerting);
    h.keys(c.keys);
    // The name is compared over five columns, padded with blanks, so "b" must be followed by four
    // of them. An expected name may not be longer than five characters, or the unsigned
    // subtraction would wrap.
    EXPECT_EQ(h.text(1, 1, 5), std::string(c.shown) + std::string(5 - std::strlen(c.shown), ' ')) << c.keys;
  }
}

// ---- restart ------------------------------------------------------------

int g_restarted = 0;

void after_restart() {
  ++g_restarted;
  screen::show(25, 1, "afresh");
  screen::wait_key();
}

// The inner of two nested windows. Only 'r' restarts; another key returns normally to outer().
void inner() {
  // clang-format off
  static const screen::Screen s = {5, 20, 0x4F, 12, 30, {
    screen::text(2, 2, 0x4F, "inner"),
  }, ""};
  // clang-format on
  screen::Window w(s);
  if (screen::wait_key() == 'r') screen::restart(after_restart);
}

void outer() {
  // clang-format off
  static const screen::Screen s = {10, 40, 0x1F, 8, 20, {
    screen::text(2, 2, 0x1E, "outer"),
  }, ""};
  // clang-format on
  screen::Window w(s);
  inner();
  screen::wait_key();
}

// Writes on the bare screen before a window opens. The text at row 10, column 25 lies within the
// outer window (rows 8 to 17, columns 20 to 59), so it can be seen again only once that window has
// been taken away.
void first() {
  screen::show(10, 25, "underneath both");
  outer();
}

TEST(Restart, UnwindsNestedScreensAndRunsTheNamedProcedure) {
  g_restarted = 0;
  Harness h;
  h.start(first);
  // Positions inside a window count from 1 at its corner: the inner window starts at row 12,
  // column 30, so its text at (2, 2) lands on row 12 + 2 - 1 = 13 and column 30 + 2 - 1 = 31. The
  // outer text lands on (9, 21) in the same way.
  EXPECT_EQ(h.text(13, 31, 5), "inner");
  EXPECT_EQ(h.text(9, 21, 5), "outer");
  h.type("r");
  EXPECT_EQ(g_restarted, 1);
  EXPECT_EQ(h.text(10, 25, 15), "underneath both") << "what was under both windows is back";
  EXPECT_EQ(h.color(10, 25), 0x07);
  EXPECT_EQ(h.text(9, 21, 5), "     ");
  EXPECT_EQ(h.text(25, 1, 6), "afresh");
  h.keys("Enter");
  EXPECT_TRUE(h.finished()) << "when the restarted procedure returns the program ends";
}

// ---- the stop box -----------------------------------------------------------

std::string g_message;

// "after " appears only if stop() returns. Its trailing blank makes it as long as "before", so it
// overwrites the whole word.
void stopper() {
  screen::show(1, 1, "before");
  screen::stop(g_message);
  screen::show(1, 1, "after ");
  screen::wait_key();
}

TEST(StopBox, Texts) {
  struct Case {
    std::string message, shown;
  };
  const std::string long_text(60, 'x');
  for (const Case& c :
       {Case{"Cannot Open MEMBERS", "'Cannot Open MEMBERS'"}, Case{"", "'NO REASON GIVEN'"},
        Case{"   ", "'NO REASON GIVEN'"}, Case{long_text, "'" + std::string(46, 'x') + "'"}}) {
    g_message = c.message;
    Harness h;
    h.start(stopper);
    EXPECT_TRUE(h.contains("Program Stop"));
    EXPECT_TRUE(h.contains(c.shown)) << c.message << "\n" << h.dump();
    // Drops the closing quote and adds one more x. For the long message this looks for 47 in a
    // row, which must not appear; the shorter messages have no x there at all.
    EXPECT_FALSE(h.contains(c.shown.substr(0, c.shown.size() - 1) + "x")) << "cut to 46";
    EXPECT_TRUE(h.contains("Press Esc to quit program, Enter to continue"));
  }
}

TEST(StopBox, Picture) {
  g_message = "Cannot Open MEMBERS";
  Harness h;
  h.start(stopper);
  const char* want[] = {
      "              ╔══════════════════════════════════════════════════╗",
      "              ║                   Program Stop                   ║",
      "              ║                                                  ║",
      "              ║              'Cannot Open MEMBERS'               ║",
      "              ║                                                  ║",
      "              ║   Press Esc to quit program, Enter to continue   ║",
      "              ╚══════════════════════════════════════════════════╝",
  };
  // The box is 52 columns wide, from column 15 to 66, so column 67 must have kept the colour of
  // the screen. The quoted message takes 21 of the 50 inner columns, and the odd blank of the
  // remaining 29 goes to its right.
  for (int r = 10; r <= 16; ++r) {
    std::string line = h.row(r);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    EXPECT_EQ(line, want[r - 10]) << "row " << r;
    EXPECT_EQ(h.color(r, 15), 0x4F);
    EXPECT_EQ(h.color(r, 66), 0x4F);
    EXPECT_EQ(h.color(r, 67), 0x07);
  }
  EXPECT_FALSE(h.cursor_visible());
}

TEST(StopBox, Keys) {
  struct Case {
    // Keys the box does not know beep and leave it open: x and F2 give two beeps before Enter
    // closes it.
    const char* keys;
    bool ends;
    int beeps;
  };
  // clang-format off
  const Case cases[] = {
    {"Esc",     true,  0},
    {"C-Esc",   true,  0},
    {"C-Q",     true,  0},
    {"Enter",   false, 0},
    {"C-Enter", false, 0},
    {"x F2 Enter", false, 2},
  };
  // clang-format on
  g_message = "Disk full";
  for (const Case& c : cases) {
    Harness h;
    h.start(stopper);
    const std::string box = h.picture();
    h.keys(c.keys);
    EXPECT_EQ(h.finished(), c.ends) << c.keys;
    EXPECT_EQ(h.beeps(), c.beeps) << c.keys;
    if (!c.ends) {
      EXPECT_FALSE(h.contains("Program Stop")) << "the box is closed and the screen back";
      EXPECT_EQ(h.text(1, 1, 6), "after ");
    }
  }
}

std::string g_reason;

void stopper_with_reason() {
  screen::stop(g_message, g_reason);
  screen::stop(g_message, g_reason);  // shown again: reported once
}

// The box keeps to its 46 characters; the whole message and its reason are
// kept for the report written once the terminal is given back, with what
// could steer a terminal escaped.
TEST(StopBox, TheWholeMessageAndItsReasonAreKeptForTheReport) {
  g_message = "Cannot Create COMITEE.DAT - Error: UNABLE TO LOG TRANSACTION";
  g_reason = "COMITEE.DAT: cannot write: No space left on device";
  Harness h;
  h.start(stopper_with_reason);
  // The 46 characters run out after the L of LOG, so the box alone could not tell the user what
  // failed.
  EXPECT_TRUE(h.contains("'Cannot Create COMITEE.DAT - Error: UNABLE TO L'")) << h.dump();
  // One Enter for each of the two boxes the procedure shows.
  h.keys("Enter Enter");
  EXPECT_TRUE(h.finished());
  const std::string want =
      "Cannot Create COMITEE.DAT - Error: UNABLE TO LOG TRANSACTION (COMITEE.DAT: cannot write: No space "
      "left on device)";
  const std::vector<std::string> reports = screen::stop_reports();
  // Counting this exact text checks that the second, identical stop added nothing, and does not
  // depend on what else the list holds.
  EXPECT_EQ(std::count(reports.begin(), reports.end(), want), 1);

  g_message = "Bad \x1b]0;title\x07 name";
  g_reason = "\u202eevil \xc2\x85";
  Harness e;
  e.start(stopper_with_reason);
  e.keys("Enter Enter");
  const std::vector<std::string> escaped = screen::stop_reports();
  EXPECT_EQ(std::count(escaped.begin(), escaped.end(), "Bad \\x1b]0;title\\x07 name (\\u202eevil \\u0085)"),
            1)
      << escaped.back();
}

// Calls accept() with no Window open. In stopper() above Enter lets the procedure go on; here the
// same key has to end the program.
void no_screen() { screen::accept(); }

TEST(StopBox, AcceptWithoutAScreenIsFatal) {
  Harness h;
  h.start(no_screen);
  EXPECT_TRUE(h.contains("'NO OPEN SCREEN'"));
  h.keys("Enter");
  EXPECT_TRUE(h.finished()) << "continuing a fatal stop still ends the program";
}

}  // namespace
