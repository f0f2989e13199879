// The main menu through the headless terminal: its picture, the way out by
// every key, the items that beep, the pages it opens and the roll back of an
// unfinished write before the first key.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "menus/menus.h"
#include "state/globals.h"
#include "store/records.h"
#include "tests/support/files.h"
#include "tests/support/golden.h"
#include "tests/support/harness.h"
#include "tests/support/screen_checks.h"

namespace {

class MainMenu : public InTempDir {
 protected:
  void SetUp() override {
    InTempDir::SetUp();
    create_files();
  }
};

TEST_F(MainMenu, ShowsTitleFlagMottoAndItems) {
  Harness h;
  h.start(MAIN);
  ASSERT_TRUE(h.waiting());
  // clang-format off
  const std::vector<Spot> spots = {
    { 2, 33, "M A I N    M E N U",    0x0E},
    { 3, 11, "███",                   0x7E},  // the top of the pole
    { 4, 11, "███",                   0x07},  // the pole, down to row 25
    {25, 11, "███",                   0x07},
    { 5, 14, "* * *",                 0x1F},  // the blue field, each row offset by one
    { 8, 15, "* * *",                 0x1F},
    {12, 39, "* *",                   0x1F},
    { 5, 42, "███",                   0x0F},  // stripes beside the blue field
    { 6, 42, "███",                   0x04},
    { 5, 70, "███",                   0x0F},
    {13, 14, "███",                   0x0F},  // stripes below it
    {18, 70, "███",                   0x04},
    { 6, 17, "LAWMAKER DESK ver 1.1", 0x1B},
    { 9, 23, "The 104th",             0x1B},
    {11, 17, "United States Congress",0x1B},
    { 8, 53, " Members ",             0x70},  // the first item is highlighted
    {10, 52, " Committees ",          0x4F},
    {12, 52, " Print Menu ",          0x4F},
    {14, 54, " About ",               0x4F},
    {16, 55, " Quit ",                0x4F},
    {22, 53, "In",                    0x0D},
    {22, 56, "GOD",                   0x0D},
    {22, 60, "We Trust",              0x0D},
  };
  // clang-format on
  for (const Spot& s : spots) expect_spot(h, s);
  expect_golden(h, "menus", "MAIN");
  // The flag stops at column 72 and row 18; the pole starts below the finial.
  EXPECT_EQ(h.text(5, 73, 1), " ");
  EXPECT_EQ(h.text(19, 14, 1), " ");
  EXPECT_EQ(h.text(2, 11, 3), "   ");
  EXPECT_FALSE(h.cursor_visible());
}

// Without colours the flag shows as one light field: the items show in
// reverse video (black on grey) like it, and the one under the bar in
// normal video, so that it alone stands out; GOD on black takes the reverse.
TEST_F(MainMenu, WithoutColoursTheItemUnderTheBarStandsOut) {
  Harness h;
  h.set_monochrome(true);
  h.start(MAIN);
  expect_spot(h, {8, 53, " Members ", 0x0F});
  for (const Spot& s :
       {Spot{10, 52, " Committees ", 0x70}, Spot{12, 52, " Print Menu ", 0x70}, Spot{14, 54, " About ", 0x70},
        Spot{16, 55, " Quit ", 0x70}, Spot{22, 56, "GOD", 0x0D}}) {
    expect_spot(h, s);
  }
  h.keys("Tab");
  expect_spot(h, {8, 53, " Members ", 0x70});
  expect_spot(h, {10, 52, " Committees ", 0x0F});
  h.keys("End");
  expect_spot(h, {10, 52, " Committees ", 0x70});
  expect_spot(h, {22, 56, "GOD", 0x70});
  // The rest of the screen is as in colour.
  expect_spot(h, {2, 33, "M A I N    M E N U", 0x0E});
  expect_spot(h, {6, 17, "LAWMAKER DESK ver 1.1", 0x1B});
}

TEST_F(MainMenu, EndsWithoutAQuestion) {
  expect_each_way_out(MAIN, {"Esc", "C-Esc", "Tab Tab Tab Tab Enter", "End S-Tab Enter"});
}

TEST_F(MainMenu, GodIsReachedPastQuit) {
  Harness h;
  h.start(MAIN);
  h.keys("Tab Tab Tab Tab");
  expect_spot(h, {16, 55, " Quit ", 0x70});
  h.keys("Tab");
  expect_spot(h, {16, 55, " Quit ", 0x4F});
  expect_spot(h, {22, 56, "GOD", 0x4E});
  h.keys("Enter");
  EXPECT_TRUE(h.contains("In GOD We Trust"));
  EXPECT_EQ(h.text(23, 20, 43), "To Learn More About Finding Peace With God,");
  h.keys("Esc");  // back on the menu, the motto word still chosen
  expect_spot(h, {22, 56, "GOD", 0x4E});
  expect_spot(h, {2, 33, "M A I N    M E N U", 0x0E});
  h.keys("Esc");
  EXPECT_TRUE(h.finished());
}

TEST_F(MainMenu, MembersAndCommitteesOpenTheirMenus) {
  Harness h;
  h.start(MAIN);
  const std::string before = h.picture();
  h.keys("Enter");
  EXPECT_TRUE(h.contains("Select View"));
  EXPECT_TRUE(h.contains("(By Last Name)"));
  h.keys("Esc");
  EXPECT_EQ(h.picture(), before);
  h.keys("Tab Enter");
  EXPECT_TRUE(h.contains(" One Member "));
  h.keys("Esc");
  EXPECT_EQ(h.picture(), before);
  EXPECT_EQ(h.beeps(), 0);
}

TEST_F(MainMenu, AboutOpensAndGivesTheMenuBack) {
  Harness h;
  h.start(MAIN);
  h.keys("Tab Tab Tab Enter");
  expect_spot(h, {2, 13, "LAWMAKER DESK", 0x1E});
  h.keys("Enter");
  expect_spot(h, {2, 33, "M A I N    M E N U", 0x0E});
  expect_spot(h, {14, 54, " About ", 0x70});  // the item chosen last stays highlighted
  expect_spot(h, {6, 17, "LAWMAKER DESK ver 1.1", 0x1B});
  EXPECT_FALSE(h.finished());
}

TEST_F(MainMenu, PrintMenuOpensAndGivesTheMenuBack) {
  Harness h;
  h.start(MAIN);
  h.keys("Tab Tab Enter");
  EXPECT_TRUE(h.contains(" All Senators "));
  EXPECT_FALSE(h.contains("M A I N    M E N U"));
  h.keys("Esc");
  expect_spot(h, {2, 33, "M A I N    M E N U", 0x0E});
  expect_spot(h, {12, 52, " Print Menu ", 0x70});
  EXPECT_EQ(h.beeps(), 0);
}

TEST_F(MainMenu, CtrlEnterRunsTheHighlightedItem) {
  Harness h;
  h.start(MAIN);
  h.keys("Tab Tab Tab C-Enter");
  expect_spot(h, {2, 13, "LAWMAKER DESK", 0x1E});
}

TEST_F(MainMenu, RollsBackAnUnfinishedWriteBeforeTheFirstKey) {
  store::begin_transaction("TRANSACT");
  ASSERT_EQ(store::errorcode(), 0) << store::error();
  ASSERT_TRUE(files::seed_files({.members = {{.number = 7, .name = "Interrupted, Ida"}}}));

  Harness h;
  h.start(MAIN);
  ASSERT_TRUE(h.waiting());
  store::set(store::MBR.BY_NAME);
  store::next(store::MBR);
  EXPECT_NE(store::errorcode(), 0) << "the unfinished add is still there";
  h.keys("Esc");
  EXPECT_TRUE(h.finished());
}

}  // namespace

// An 80x24 terminal shows rows 1-24 with every item under the bar, GOD on
// row 22 included, and the help window over the menu.
TEST_F(MainMenu, At80x24EveryItemUnderTheBarIsInView) {
  Harness h;
  h.start(MAIN);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(h.view_top(), 1) << "after " << i << " Tab";
    h.keys("Tab");
  }
  h.keys("F1");
  EXPECT_EQ(h.view_top(), 1);
  h.keys("Esc Esc");
  EXPECT_TRUE(h.finished());
}
