/*
 * Checks the screen and key services against literal expected results. Pure conversions are
 * compared with tables; for the rest, a small program function runs under a Harness, which carries
 * it to its next wait_key so that the test can look at text, colours and cursor while it waits.
 * Each later key lets it go on to the following wait. Globals link the two sides: one hands the
 * scroll count in, one brings the keys seen out.
 */
#include <gtest/gtest.h>

#include <string>

#include "screen/keys.h"
#include "screen/screen.h"
#include "tests/support/harness.h"

namespace {

// The blanks left over after trimming are halved and an odd one goes left: "ab" in 5 leaves 3, so
// 2 before and 1 after. Text longer than the width keeps its first characters, and width 0 gives
// an empty string.
TEST(Center, DropsOuterBlanksAndPutsTheOddBlankLeft) {
  struct Case {
    const char* text;
    int width;
    const char* want;
  };
  // clang-format off
  const Case cases[] = {
    {"abc",           7, "  abc  "},
    {"ab",            5, "  ab "},
    {"  x   ",        4, "  x "},
    {"Record will be Added", 30, "     Record will be Added     "},
    {"toolong",       4, "tool"},
    {"",              3, "   "},
    {"   ",           2, "  "},
    {"a",             0, ""},
  };
  // clang-format on
  for (const Case& c : cases) EXPECT_EQ(screen::center(c.text, c.width), c.want) << '"' << c.text << '"';
}

TEST(KeyNames, NamesAndCodesAgree) {
  struct Case {
    const char* name;
    int code;
  };
  // clang-format off
  const Case cases[] = {
    {"Esc", 256}, {"Enter", 257}, {"Backspace", 258}, {"Tab", 259}, {"Home", 261}, {"Up", 262},
    {"PgUp", 263}, {"Left", 265}, {"Right", 266}, {"End", 268}, {"Down", 269}, {"PgDn", 270},
    {"Ins", 271}, {"Del", 272}, {"S-Tab", 273}, {"C-Esc", 279}, {"C-Enter", 280}, {"C-PgUp", 284},
    {"C-PgDn", 288}, {"C-F12", 2572}, {"C-Q", 593}, {"C-A", 577}, {"M-A", 1089}, {"M-0", 1072},
    {"F1", 2049}, {"F12", 2060}, {"C-F1", 2561}, {"M-F1", 3073}, {"S-F1", 3585}, {"S-F12", 3596},
    {"a", 'a'}, {"Z", 'Z'}, {"Space", ' '},
  };
  // clang-format on
  for (const Case& c : cases) {
    // Each pair must hold both ways, so the table has only the names that key::name gives back;
    // aliases such as Escape are tested in one direction further down.
    EXPECT_EQ(key::code(c.name), c.code) << c.name;
    EXPECT_EQ(key::name(c.code), c.name) << c.code;
  }
  for (const key::KeyName& k : key::named_keys()) EXPECT_EQ(key::code(k.name), k.code) << k.name;
}

TEST(KeyNames, AliasesAndUnknowns) {
  EXPECT_EQ(key::code("Escape"), key::Esc);
  EXPECT_EQ(key::code("BTab"), key::ShiftTab);
  EXPECT_EQ(key::code("NPage"), key::PgDn);
  EXPECT_EQ(key::code("C-NPage"), key::CtrlPgDn);
  EXPECT_EQ(key::code("C-q"), key::CtrlQ);
  EXPECT_EQ(key::code("M-x"), key::alt('X'));
  // A code with no name is written as its decimal number and read back from it; 0 is the answer
  // for an unknown name.
  EXPECT_EQ(key::code("260"), 260);
  EXPECT_EQ(key::code("Nonsense"), 0);
  EXPECT_EQ(key::code(""), 0);
  EXPECT_EQ(key::name(260), "260");
  EXPECT_EQ(key::name(130), "130");
  EXPECT_TRUE(key::is_char(32));
  EXPECT_TRUE(key::is_char(255));
  EXPECT_FALSE(key::is_char(31));
  EXPECT_FALSE(key::is_char(256));
}

// ---- output ---------------------------------------------------------------

int g_scroll = 0;

void scroller() {
  for (int r = 1; r <= 6; ++r) screen::show(r, 1, "r" + std::to_string(r) + "xx");
  // With a count of 2, rows 2 and 3 take r4 and r5 and rows 4 and 5 go blank; a negative count
  // moves the rows down instead.
  screen::scroll(2, 1, 4, 2, g_scroll);  // rows 2..5, columns 1..2 only
  screen::wait_key();
}

TEST(Scroll, CountRule) {
  struct Case {
    int n;
    const char* rows;  // columns 1..2 of rows 1..6
  };
  // clang-format off
  const Case cases[] = {
    {1,   "r1 r3 r4 r5    r6"},
    {2,   "r1 r4 r5       r6"},
    {-1,  "r1    r2 r3 r4 r6"},
    {-3,  "r1          r2 r6"},
    {4,   "r1             r6"},
    {25,  "r1             r6"},
    {-25, "r1             r6"},
    {0,   "r1 r3 r4 r5    r6"},  // 0 scrolls one row
    {26,  "r1 r3 r4 r5    r6"},  // so does a count outside -25..25
    {-26, "r1 r3 r4 r5    r6"},
  };
  // clang-format on
  for (const Case& c : cases) {
    g_scroll = c.n;
    Harness h;
    h.start(scroller);
    std::string got;
    for (int r = 1; r <= 6; ++r) got += (r > 1 ? " " : "") + h.text(r, 1, 2);
    EXPECT_EQ(got, c.rows) << "n = " << c.n;
    EXPECT_EQ(h.text(2, 3, 2), "xx") << "outside the rectangle nothing moves";
  }
}

void painter() {
  // clang-format off
  static const screen::Screen s = {10, 30, 0x1F, 5, 10, {
    screen::area     (1, 1, 10, 30, 0x1F),
    screen::text_down(2, 1, 3, 0x1E, "|"),
  }, ""};
  // clang-format on
  screen::set_colors(7, 0);
  screen::blank();
  screen::show(1, 1, "top-left");
  // Foreground 20 is blink plus 4, on background 1: 0x80 + 0x10 + 4 gives the 0x94 the test
  // expects.
  screen::set_colors(20, 1);  // 16..31 blink
  screen::show(2, 1, "blinking");
  screen::set_colors();
  screen::show(3, 1, "own");
  // From here positions count from the window's corner at row 5, column 10: add 4 to a row and 9
  // to a column, so the cursor at 3, 4 lands on 7, 13.
  screen::Window w(s);
  screen::show(1, 25, "clipped at the edge");
  screen::set_cursor(3, 4);
  screen::wait_key();
  screen::hide_cursor();
  screen::set_colors(14, 4);
  // Screen rows 9-10, columns 14-16, painted 14 on 4, which is 0x4E.
  screen::blank(5, 5, 2, 3);
  // Without this the whole-window blank below would paint 0x4E everywhere; with the own colours it
  // clears the characters and leaves the 0x1E under the bars.
  screen::set_colors();
  screen::wait_key();
  screen::blank();
  screen::wait_key();
}

TEST(Output, ShowBlankColoursAndWindows) {
  Harness h;
  h.start(painter);
  EXPECT_EQ(h.text(1, 1, 8), "top-left");
  EXPECT_EQ(h.text(2, 1, 8), "blinking");
  EXPECT_EQ(h.color(2, 1), 0x94);
  EXPECT_EQ(h.color(3, 1), 0x07) << "the screens' own colours keep what is there";
  EXPECT_EQ(h.text(6, 10, 1), "|");
  EXPECT_EQ(h.text(8, 10, 1), "|");
  EXPECT_EQ(h.text(9, 10, 1), " ") << "text_down repeats over its rows only";
  EXPECT_EQ(h.color(6, 10), 0x1E);
  EXPECT_EQ(h.text(5, 34, 6), "clippe") << "window column 30 is screen column 39";
  EXPECT_TRUE(h.cursor_visible());
  EXPECT_EQ(h.cursor_row(), 7);
  EXPECT_EQ(h.cursor_col(), 13);
  EXPECT_EQ(h.text(5, 40, 2), "  ") << "nothing beyond the window";
  h.keys("Enter");
  EXPECT_FALSE(h.cursor_visible());
  EXPECT_EQ(h.color(9, 14), 0x4E);
  EXPECT_EQ(h.color(10, 16), 0x4E);
  EXPECT_EQ(h.color(11, 14), 0x1F);
  h.keys("Enter");
  EXPECT_EQ(h.text(6, 10, 1), " ") << "blank() blanks the window";
  EXPECT_EQ(h.color(6, 10), 0x1E);
  EXPECT_EQ(h.text(1, 1, 8), "top-left") << "and nothing outside it";
}

// ---- keys and time ------------------------------------------------------------

std::string g_seen;

// Waits for a key, then up to half a second for a second one, as the
// browses' typing pause does.
void typing_pause() {
  g_seen.clear();
  for (;;) {
    int k = screen::wait_key();
    if (k == key::Esc) return;
    long start = screen::hundredths();
    // Peeking leaves the key for the next wait_key, so in "a b" the b ends the pause of a and then
    // starts its own. With no key, the loop ends at the first reading more than 50 past start.
    while (screen::peek_key() == 0 && screen::hundredths() - start <= 50) {
    }
    g_seen += key::name(k) + (screen::peek_key() ? "+" : ".") + " ";
  }
}

TEST(Keys, PeekSeesAWaitingKeyAndTheClockRunsOut) {
  Harness h;
  h.start(typing_pause);
  h.keys("a b");
  h.keys("c");
  EXPECT_EQ(g_seen, "a+ b. c. ");
  // b and c each wait out at least 51 hundredths, 102 together.
  EXPECT_GT(h.clock(), 100) << "two pauses ran out on the harness clock";
  h.keys("Esc");
  EXPECT_TRUE(h.finished());
}

void clock_reader() {
  screen::show(1, 1, std::to_string(screen::hundredths()));
  screen::wait_key();
  screen::show(1, 1, std::to_string(screen::hundredths()));
  screen::wait_key();
}

TEST(Keys, HundredthsComesFromTheClock) {
  Harness h;
  h.set_clock(4321);
  h.start(clock_reader);
  EXPECT_EQ(h.text(1, 1, 4), "4321");
  // The screen still shows 4321 after this: clock_reader reads the clock again only once wait_key
  // returns.
  h.advance(100);
  h.keys("Enter");
  EXPECT_EQ(h.text(1, 1, 4), "4421");
}

}  // namespace
