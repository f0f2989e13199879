// The print menu on the headless terminal: its screen, its three items, and
// a listing stopped from the keyboard coming back to it.

#include <gtest/gtest.h>

#include <string>

#include "menus/menus.h"
#include "tests/reports/expected.h"
#include "tests/reports/report_fixture.h"
#include "tests/support/harness.h"

namespace {

using namespace testing_reports;

using PrintMenuTest = ListingTest;

std::string times(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// One row of the box: shading, the box line or its inside, shading.
std::string box_row(const std::string& inside) { return times("▐", 28) + inside + times("▐", 27); }
std::string inside(int col, const std::string& text) {
  // The 23 columns 30-52 between the sides, `text` from `col`.
  std::string s = sp(static_cast<std::size_t>(col - 30)) + text;
  return "│" + s + sp(23 - (static_cast<std::size_t>(col - 30) + text.size())) + "│";
}

std::string expected_picture() {
  std::string p;
  for (int r = 1; r <= 8; ++r) p += times("▐", 80) + "\n";
  p += box_row("┌" + times("─", 7) + "[ Print ]" + times("─", 7) + "┐") + "\n";
  p += box_row(inside(30, "")) + "\n";
  p += box_row(inside(35, " All Senators ")) + "\n";
  p += box_row(inside(30, "")) + "\n";
  p += box_row(inside(31, " All Representatives ")) + "\n";
  p += box_row(inside(30, "")) + "\n";
  p += box_row(inside(33, " All Congressmen ")) + "\n";
  p += box_row(inside(30, "")) + "\n";
  p += box_row("└" + times("─", 23) + "┘") + "\n";
  for (int r = 18; r <= 25; ++r) p += times("▐", 80) + "\n";
  return p;
}

TEST_F(PrintMenuTest, ScreenIsShadedWithABoxOfThreeItems) {
  Harness h;
  h.start(PRINT_MENU);
  std::string pic = h.picture();
  if (!pic.empty() && pic.back() != '\n') pic += '\n';
  EXPECT_EQ(pic, expected_picture());
  struct Spot {
    int row, col, color;
  };
  for (const Spot s :
       {Spot{1, 1, 0x08}, Spot{25, 80, 0x08}, Spot{12, 28, 0x08}, Spot{12, 54, 0x08}, Spot{9, 29, 0x01},
        Spot{9, 36, 0x01}, Spot{9, 37, 0x01}, Spot{9, 39, 0x0F}, Spot{9, 45, 0x01}, Spot{17, 53, 0x01},
        Spot{14, 29, 0x01}, Spot{11, 35, 0x4E}, Spot{11, 48, 0x4E},  // the first item, highlighted
        Spot{13, 31, 0x0E}, Spot{15, 49, 0x0E}}) {
    EXPECT_EQ(h.color(s.row, s.col), s.color) << "row " << s.row << " column " << s.col;
  }
  h.keys("Esc");
  EXPECT_TRUE(h.finished());
}

TEST_F(PrintMenuTest, EachItemPrintsItsListingAndTheMenuStays) {
  add_reversed(numbered("SENATOR", 2, "S"));
  add_reversed(numbered("REPRESENTATIVE", 2, "H"));
  struct Case {
    const char* keys;
    const Layout* layout;
    int row, col;  // the item left highlighted
  };
  for (const Case& c : {Case{"Enter", &kSens, 11, 35}, Case{"Down Enter", &kReps, 13, 31},
                        Case{"Down Down Enter", &kAll, 15, 33}}) {
    SCOPED_TRACE(c.keys);
    clear_printer();
    Harness h;
    h.start(PRINT_MENU);
    h.keys(c.keys);
    EXPECT_FALSE(h.finished());
    EXPECT_EQ(h.color(c.row, c.col), 0x4E);
    std::vector<Member> all = numbered("REPRESENTATIVE", 2, "H");
    const std::vector<Member> sens = numbered("SENATOR", 2, "S");
    all.insert(all.end(), sens.begin(), sens.end());
    EXPECT_EQ(printed(), expected(*c.layout, chamber_of(all, c.layout->chamber)));
    h.keys("C-Esc");
    EXPECT_TRUE(h.finished());
  }
}

TEST_F(PrintMenuTest, StoppedListingReturnsToTheMenu) {
  const std::vector<Member> sens = numbered("SENATOR", 80, "S");
  add_reversed(sens);
  Harness h;
  h.start(PRINT_MENU);
  // The keys after Enter wait while the first line prints; the listing
  // takes them at its first look at the keyboard and stops there.
  h.keys("Enter Esc a C-Esc");
  EXPECT_FALSE(h.finished());
  EXPECT_EQ(h.keys_waiting(), 0);
  EXPECT_EQ(h.color(11, 35), 0x4E);
  EXPECT_EQ(printed(), sens_title() + sens_header() + sens_line(sens[0]) + footer(53, "1"));
  h.keys("Esc");
  EXPECT_TRUE(h.finished());
}

}  // namespace
