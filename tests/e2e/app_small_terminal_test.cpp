// The real program in an 80x24 tmux on the bundled roster: every screen
// shows 24 of its 25 rows with the focus in view, the alternates of the keys
// terminals cannot report act, and no key is lost across a resize below the
// smallest size and back.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/tmux.h"

namespace {

tmux::Options small() {
  tmux::Options o = tmux::lawdesk();
  o.width = 80;
  o.height = 24;
  return o;
}

// The pane's line holding the text, -1 when none does.
int line_of(const tmux::Session& s, const std::string& text) {
  const std::vector<std::string> l = s.lines();
  for (std::size_t i = 0; i < l.size(); ++i)
    if (l[i].find(text) != std::string::npos) return static_cast<int>(i);
  return -1;
}

TEST(AppSmallTerminal, At80x24EveryScreenWorksWithItsFocusInView) {
  tmux::Session s(small());
  ASSERT_EQ(s.run("--import-roster"), 0);
  s.start();
  ASSERT_TRUE(s.wait_for("M A I N    M E N U")) << s.screen();
  EXPECT_EQ(line_of(s, "M A I N    M E N U"), 1);  // rows 1-24: the title on row 2
  EXPECT_EQ(s.lines().size(), 24u);
  EXPECT_EQ(line_of(s, "In GOD We Trust"), 21);  // row 22

  // The committee lookup, down to its last committee and back.
  s.keys("Down");
  s.settle();
  s.keys("Enter");
  ASSERT_TRUE(s.wait_for("One Member")) << s.screen();
  s.keys("Enter");
  ASSERT_TRUE(s.wait_for("Which Committee?")) << s.screen();
  EXPECT_EQ(line_of(s, "Which Committee?"), 0);
  s.keys("C-NPage");
  s.settle();
  EXPECT_EQ(line_of(s, "Which Committee?"), 0) << s.screen();
  s.keys("C-PPage");
  s.settle();
  s.keys("Enter");  // the first committee's members
  ASSERT_TRUE(s.wait_for("Senate Committee on:")) << s.screen();
  s.keys("F4");  // the alternate of Ctrl+F12: the lookup again
  ASSERT_TRUE(s.wait_for("Which Committee?")) << s.screen();
  s.keys("Escape");  // keeps the committee shown
  ASSERT_TRUE(s.wait_gone("Which Committee?")) << s.screen();
  s.keys("F3");  // the alternate of Ctrl+Esc: out of the view at once
  ASSERT_TRUE(s.wait_for("One Member")) << s.screen();
  s.keys("Escape");
  ASSERT_TRUE(s.wait_for("M A I N    M E N U")) << s.screen();

  // A member list to its last page, then the member form with its cursor.
  s.keys("Up");
  s.settle();
  s.keys("Enter");
  ASSERT_TRUE(s.wait_for("Select View")) << s.screen();
  s.keys("Enter");
  ASSERT_TRUE(s.wait_for("U.S. Senators")) << s.screen();
  s.keys("F6");  // Ctrl+PgDn's alternate: the last page
  ASSERT_TRUE(s.wait_for("Wyden")) << s.screen();
  s.keys("F5");  // Ctrl+PgUp's: the first
  ASSERT_TRUE(s.wait_for("Abraham")) << s.screen();
  s.keys("Enter");
  ASSERT_TRUE(s.wait_for("Record will be Changed")) << s.screen();
  s.keys("F3");
  ASSERT_TRUE(s.wait_for("U.S. Senators")) << s.screen();
  EXPECT_EQ(s.back_out({"Select View", "M A I N    M E N U"}), 0) << s.screen();
}

TEST(AppSmallTerminal, BelowTheSmallestSizeAMessageAndNoKeyLostOnTheWayBack) {
  tmux::Session s(small());
  ASSERT_EQ(s.run("--import-roster"), 0);
  s.start();
  ASSERT_TRUE(s.wait_for("M A I N    M E N U")) << s.screen();
  s.keys("Enter");
  ASSERT_TRUE(s.wait_for("Select View")) << s.screen();
  s.keys("Enter");
  ASSERT_TRUE(s.wait_for("U.S. Senators")) << s.screen();
  s.keys("IC");
  ASSERT_TRUE(s.wait_for("Record will be Added")) << s.screen();
  s.resize(70, 20);
  ASSERT_TRUE(s.wait_for("needs 80 columns and 24 rows")) << s.screen();
  s.literal("abc");  // typed while too small: kept
  s.resize(100, 30);
  const std::string rest = "defghijklmnopqrst";
  for (char c : rest) s.literal(std::string(1, c));
  ASSERT_TRUE(s.wait_for("abcdefghijklmnopqrst")) << s.screen();
  s.keys("F3");  // leave without writing
  ASSERT_TRUE(s.wait_for("U.S. Senators")) << s.screen();
  s.keys("C-]");
  ASSERT_TRUE(s.wait_for("Select View")) << s.screen();
  s.keys("Escape");
  ASSERT_TRUE(s.wait_for("M A I N    M E N U")) << s.screen();
  s.keys("Escape");
  EXPECT_EQ(s.wait_exit(), 0);
}

}  // namespace
