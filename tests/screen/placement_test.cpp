/*
 * Checks where a window without a fixed position lands, and that closing a window brings back the
 * screen under it. The placement arithmetic is tested directly from a table, then again through
 * real windows, each opened after a different kind of output whose row and column serve as the
 * reference. The screen procedures run under a harness and stop at each wait for a key, so a test
 * inspects the picture between key presses. The test passes the kind and row of output in globals,
 * which must be set before the harness starts.
 */
#include <gtest/gtest.h>

#include "screen/model.h"
#include "screen/screen.h"
#include "tests/screen/cycle_fixture.h"
#include "tests/support/harness.h"

namespace {

using screen::detail::place;

// A window of h by w, placed against output at row r, column c that is k columns wide. With h 7
// and r 20 only 25 - 20 = 5 rows lie below, so it ends on row 19 and starts at 20 - 7 = 13.
struct Case {
  const char* what;
  int h, w, r, c, k;
  // Across, c + k is the start if the window fits there: 10 + 5 = 15. Otherwise it ends at column
  // c, 70 - 20 + 1 = 51, or is centred if c is less than w, (80 - 60) / 2 + 1 = 11.
  int top, left;
};

// clang-format off
const Case kCases[] = {
  {"7 rows, reference on row 20: ends above it", 7, 20, 20,  1, 0, 13,  1},
  {"7 rows, reference on row 3: starts below",   7, 20,  3,  1, 0,  4,  1},
  {"fits below exactly (25 - r == h)",           5, 10, 20,  1, 0, 21,  1},
  {"neither below nor above: centred",          15, 10, 12,  1, 0,  6,  1},
  {"above exactly (r - 1 == h)",                 8, 10, 20,  1, 0, 12,  1},
  {"even spare rows centre with the floor",     10, 10, 18,  1, 0,  8,  1},
  {"program start 1,1,0",                       10, 30,  1,  1, 0,  2,  1},
  {"columns: right of the output",               5, 20,  1, 10, 5,  2, 15},
  {"columns: fits exactly (81 - c - k == w)",    5, 20,  1, 41, 20, 2, 61},
  {"columns: centred when c < w",                5, 60,  1, 30, 0,  2, 11},
  {"columns: ends at column c",                  5, 20,  1, 70, 5,  2, 51},
  {"columns: c above 80 is clamped",             5, 20,  1, 99, 0,  2, 61},
  {"columns: c below 1 is clamped",              5, 20,  1, -4, 0,  2,  1},
  {"full screen always at 1,1",                 25, 80, 20, 40, 9,  1,  1},
};
// clang-format on

TEST(Placement, Rule) {
  for (const Case& c : kCases) {
    auto p = place(c.h, c.w, c.r, c.c, c.k);
    EXPECT_EQ(p.top, c.top) << c.what;
    EXPECT_EQ(p.left, c.left) << c.what;
  }
}

// A window opened after output: the reference is that output.
int g_ref_row = 0;
int g_ref_kind = 0;  // 0 show, 1 blank rectangle, 2 scroll, 3 accepted field, 4 fixed position,
                     // 5 point field

void open_after_output() {
  // clang-format off
  static const screen::Screen box = {7, 20, 0x1F, 0, 0, {
    screen::text(1, 1, 0x1E, "TOPLEFT"),
  }, ""};
  static const screen::Screen fixed = {7, 20, 0x1F, 5, 30, {
    screen::text(1, 1, 0x1E, "TOPLEFT"),
  }, ""};
  // Initialised on the first call, when g_ref_row is 20, the same row the kind 3 case uses.
  static const screen::Screen field = {25, 80, 0x07, 0, 0, {
    screen::hidden(g_ref_row, 10),
  }, ""};
  static char cell[4] = {'r', 'o', 'w', ' '};
  static const screen::Screen list = {25, 80, 0x07, 0, 0, {
    screen::repeat (2, 5),
    screen::display(2, 10, 4, std::span<char>(cell, 4)),
    screen::point  (2, 10, 4, 0x70),
  }, ""};
  // clang-format on
  switch (g_ref_kind) {
    case 0:
      screen::show(g_ref_row, 10, "abc");
      break;
    case 1:
      screen::blank(g_ref_row, 10, 2, 3);
      break;
    case 2:
      screen::scroll(g_ref_row, 10, 2, 3, 1);
      break;
    case 3: {
      screen::Window full(field);
      screen::accept();
      screen::Window w(box);
      screen::wait_key();
      return;
    }
    case 5: {  // a point field: its highlighted row
      screen::Window full(list);
      // Fills all five rows, since a point field with only empty rows ends without waiting. The
      // loop leaves the choice at 5, so the row wanted is set after it.
      for (int r = 1; r <= 5; ++r) {
        screen::set_choice(r);
        screen::display();
      }
      screen::set_choice(g_ref_row);
      screen::accept();
      screen::Window w(box);
      screen::wait_key();
      return;
    }
    default: {
      screen::Window w(fixed);
      screen::wait_key();
      return;
    }
  }
  screen::Window w(box);
  screen::wait_key();
}

TEST(Placement, ReferenceIsTheLastOutput) {
  struct Ref {
    int kind, row, top, left;
  };
  // Output 3 wide at column 10: the window starts at column 13. The point
  // field's bar is 4 wide on rows 2..6; row is the highlighted row there.
  for (Ref r : {Ref{0, 20, 13, 13}, Ref{0, 3, 4, 13}, Ref{1, 20, 13, 13}, Ref{2, 3, 4, 13},
                Ref{3, 20, 13, 10}, Ref{4, 0, 5, 30}, Ref{5, 4, 6, 14}}) {
    g_ref_kind = r.kind;
    g_ref_row = r.row;
    Harness h;
    h.start(open_after_output);
    // The point field waits for a key before the box opens; the hidden field of kind 3 is accepted
    // without one.
    if (r.kind == 5) h.keys("Enter");
    EXPECT_EQ(h.text(r.top, r.left, 7), "TOPLEFT") << "kind " << r.kind << " row " << r.row << "\n"
                                                   << h.dump();
    h.keys("Enter");
    EXPECT_TRUE(h.finished());
  }
}

// Windows put back what they cover, nested, in any order of closing.
void nested_windows() {
  // clang-format off
  static const screen::Screen a = {10, 40, 0x1F, 3, 5, {
    screen::area(1, 1, 10, 40, 0x1F),
    screen::text(2, 2, 0x1E, "outer"),
  }, ""};
  static const screen::Screen b = {4, 10, 0x4F, 6, 20, {
    screen::text(1, 1, screen::kNoColor, "inner"),
  }, ""};
  // clang-format on
  screen::show(4, 6, "underneath");
  {
    screen::Window wa(a);
    screen::wait_key();
    {
      // Lies wholly inside the outer window and closes at the end of this block, before the next
      // wait.
      screen::Window wb(b);
      screen::wait_key();
    }
    screen::wait_key();
  }
  screen::wait_key();
}

TEST(Window, SavesAndRestoresWhatItCovers) {
  Harness h;
  h.start(nested_windows);
  EXPECT_EQ(h.text(4, 6, 5), "outer");
  EXPECT_EQ(h.color(4, 6), 0x1E);
  // Taken before the inner window opens, to compare the whole screen once it has closed.
  const std::string with_outer = h.picture();
  h.keys("Enter");
  EXPECT_EQ(h.text(6, 20, 5), "inner");
  EXPECT_EQ(h.color(6, 20), 0x4F) << "a text without a colour takes the window fill";
  h.keys("Enter");
  EXPECT_EQ(h.picture(), with_outer);
  h.keys("Enter");
  EXPECT_EQ(h.text(4, 6, 10), "underneath");
  EXPECT_EQ(h.color(4, 6), 0x07);
  h.keys("Enter");
  EXPECT_TRUE(h.finished());
}

}  // namespace
