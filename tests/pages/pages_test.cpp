// The about page and the chain of message pages through the headless
// terminal: frames, colour areas and texts in their places, the keys at the
// prompts, G_ACTION between the pages and the restart of the main menu.

#include "pages/pages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "menus/menus.h"
#include "state/globals.h"
#include "tests/support/files.h"
#include "tests/support/golden.h"
#include "tests/support/harness.h"
#include "tests/support/screen_checks.h"

namespace {

class Pages : public InTempDir {
 protected:
  void SetUp() override {
    InTempDir::SetUp();
    G_ACTION = 0;
  }
};

// What tells one page from another, and where its prompt waits.
struct PageFacts {
  const char* name;
  screen::Procedure proc;
  Spot title;
  Spot prompt;
};

// clang-format off
const std::vector<PageFacts> kChain = {
  {"GOD_FORM", GOD_FORM, { 1, 34, "In GOD We Trust",            0x4E}, {25, 35, " Press Enter ",       0x70}},
  {"STEP_1",   STEP_1,   { 3, 28, "HOW TO HAVE PEACE WITH GOD", 0x2F}, {25, 35, " Press Enter ",       0x4E}},
  {"STEP_2",   STEP_2,   { 4, 29, "Our Problem - Separation",   0x2B}, {25, 35, " Press Enter ",       0x4E}},
  {"STEP_3",   STEP_3,   { 4, 29, "God's Remedy - The Cross",   0x2B}, {25, 35, " Press Enter ",       0x4E}},
  {"STEP_4",   STEP_4,   { 4, 27, "Our Response - Receive Christ", 0x2B}, {25, 35, " Press Enter ",    0x4E}},
  {"HOW_TO",   HOW_TO,   { 3, 31, "How To Receive Christ",      0x2B}, {25, 35, " Press Enter ",       0x4E}},
  {"PRAY",     PRAY,     { 3, 32, "Prayer of Salvation",        0x0A}, {25, 31, " End - Press Enter ", 0x4E}},
};
// clang-format on

std::string line(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "─";
  return s;
}

void expect_page(const Harness& h, const PageFacts& p) {
  SCOPED_TRACE(p.name);
  expect_spot(h, p.title);
  expect_spot(h, p.prompt);
}

// The box: corners, the sides on every row that has them, and a bottom border
// broken only where the prompt stands (one blank either side).
TEST_F(Pages, EachMessagePageStandsInItsBox) {
  struct Box {
    int side_gap_row;  // a row without side lines (0: none)
    int divider_row;   // 0: none
  };
  const std::vector<Box> boxes = {{21, 5}, {0, 7}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 12}};
  for (std::size_t i = 0; i < kChain.size(); ++i) {
    const PageFacts& p = kChain[i];
    SCOPED_TRACE(p.name);
    Harness h;
    h.start(p.proc);
    ASSERT_TRUE(h.waiting());
    EXPECT_EQ(h.text(1, 1, 1), "┌");
    EXPECT_EQ(h.text(1, 80, 1), "┐");
    EXPECT_EQ(h.text(1, 2, 31), line(31));
    EXPECT_EQ(h.text(1, 50, 30), line(30));
    EXPECT_EQ(h.text(25, 1, 1), "└");
    EXPECT_EQ(h.text(25, 80, 1), "┘");
    for (int r = 2; r <= 24; ++r) {
      SCOPED_TRACE("row " + std::to_string(r));
      if (r == boxes[i].side_gap_row) {
        EXPECT_EQ(h.text(r, 1, 1), " ");
        EXPECT_EQ(h.text(r, 80, 1), " ");
      } else if (r == boxes[i].divider_row) {
        EXPECT_EQ(h.text(r, 1, 80), "├" + line(78) + "┤");
      } else {
        EXPECT_EQ(h.text(r, 1, 1), "│");
        EXPECT_EQ(h.text(r, 80, 1), "│");
      }
    }
    const int width = columns_of(p.prompt.text);
    EXPECT_EQ(h.text(25, p.prompt.col - 1, 1), " ");
    EXPECT_EQ(h.text(25, p.prompt.col + width, 1), " ");
    EXPECT_EQ(h.text(25, p.prompt.col - 2, 1), "─");
    EXPECT_EQ(h.text(25, p.prompt.col + width + 1, 1), "─");
    expect_page(h, p);
    EXPECT_FALSE(h.cursor_visible());
  }
}

// Headings, references and the colours of the areas they stand in.
TEST_F(Pages, HeadingsAndReferencesTakeTheirAreaColours) {
  struct Case {
    screen::Procedure proc;
    std::vector<Spot> spots;
  };
  // clang-format off
  const std::vector<Case> cases = {
    {GOD_FORM, {{ 1, 33, " ",                     0x47},
                {23, 20, "To Learn More About Finding Peace With God,", 0x4F},
                { 3,  7, "\"Blessed",              0x4F},
                { 6,  3, "The words",             0x47}}},
    {STEP_1,   {{ 5, 32, "A Four Step Process",   0x2F},
                { 7, 80, "┤",                     0x27},
                { 9, 38, "Step 1",                0x2B},
                {11, 35, "God's Purpose",         0x2B},
                {14,  4, "The Bible says...",     0x2A},
                {17,  9, "\"Therefore",            0x2E},
                {20, 54, "Romans 5:1",            0x2A}}},
    {STEP_2,   {{ 2, 38, "Step 2",                0x2B},
                { 9,  5, "The Bible says...",     0x2A},
                {11,  5, "\"For all",              0x2E},
                {13, 55, "Romans 3:23",           0x2A},
                {19, 55, "Romans 6:23",           0x2A},
                {20, 55, "            ",          0x2A}}},
    {STEP_3,   {{ 2, 38, "Step 3",                0x2B},
                { 6,  4, "The Bible says..",      0x2A},
                { 6, 20, ".",                     0x27},
                {11, 54, "Romans 5:8",            0x2A},
                {16, 54, "1 Timothy 2:5",         0x2A},
                {22, 54, "1 Peter 3:18",          0x2A},
                {18,  4, "\"For Christ",           0x2E}}},
    {STEP_4,   {{ 2, 38, "Step 4",                0x2B},
                { 7,  5, "The Bible says...",     0x2A},
                {12, 55, "Romans 10:9",           0x2A},
                {17, 55, "John 1:12",             0x2A},
                {22, 55, "Revelation 3:20",       0x2A},
                { 9,  5, "\"If thou",              0x2E}}},
    {HOW_TO,   {{ 7,  5, "1.",                    0x2B},
                {10,  5, "2.",                    0x2B},
                {13,  5, "3.",                    0x2B},
                {17,  5, "4.",                    0x2B},
                { 7, 27, "I am a sinner",         0x2F},  // each highlighted phrase fills its area
                { 7, 26, " ",                     0x2E},
                { 7, 40, ".",                     0x2E},
                {10, 43, "repent",                0x2F},
                {18, 36, "receive Him as Lord and Savior", 0x2F},
                {18, 66, ".",                     0x2E}}},
    {PRAY,     {{14, 28, "God's Assurance - His Word", 0x0A},
                {10, 54, "Amen.",                 0x0A},
                {21, 54, "Romans 10:13",          0x0A},
                {19,  9, "\"For whosoever",        0x0A}}},
  };
  // clang-format on
  for (const Case& c : cases) {
    Harness h;
    h.start(c.proc);
    ASSERT_TRUE(h.waiting());
    for (const Spot& s : c.spots) expect_spot(h, s);
  }
}

TEST_F(Pages, AboutShowsItsPanelsAndAnInvisibleItem) {
  Harness h;
  h.start(ABOUT);
  ASSERT_TRUE(h.waiting());
  // clang-format off
  const std::vector<Spot> spots = {
    { 2, 13, "LAWMAKER DESK",        0x1E},
    { 4, 14, "version 1.1",          0x17},
    { 6, 10, "104th U.S. Congress",  0x1E},
    { 3, 10, "                   ",  0x1F},
    { 4, 58, "This Version",         0x47},
    { 6, 63, "is",                   0x47},
    { 8, 58, "Free Software",        0x47},
    {10, 62, "Enjoy!",               0x47},
    { 1, 80, " ",                    0x4F},
    {15,  3, "Send ",                0x47},
    {15,  8, "corrections",          0x4A},
    {17,  3, "Phone:",               0x4E},
    {20,  5, "BBS:",                 0x4E},
    {22,  4, "------------------------------------", 0x48},
    {15, 49, " Updates",             0x17},
    {14,  1, " ",                    0x4F},
  };
  // clang-format on
  for (const Spot& s : spots) expect_spot(h, s);
  // The one item, "rt" at row 13, column 79, shows nothing: red on red, or
  // black on black while chosen.
  EXPECT_EQ(h.text(13, 79, 2), "rt");
  EXPECT_EQ(h.color(13, 79) >> 4, h.color(13, 79) & 0x0F);
}

TEST_F(Pages, AboutLeavesByEveryKey) { expect_each_way_out(ABOUT, {"Enter", "Esc", "C-Esc", "C-Enter"}); }

TEST_F(Pages, EnterWalksTheChainInOrderAndEscWalksBack) {
  Harness h;
  h.start(GOD_FORM);
  expect_page(h, kChain[0]);
  for (std::size_t i = 1; i < kChain.size(); ++i) {
    h.keys(i % 2 == 1 ? "Enter" : "C-Enter");  // Ctrl+Enter acts as Enter
    expect_page(h, kChain[i]);
    EXPECT_EQ(G_ACTION, 2);
  }
  for (std::size_t i = kChain.size() - 1; i > 0; --i) {
    h.keys(i % 2 == 1 ? "Esc" : "C-Esc");  // Ctrl+Esc acts as Esc
    expect_page(h, kChain[i - 1]);
  }
  EXPECT_EQ(h.beeps(), 0);
  h.keys("Esc");
  EXPECT_TRUE(h.finished());
}

TEST_F(Pages, BackOnAPageItsPromptWaitsAgain) {
  Harness h;
  h.start(STEP_2);
  h.keys("Enter");
  expect_page(h, kChain[3]);
  h.keys("Esc");
  expect_page(h, kChain[2]);
  h.keys("Enter");  // the prompt of STEP_2, not its first field
  expect_page(h, kChain[3]);
}

TEST_F(Pages, OtherKeysAtThePromptBeepAndUpIsSilent) {
  Harness h;
  h.start(STEP_3);
  const std::string picture = h.picture();
  h.keys("a");
  EXPECT_EQ(h.beeps(), 1);
  h.keys("Z Space Down");
  EXPECT_EQ(h.beeps(), 4);
  h.keys("Up");
  EXPECT_EQ(h.beeps(), 4);
  EXPECT_EQ(h.picture(), picture);
  h.keys("Enter");  // still at the prompt, not sent back to the first field
  expect_page(h, kChain[4]);
}

TEST_F(Pages, EnterOnPrayRestartsTheMainMenu) {
  create_files();
  Harness h;
  h.start(MAIN);
  h.keys("End Enter");  // "GOD"
  expect_page(h, kChain[0]);
  for (std::size_t i = 1; i < kChain.size(); ++i) h.keys("Enter");
  expect_page(h, kChain.back());
  h.keys("Enter");
  expect_spot(h, {2, 33, "M A I N    M E N U", 0x0E});
  expect_spot(h, {8, 53, " Members ", 0x70});  // a fresh menu, first item highlighted
  EXPECT_EQ(G_ACTION, 2);
  h.keys("Esc");  // nothing of the old menu or the pages is left to come back to
  EXPECT_TRUE(h.finished());
}

TEST_F(Pages, ActionThreeAtAPromptReturnsInsteadOfGoingOn) {
  {
    Harness h;
    h.start(STEP_1);
    h.keys("Enter");
    expect_page(h, kChain[2]);
    G_ACTION = 3;
    h.keys("Enter");  // STEP_2 answers 0 and returns; STEP_1 sees 0 and returns
    EXPECT_TRUE(h.finished());
    EXPECT_EQ(G_ACTION, 0);
  }
  {
    G_ACTION = 3;
    Harness h;
    h.start(PRAY);
    h.keys("Enter");  // no restart of the main menu
    EXPECT_TRUE(h.finished());
    EXPECT_EQ(G_ACTION, 0);
  }
}

TEST_F(Pages, EscLeavesActionUnchanged) {
  G_ACTION = 5;
  Harness h;
  h.start(HOW_TO);
  h.keys("Esc");
  EXPECT_TRUE(h.finished());
  EXPECT_EQ(G_ACTION, 5);
}

}  // namespace

namespace {

TEST_F(Pages, EveryPageMatchesItsGoldenPicture) {
  struct Page {
    const char* name;
    screen::Procedure proc;
  };
  const Page pages[] = {{"ABOUT", ABOUT},   {"GOD_FORM", GOD_FORM}, {"STEP_1", STEP_1}, {"STEP_2", STEP_2},
                        {"STEP_3", STEP_3}, {"STEP_4", STEP_4},     {"HOW_TO", HOW_TO}, {"PRAY", PRAY}};
  for (const Page& p : pages) {
    Harness h;
    h.start(p.proc);
    expect_golden(h, "pages", p.name);
  }
}

}  // namespace
