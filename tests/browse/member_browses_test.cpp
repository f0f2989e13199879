// The six member lists on the headless screen: each shows exactly its
// selection in its key's order whichever way the user moves, its screen as
// laid out, and its locator.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "menus/menus.h"
#include "tables/tables.h"
#include "tests/browse/browse_fixture.h"
#include "tests/support/golden.h"
#include "tests/support/screen_checks.h"

namespace {

struct Case {
  const char* name;
  screen::Procedure proc;
  MemberFiles::Order order;
  const char* hs;
  int top, rows, name_col, bar_col, bar_width;
  Spot title;  // in the gap of the top border, in its own colour, not the frame's
};

// clang-format off
const Case kCases[] = {
  {"S_NAME_TAB", S_NAME_TAB, MemberFiles::Order::kChamber, "S", 7, 15,  4, 3, 70, {1, 32, "U.S. Senators", 0x1F}},
  {"S_ST_TABLE", S_ST_TABLE, MemberFiles::Order::kState,   "S", 8, 14, 16, 3, 68, {1, 29, "Senators by State", 0x1F}},
  {"R_NAM_TAB",  R_NAM_TAB,  MemberFiles::Order::kName,    "H", 7, 15,  4, 3, 68, {1, 27, "U. S. Representatives", 0x4F}},
  {"R_ST_TAB",   R_ST_TAB,   MemberFiles::Order::kState,   "H", 7, 15, 21, 3, 71, {1, 28, "Representatives by State", 0x4F}},
  {"A_NAME_TAB", A_NAME_TAB, MemberFiles::Order::kName,    "",  7, 15,  4, 3, 71, {1, 32, "All Congressmen", 0x0D}},
  {"A_ST_TABLE", A_ST_TABLE, MemberFiles::Order::kState,   "",  8, 14, 24, 3, 76, {1, 29, "All Congressmen By State", 0x0D}},
};
// clang-format on

class MemberBrowses : public MemberFiles {
 protected:
  static std::string shown(const Member& m) { return padded(m.name, 25); }
  std::string row_name(const Harness& h, const Case& c, int row) const {
    return h.text(c.top + row - 1, c.name_col, 25);
  }
  // The bar's row: the list row drawn in the bar colour.
  int bar_row(const Harness& h, const Case& c) const {
    for (int r = 1; r <= c.rows; ++r)
      if (h.color(c.top + r - 1, c.bar_col) == screen::kBar) return r;
    return 0;
  }
};

TEST_F(MemberBrowses, EachListsExactlyItsSelectionInKeyOrderWhicheverWayTheUserMoves) {
  seed(90);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::vector<Member> want = expected(c.order, c.hs);
    ASSERT_GT(static_cast<int>(want.size()), c.rows + 3);
    Harness h;
    h.start(c.proc);
    EXPECT_EQ(G_HSJ.str(), *c.hs ? c.hs : " ");
    for (int r = 1; r <= c.rows; ++r) EXPECT_EQ(row_name(h, c, r), shown(want[r - 1])) << "row " << r;
    EXPECT_EQ(bar_row(h, c), 1);

    // Down to the bottom row, then one record a Down.
    for (int i = 1; i < c.rows; ++i) h.keys("Down");
    EXPECT_EQ(bar_row(h, c), c.rows);
    for (std::size_t i = static_cast<std::size_t>(c.rows); i < want.size(); ++i) {
      h.keys("Down");
      ASSERT_EQ(row_name(h, c, c.rows), shown(want[i])) << "scrolled to record " << i;
      ASSERT_EQ(row_name(h, c, 1), shown(want[i + 1 - static_cast<std::size_t>(c.rows)]));
    }
    h.keys("Down");  // past the end: nothing moves
    EXPECT_EQ(row_name(h, c, c.rows), shown(want.back()));

    // Up to the top row, then one record an Up.
    for (int i = 1; i < c.rows; ++i) h.keys("Up");
    for (std::size_t i = want.size() - static_cast<std::size_t>(c.rows); i-- > 0;) {
      h.keys("Up");
      ASSERT_EQ(row_name(h, c, 1), shown(want[i])) << "scrolled back to record " << i;
    }

    // Pages: PgDn moves on by a page, or by what is left, and keeps the bar's row.
    h.keys("Down Down PgDn");
    EXPECT_EQ(bar_row(h, c), 3);
    const std::size_t rows = static_cast<std::size_t>(c.rows);
    EXPECT_EQ(row_name(h, c, 1), shown(want[std::min(rows, want.size() - rows)]));
    h.keys("PgUp");
    EXPECT_EQ(row_name(h, c, 1), shown(want[0]));
    h.keys("C-NPage");
    EXPECT_EQ(row_name(h, c, c.rows), shown(want.back()));
    EXPECT_EQ(bar_row(h, c), c.rows);
    h.keys("PgDn");  // nothing follows: the page stays
    EXPECT_EQ(row_name(h, c, c.rows), shown(want.back()));
    h.keys("C-PPage");
    EXPECT_EQ(row_name(h, c, 1), shown(want[0]));
    EXPECT_EQ(bar_row(h, c), 1);
    EXPECT_EQ(h.beeps(), 0);
    h.keys("Esc");
    EXPECT_TRUE(h.finished());
    EXPECT_EQ(G_ACTION, 0);
  }
}

TEST_F(MemberBrowses, ScreensAsLaidOut) {
  seed(40);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Harness h;
    h.start(c.proc);
    expect_golden(h, "browse", c.name);
    expect_spot(h, c.title);
    // The bar stands out from the list area under it.
    EXPECT_EQ(h.color(c.top, c.bar_col), screen::kBar);
    EXPECT_EQ(h.color(c.top, c.bar_col + c.bar_width - 1), screen::kBar);
    EXPECT_EQ(h.color(c.top + 1, c.bar_col), 0x70);
    h.keys("Esc");
  }
}

TEST_F(MemberBrowses, TheMembersMenuOpensEachListAndComesBackWithItsBarWhereItWas) {
  seed(30);
  Harness h;
  h.start(MBR_MNU);
  expect_golden(h, "browse", "MBR_MNU");
  expect_spot(h, {12, 28, " Senate ", 0x4E});
  h.keys("Right Down Enter");  // " House (St) "
  EXPECT_TRUE(h.contains("Representatives by State"));
  h.keys("Esc");
  expect_spot(h, {14, 46, " House (St) ", 0x4E});
  expect_spot(h, {12, 28, " Senate ", 0x0E});
  h.keys("Esc");
  EXPECT_TRUE(h.finished());
}

// ---- The locator ------------------------------------------------------------

class Locator : public MemberBrowses {
 protected:
  void SetUp() override {
    MemberBrowses::SetUp();
    seed(70);
  }
  // Index in `want` of the first member whose name is not below `text`.
  static std::size_t first_not_below(const std::vector<Member>& want, const std::string& text) {
    std::size_t i = 0;
    while (i < want.size() && padded(upper(want[i].name), 50) < padded(upper(text), 50)) ++i;
    return i;
  }
};

TEST_F(Locator, TypedNameBringsTheFirstMatchToRowOneWithTheBarOnIt) {
  const Case& c = kCases[4];  // A_NAME_TAB
  const std::vector<Member> want = expected(c.order, c.hs);
  Harness h;
  h.start(c.proc);
  h.type("green");  // lower case locates as upper case
  const std::size_t i = first_not_below(want, "green");
  ASSERT_LT(i + static_cast<std::size_t>(c.rows), want.size());
  EXPECT_EQ(row_name(h, c, 1), shown(want[i]));
  EXPECT_EQ(bar_row(h, c), 1);
  EXPECT_EQ(h.text(3, 36, 25), padded("green", 25));
  EXPECT_EQ(h.cursor_col(), 36 + 5);
  EXPECT_TRUE(h.cursor_visible());

  h.keys("BSpace BSpace BSpace");  // "gr": located again
  EXPECT_EQ(row_name(h, c, 1), shown(want[first_not_below(want, "gr")]));
  h.keys("BSpace BSpace");  // empty: the list stays where it is
  EXPECT_EQ(row_name(h, c, 1), shown(want[first_not_below(want, "gr")]));
  EXPECT_EQ(h.text(3, 36, 25), std::string(25, ' '));

  h.type("zzzz");  // after every name: the last page, the bar on the last member
  EXPECT_EQ(row_name(h, c, c.rows), shown(want.back()));
  EXPECT_EQ(bar_row(h, c), c.rows);
}

TEST_F(Locator, TypingBeyondTheFieldDropsTheRestAndAStateLetterFindsTheFirstStateWithIt) {
  const Case& st = kCases[5];  // A_ST_TABLE, a locator of 2
  const std::vector<Member> want = expected(st.order, st.hs);
  Harness h;
  h.start(st.proc);
  h.type("m");
  std::size_t i = 0;
  while (want[i].state < "M") ++i;
  EXPECT_EQ(row_name(h, st, 1), shown(want[i]));
  EXPECT_EQ(h.text(8, 4, 2), "MA");
  h.type("ixyz");
  EXPECT_EQ(h.text(4, 47, 2), "mi");
  i = 0;
  while (want[i].state < "MI") ++i;
  EXPECT_EQ(row_name(h, st, 1), shown(want[i]));
}

TEST_F(Locator, AFilteredListStartsAtTheNextListedRecordAndKeepsTheBarRow) {
  const Case& c = kCases[2];  // R_NAM_TAB
  const std::vector<Member> all = expected(MemberFiles::Order::kName, "");
  const std::vector<Member> reps = expected(c.order, c.hs);
  // A senator whose name no representative shares, early enough to have a page after it.
  std::size_t s = 0;
  while (s < all.size() && (all[s].hs != "S" || (s > 0 && upper(all[s - 1].name) == upper(all[s].name)))) ++s;
  ASSERT_LT(s, all.size() / 2);
  Harness h;
  h.start(c.proc);
  h.keys("Down Down");
  h.type(all[s].name.substr(0, 25));
  const std::size_t r = first_not_below(reps, all[s].name.substr(0, 25));
  EXPECT_EQ(row_name(h, c, 1), shown(reps[r]));
  EXPECT_EQ(bar_row(h, c), 3);
}

TEST_F(Locator, AKeyFollowedQuicklyByACharacterIsNotActedOn) {
  const Case& c = kCases[4];
  const std::vector<Member> want = expected(c.order, c.hs);
  Harness h;
  h.start(c.proc);
  const long before = h.clock();
  h.keys("PgDn g");  // PgDn with "g" already waiting: not acted on
  EXPECT_EQ(row_name(h, c, 1), shown(want[first_not_below(want, "g")]));
  h.keys("PgDn");  // alone, after the pause, it pages
  EXPECT_EQ(row_name(h, c, 1), shown(want[first_not_below(want, "g") + static_cast<std::size_t>(c.rows)]));
  EXPECT_GE(h.clock() - before, 50);  // the pause ran out on the harness's clock
}

TEST_F(Locator, ThePauseEndsAtHalfASecondOnTheClock) {
  const Case& c = kCases[4];
  const std::vector<Member> want = expected(c.order, c.hs);
  Harness h;
  h.start(c.proc);
  const long before = h.clock();
  h.type("g");
  EXPECT_EQ(h.clock() - before, 50);
  EXPECT_EQ(row_name(h, c, 1), shown(want[first_not_below(want, "g")]));
}

}  // namespace
