// A stop box has room for 46 characters of its message; the whole message
// and the system's reason are written to standard error once the terminal
// is the shell's again.

#include <gtest/gtest.h>

#include <string>

#include "tests/support/tmux.h"

namespace {

TEST(AppStopReport, TheWholeMessageFollowsTheScreenOnStandardError) {
  tmux::Session s(tmux::lawdesk("OTHER1"));
  s.start();
  ASSERT_TRUE(s.wait_for("M A I N    M E N U")) << s.screen();
  s.keys("Escape");
  ASSERT_EQ(s.wait_exit(), 0);

  s.set_env("LAWDESK_OWNER", "TESTER");
  s.start();
  ASSERT_TRUE(s.wait_for("Program Stop")) << s.screen();
  EXPECT_EQ(s.screen().find("another owner"), std::string::npos) << "the box shows only its 46 characters";
  s.keys("Enter");
  s.keys("Escape");
  ASSERT_EQ(s.wait_exit(), 1) << s.screen();
  const std::string report =
      "lawdesk: Cannot Open MEMBERS.DAT - Error: ACCESS DENIED (MEMBERS.DAT was written under another owner "
      "identifier)";
  const std::string out = s.output();
  const std::size_t at = out.find(report);
  ASSERT_NE(at, std::string::npos) << s.screen();
  EXPECT_GT(at, out.rfind("Program Stop")) << "written after the screen was given back";
  EXPECT_EQ(at, out.rfind(report)) << "once, though the box was shown twice";
}

}  // namespace
