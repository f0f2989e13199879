// The member form in the real program, in tmux, on the bundled roster: a
// senator added from the Senate list and found in name order, a
// representative renamed and the name still there after a restart, a change
// cancelled with Esc leaving the files as they were, and a delete refused
// and then confirmed. After each the files are sound and no "TRANSACT" is
// left behind.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/tmux.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kMenuTitle = "M A I N    M E N U";
constexpr const char* kSenators = "U.S. Senators";
constexpr const char* kRepresentatives = "U. S. Representatives";

class AppMemberForm : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(s_.run("--import-roster"), 0); }

  // From the main menu to a member list: " Senate " is the members menu's
  // first item, " House " the one below it.
  void open_list(bool house) {
    s_.start();
    ASSERT_TRUE(s_.wait_for(kMenuTitle)) << s_.screen();
    s_.keys("Enter");
    ASSERT_TRUE(s_.wait_for("Select View")) << s_.screen();
    if (house) s_.keys("Down");
    s_.keys("Enter");
    ASSERT_TRUE(s_.wait_for(house ? kRepresentatives : kSenators)) << s_.screen();
  }

  // Back out of the list, the members menu and the main menu; the run ends
  // well and leaves sound files and no transaction log.
  void leave() {
    s_.keys("Escape");
    ASSERT_TRUE(s_.wait_for("Select View")) << s_.screen();
    s_.keys("Escape");
    ASSERT_TRUE(s_.wait_for(kMenuTitle)) << s_.screen();
    s_.keys("Escape");
    ASSERT_EQ(s_.wait_exit(), 0) << s_.screen();
    std::string out;
    EXPECT_EQ(s_.run("--check", &out), 0) << out;
    EXPECT_FALSE(fs::exists(s_.dir() / "TRANSACT"));
  }

  std::string exported(const std::string& folder) {
    std::string out;
    EXPECT_EQ(s_.run("--export " + folder, &out), 0) << out;
    return tmux::read_all(s_.dir() / folder / "members.csv") +
           tmux::read_all(s_.dir() / folder / "memberships.csv");
  }

  // The text of the form's Name field, its trailing blanks cut.
  std::string shown_name() const {
    for (const std::string& line : s_.lines()) {
      const std::size_t at = line.find("Name: ");
      if (at == std::string::npos) continue;
      std::string name = line.substr(at + 6, 25);
      while (!name.empty() && name.back() == ' ') name.pop_back();
      return name;
    }
    return "";
  }

  // The list row (screen row) that shows a name, or 0.
  int row_of(const std::string& name) const {
    const auto lines = s_.lines();
    for (std::size_t r = 0; r < lines.size(); ++r)
      if (lines[r].find(name) != std::string::npos) return static_cast<int>(r) + 1;
    return 0;
  }

  tmux::Session s_{tmux::lawdesk()};
};

TEST_F(AppMemberForm, AddASenatorAndFindItInNameOrder) {
  open_list(false);
  s_.keys("IC");
  ASSERT_TRUE(s_.wait_for("Record will be Added")) << s_.screen();
  s_.literal("Aaronson, Zed");
  s_.keys("Enter");
  s_.literal("dvt");  // Party and State complete when full
  s_.keys("Enter Enter Enter Enter Enter");
  ASSERT_TRUE(s_.wait_for("House Sen:")) << s_.screen();
  s_.literal("h");  // a senator list keeps to senators
  ASSERT_TRUE(s_.wait_bells(1)) << s_.screen();
  s_.literal("s");
  ASSERT_TRUE(s_.wait_for(kSenators)) << s_.screen();
  ASSERT_TRUE(s_.wait_for("Aaronson, Zed")) << s_.screen();
  EXPECT_EQ(row_of("Aaronson, Zed"), 7) << "first in name order\n" << s_.screen();
  EXPECT_EQ(row_of("Aaronson, Zed") + 1, row_of("Abraham, Spencer")) << s_.screen();
  leave();
  const std::string csv = exported("after");
  EXPECT_NE(csv.find("\"Aaronson, Zed\",D,VT,,S"), std::string::npos) << csv.substr(0, 200);
}

TEST_F(AppMemberForm, RenameARepresentativeAndFindItAfterARestart) {
  const std::string before = exported("before");
  open_list(true);
  s_.keys("Enter");  // change the first representative
  ASSERT_TRUE(s_.wait_for("Record will be Changed")) << s_.screen();
  const std::string old_name = shown_name();
  ASSERT_FALSE(old_name.empty()) << s_.screen();
  for (int i = 0; i < 25; ++i) s_.keys("DC");
  s_.literal("Zzyzx, Renamed");
  s_.keys("C-j");  // Ctrl+Enter: the rest completes and the form writes
  ASSERT_TRUE(s_.wait_for(kRepresentatives)) << s_.screen();
  ASSERT_TRUE(s_.wait_for("Zzyzx, Renamed")) << "the list shows the written member\n" << s_.screen();
  leave();

  open_list(true);
  s_.keys("C-NPage");
  ASSERT_TRUE(s_.wait_for("Zzyzx, Renamed")) << "last in name order after the restart\n" << s_.screen();
  leave();
  const std::string after = exported("after");
  // The name changes in the member's row and in the rows of its
  // memberships (the bundled roster seats every representative but a few).
  std::string want = before;
  const std::string quoted = "\"" + old_name + "\"";
  int changed = 0;
  for (std::size_t at = want.find(quoted); at != std::string::npos; at = want.find(quoted, at)) {
    want.replace(at, quoted.size(), "\"Zzyzx, Renamed\"");
    ++changed;
  }
  ASSERT_GT(changed, 0) << old_name;
  EXPECT_EQ(after, want) << "one name changed, nothing else";
}

TEST_F(AppMemberForm, CancelAChangeWithEscAndTheFilesStayAsTheyWere) {
  const std::string before = exported("before");
  open_list(false);
  s_.keys("Enter");
  ASSERT_TRUE(s_.wait_for("Record will be Changed")) << s_.screen();
  s_.literal("Xyz");
  ASSERT_TRUE(s_.wait_for("Xyzaham, Spencer")) << s_.screen();
  s_.keys("Escape");  // the text comes back
  ASSERT_TRUE(s_.wait_for("Abraham, Spencer")) << s_.screen();
  ASSERT_TRUE(s_.wait_for("Record will be Changed")) << s_.screen();
  s_.keys("Escape");  // and the form ends
  ASSERT_TRUE(s_.wait_gone("Record will be Changed")) << s_.screen();
  ASSERT_TRUE(s_.wait_for(kSenators)) << s_.screen();
  leave();
  EXPECT_EQ(exported("after"), before);
}

TEST_F(AppMemberForm, DeleteRefusedThenConfirmed) {
  const std::string before = exported("before");
  open_list(false);
  s_.keys("DC");
  ASSERT_TRUE(s_.wait_for("Press Enter to Delete")) << s_.screen();
  s_.literal("x");  // a letter only beeps
  ASSERT_TRUE(s_.wait_bells(1)) << s_.screen();
  EXPECT_TRUE(s_.wait_for("Press Enter to Delete"));
  s_.keys("Escape");  // refused: nothing deleted
  ASSERT_TRUE(s_.wait_gone("Press Enter to Delete")) << s_.screen();
  ASSERT_TRUE(s_.wait_for("Abraham, Spencer")) << s_.screen();
  s_.keys("DC");
  ASSERT_TRUE(s_.wait_for("Press Enter to Delete")) << s_.screen();
  s_.keys("Enter");
  ASSERT_TRUE(s_.wait_gone("Abraham, Spencer")) << s_.screen();
  ASSERT_TRUE(s_.wait_for("Akaka, Daniel K.")) << s_.screen();
  leave();
  const std::string after = exported("after");
  EXPECT_EQ(after.find("Abraham, Spencer"), std::string::npos);
  EXPECT_LT(after.size(), before.size());
}

}  // namespace
