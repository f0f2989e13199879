// The real program in tmux: " One Member " from the committees menu for a
// senator on more committees than a page, the member's committees in name
// order, scrolled and paged, a committee added from the member's side and
// taken off again; the files sound after.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/tmux.h"

namespace {

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The first n characters of a name as a list column shows it, blanks cut
// (the roster's committee names are ASCII).
std::string column(const std::string& name, std::size_t n) {
  std::string s = name.substr(0, std::min(n, name.size()));
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

struct Committee {
  std::string number, name, chamber;
};

TEST(AppMemberCommittees, OneMembersCommitteesAddedToAndTakenOff) {
  tmux::Session s(tmux::lawdesk());
  ASSERT_EQ(s.run("--import-roster"), 0);
  std::string out;
  ASSERT_EQ(s.run("--export roster", &out), 0) << out;
  const auto members = tmux::read_csv((s.dir() / "roster" / "members.csv"));
  const auto committees_csv = tmux::read_csv((s.dir() / "roster" / "committees.csv"));
  ASSERT_GT(members.size(), 500u);
  // The first senator, seated on the first twelve Senate and joint committees.
  std::string number, name;
  for (std::size_t r = 1; r < members.size() && number.empty(); ++r)
    if (members[r][5] == "S") number = members[r][0], name = members[r][1];
  std::vector<Committee> all, seats;
  for (std::size_t r = 1; r < committees_csv.size(); ++r)
    all.push_back({committees_csv[r][0], committees_csv[r][1], committees_csv[r][2]});
  for (const Committee& c : all)
    if ((c.chamber == "S" || c.chamber == "J") && seats.size() < 12) seats.push_back(c);
  ASSERT_EQ(seats.size(), 12u);
  {
    std::ofstream m(s.dir() / "roster" / "memberships.csv");
    m << "member_number,committee_number,member_name,committee_name\n";
    for (const Committee& c : seats) m << number << "," << c.number << ",,\n";
  }
  // Into fresh files.
  for (const auto& entry : tmux::fs::directory_iterator(s.dir()))
    if (std::regex_match(entry.path().filename().string(), std::regex("[A-Z]+\\.(DAT|K[0-9][0-9])")))
      tmux::fs::remove(entry.path());
  ASSERT_EQ(s.run("--import roster", &out), 0) << out;

  // In order of the names the memberships hold (their first 50 characters).
  std::vector<Committee> want = seats;
  std::stable_sort(want.begin(), want.end(), [](const Committee& a, const Committee& b) {
    return upper(a.name.substr(0, 50)) < upper(b.name.substr(0, 50));
  });
  // A Senate committee not among them whose first 30 characters no other
  // committee shares, to add.
  Committee added;
  for (const Committee& c : all) {
    if (c.chamber != "S" ||
        std::any_of(seats.begin(), seats.end(), [&](const Committee& k) { return k.number == c.number; }))
      continue;
    const std::string key = upper(column(c.name, 30));
    if (std::count_if(all.begin(), all.end(),
                      [&](const Committee& k) { return upper(column(k.name, 30)) == key; }) == 1) {
      added = c;
      break;
    }
  }
  ASSERT_FALSE(added.number.empty());

  // Screen rows 11-19 of the view: chamber at column 25, name at 28.
  auto row_is = [&](int r, const Committee& c) {
    const auto lines = s.lines();
    if (lines.size() < 25) return false;
    const std::string& line = lines[static_cast<std::size_t>(10 + r - 1)];
    return line.find(c.chamber + "  " + column(c.name, 30)) != std::string::npos;
  };
  auto wait_row = [&](int r, const Committee& c) {
    return tmux::poll_until([&] { return row_is(r, c); }, std::chrono::seconds(5));
  };

  s.start();
  ASSERT_TRUE(s.wait_for("M A I N    M E N U")) << s.screen();
  s.keys("Tab Enter");
  ASSERT_TRUE(s.wait_for("Select View")) << s.screen();
  s.keys("Tab Tab Tab Tab Enter");
  ASSERT_TRUE(s.wait_for("Locate who?")) << s.screen();  // the member list first
  s.literal(upper(name.substr(0, 6)));
  ASSERT_TRUE(s.wait_for(column(name, 25))) << s.screen();
  s.keys("Enter");
  ASSERT_TRUE(s.wait_for("Committees for")) << s.screen();
  for (int r = 1; r <= 9; ++r)
    ASSERT_TRUE(wait_row(r, want[static_cast<std::size_t>(r - 1)])) << r << s.screen();
  EXPECT_NE(s.screen().find(column(name, 25)), std::string::npos);

  // One row past the page, then the last page.
  for (int k = 0; k < 9; ++k) s.keys("Down");
  ASSERT_TRUE(wait_row(9, want[9])) << s.screen();
  EXPECT_TRUE(row_is(1, want[1])) << s.screen();
  s.keys("C-PPage");
  ASSERT_TRUE(wait_row(1, want[0])) << s.screen();
  s.keys("C-NPage");
  for (int r = 1; r <= 9; ++r) ASSERT_TRUE(wait_row(r, want[static_cast<std::size_t>(r + 2)])) << s.screen();

  // Ins: the committee list of the member's chamber; a typed name and Enter.
  s.keys("IC");
  ASSERT_TRUE(s.wait_for("Which Committee?")) << s.screen();
  EXPECT_EQ(s.screen().find("│  H   "), std::string::npos) << s.screen();
  s.literal(column(added.name, 30));
  ASSERT_TRUE(s.wait_for("S   " + column(added.name, 30))) << s.screen();
  s.keys("Enter");
  ASSERT_TRUE(s.wait_gone("Which Committee?")) << s.screen();
  ASSERT_TRUE(s.wait_for("S  " + column(added.name, 30))) << s.screen();

  // The bar is on the new seat: Del and Enter take the member off it again.
  s.keys("DC");
  ASSERT_TRUE(s.wait_for("Press Enter to Delete")) << s.screen();
  s.keys("Enter");
  ASSERT_TRUE(s.wait_gone("Press Enter to Delete")) << s.screen();
  ASSERT_TRUE(s.wait_gone(column(added.name, 30))) << s.screen();

  EXPECT_EQ(s.back_out({"Select View", "M A I N    M E N U"}), 0) << s.screen();
  EXPECT_EQ(s.run("--check"), 0);
  EXPECT_FALSE(tmux::fs::exists(s.dir() / "TRANSACT"));
  ASSERT_EQ(s.run("--export after", &out), 0) << out;
  const auto seats_after = tmux::read_csv((s.dir() / "after" / "memberships.csv"));
  EXPECT_EQ(seats_after.size(), 13u);  // the header and the twelve seats
}

}  // namespace
