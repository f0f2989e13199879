// The real program in tmux on the bundled roster: each chamber view reached
// from the committees menu, its first page against the roster's memberships
// of that committee; a membership added, refused as a duplicate and taken off
// again; a committee renamed and its memberships carrying the new name. The
// files are sound after each writing run and no transaction log is left.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <string>
#include <vector>

#include "tests/support/tmux.h"

namespace {

// A CSV file's records without its header row.
std::vector<std::vector<std::string>> rows_of(const tmux::fs::path& path) {
  auto records = tmux::read_csv(path);
  if (!records.empty()) records.erase(records.begin());
  return records;
}

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The first n characters of a name as a column shows it, blanks cut (UTF-8).
std::string column(const std::string& name, int n) {
  std::string out;
  int chars = 0;
  for (unsigned char c : name) {
    if ((c & 0xC0) != 0x80 && chars++ == n) break;
    out += static_cast<char>(c);
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

struct Committee {
  std::string number, name, chamber;
};

struct Roster {
  std::vector<Committee> committees;
  std::map<std::string, std::string> chamber_of;                  // member number -> "S" or "H"
  std::map<std::string, std::vector<std::string>> names_on;       // committee number -> member names
  std::map<std::string, std::vector<std::string>> comm_names_of;  // committee number -> names the seats carry
};

Roster exported(tmux::Session& s, const std::string& folder) {
  std::string out;
  tmux::fs::remove_all(s.dir() / folder);
  EXPECT_EQ(s.run("--export " + folder, &out), 0) << out;
  Roster r;
  for (const auto& f : rows_of((s.dir() / folder / "committees.csv")))
    r.committees.push_back({f[0], f[1], f[2]});
  for (const auto& f : rows_of((s.dir() / folder / "members.csv"))) r.chamber_of[f[0]] = f[5];
  for (const auto& f : rows_of((s.dir() / folder / "memberships.csv"))) {
    r.names_on[f[1]].push_back(f[2]);
    r.comm_names_of[f[1]].push_back(f[3]);
  }
  return r;
}

// A committee's members in the view's order: by name, without regard to case.
std::vector<std::string> in_name_order(std::vector<std::string> names) {
  std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return upper(a.substr(0, std::min<std::size_t>(50, a.size()))) <
           upper(b.substr(0, std::min<std::size_t>(50, b.size())));
  });
  return names;
}

// Of a chamber, the committee with the most members whose first 30
// characters no other committee shares (the locator finds it by them).
Committee busiest(const Roster& r, const std::string& chamber) {
  Committee best;
  std::size_t most = 0;
  for (const Committee& c : r.committees) {
    if (c.chamber != chamber || c.name.size() > 30) continue;
    const std::string key = upper(column(c.name, 30));
    const auto same = std::count_if(r.committees.begin(), r.committees.end(),
                                    [&](const Committee& k) { return upper(column(k.name, 30)) == key; });
    const auto it = r.names_on.find(c.number);
    if (same == 1 && it != r.names_on.end() && it->second.size() > most) {
      most = it->second.size();
      best = c;
    }
  }
  return best;
}

class AppCommittees : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(s_.run("--import-roster"), 0);
    roster_ = exported(s_, "roster");
  }

  // Screen line (1-based) of the pane.
  std::string line(int r) const {
    const auto lines = s_.lines();
    return lines.size() >= static_cast<std::size_t>(r) ? lines[static_cast<std::size_t>(r - 1)] : "";
  }
  // n columns of screen line r from column col (1-based), as UTF-8.
  std::string text_at(int r, int col, int n) const {
    const std::string l = line(r);
    std::string out;
    int at = 0;
    for (std::size_t i = 0; i < l.size(); ++i) {
      const unsigned char c = static_cast<unsigned char>(l[i]);
      if ((c & 0xC0) != 0x80) ++at;
      if (at >= col && at < col + n) out += l[i];
    }
    return out;
  }
  bool wait_line(int r, const std::string& text) const {
    return tmux::poll_until([&] { return line(r).find(text) != std::string::npos; }, std::chrono::seconds(5));
  }

  // From the committees menu's item (Down steps from " Senate "), the
  // committee picked in the lookup by typing its name.
  void open_view(int item, const Committee& c) {
    for (int i = 0; i < item; ++i) s_.keys("Down");
    s_.keys("Enter");
    ASSERT_TRUE(s_.wait_for("Which Committee?")) << s_.screen();
    s_.literal(c.name);
    ASSERT_TRUE(wait_line(7, c.chamber + "   " + c.name)) << s_.screen();
    s_.keys("Enter");
    ASSERT_TRUE(s_.wait_gone("Which Committee?")) << s_.screen();
  }

  void expect_sound() {
    std::string out;
    EXPECT_EQ(s_.run("--check", &out), 0) << out;
    EXPECT_FALSE(tmux::fs::exists(s_.dir() / "TRANSACT"));
  }

  tmux::Session s_{tmux::lawdesk()};
  Roster roster_;
};

TEST_F(AppCommittees, EachChamberViewListsTheRostersMembersOfItsCommittee) {
  struct View {
    const char* chamber;
    int item;
    const char* title;
    int title_row, top, rows;
  };
  const View views[] = {
      {"S", 0, "Senate Committee on:", 3, 6, 19},
      {"H", 1, "House Committee On:", 3, 6, 19},
      {"J", 2, "Joint Committee On:", 4, 7, 18},
  };
  s_.start();
  ASSERT_TRUE(s_.wait_for("M A I N    M E N U")) << s_.screen();
  s_.keys("Tab Enter");
  ASSERT_TRUE(s_.wait_for("One Member")) << s_.screen();
  for (const View& v : views) {
    SCOPED_TRACE(v.title);
    const Committee c = busiest(roster_, v.chamber);
    ASSERT_FALSE(c.number.empty());
    open_view(v.item, c);
    ASSERT_TRUE(s_.wait_for(v.title)) << s_.screen();
    EXPECT_EQ(column(text_at(v.title_row, 27, 30), 30), c.name) << s_.screen();
    const std::vector<std::string> want = in_name_order(roster_.names_on.at(c.number));
    ASSERT_GE(want.size(), 3u);
    for (int r = 0; r < v.rows; ++r) {
      const std::string expect = static_cast<std::size_t>(r) < want.size() ? column(want[r], 25) : "";
      EXPECT_EQ(column(text_at(v.top + r, 29, 25), 25), expect) << "row " << r + 1 << "\n" << s_.screen();
    }
    s_.keys("Escape");
    ASSERT_TRUE(s_.wait_for("One Member")) << s_.screen();
  }
  s_.keys("Escape");
  ASSERT_TRUE(s_.wait_for("M A I N    M E N U")) << s_.screen();
  s_.keys("Escape");
  EXPECT_EQ(s_.wait_exit(), 0);
  expect_sound();
}

TEST_F(AppCommittees, AMembershipAddedRefusedAsADuplicateAndTakenOffAndACommitteeRenamed) {
  const Committee c = busiest(roster_, "S");
  const std::vector<std::string>& seated = roster_.names_on.at(c.number);
  // A senator not on the committee, found by typing the first 25 characters
  // of a name that no other senator's begins with.
  std::string senator;
  std::vector<std::string> senators;
  {
    for (const auto& f : rows_of((s_.dir() / "roster" / "members.csv")))
      if (f[5] == "S") senators.push_back(f[1]);
  }
  for (const std::string& n : senators) {
    const std::string key = upper(column(n, 25));
    if (std::find(seated.begin(), seated.end(), n) == seated.end() &&
        std::count_if(senators.begin(), senators.end(),
                      [&](const std::string& k) { return upper(column(k, 25)).rfind(key, 0) == 0; }) == 1) {
      senator = n;
      break;
    }
  }
  ASSERT_FALSE(senator.empty());

  s_.start();
  ASSERT_TRUE(s_.wait_for("M A I N    M E N U")) << s_.screen();
  s_.keys("Tab Enter");
  ASSERT_TRUE(s_.wait_for("One Member")) << s_.screen();
  open_view(0, c);
  ASSERT_TRUE(s_.wait_for("Senate Committee on:")) << s_.screen();

  // Added: Ins opens the senator list at once.
  s_.keys("IC");
  ASSERT_TRUE(s_.wait_for("U.S. Senators")) << s_.screen();
  s_.literal(column(senator, 25));
  ASSERT_TRUE(wait_line(7, column(senator, 25))) << s_.screen();
  s_.keys("Enter");
  ASSERT_TRUE(s_.wait_gone("U.S. Senators")) << s_.screen();
  ASSERT_TRUE(s_.wait_for(column(senator, 25))) << s_.screen();

  // Refused: the same senator again.
  const int bells = s_.bells();
  s_.keys("IC");
  ASSERT_TRUE(s_.wait_for("U.S. Senators")) << s_.screen();
  s_.literal(column(senator, 25));
  ASSERT_TRUE(wait_line(7, column(senator, 25))) << s_.screen();
  s_.keys("Enter");
  EXPECT_TRUE(s_.wait_bells(bells + 1)) << s_.screen();
  EXPECT_TRUE(s_.wait_for("U.S. Senators")) << "the list again\n" << s_.screen();
  s_.keys("Escape");
  ASSERT_TRUE(s_.wait_gone("U.S. Senators")) << s_.screen();
  ASSERT_TRUE(s_.wait_for("Senate Committee on:")) << s_.screen();
  s_.keys("Escape");
  ASSERT_TRUE(s_.wait_for("One Member")) << s_.screen();
  s_.keys("Escape");
  ASSERT_TRUE(s_.wait_for("M A I N    M E N U")) << s_.screen();
  s_.keys("Escape");
  ASSERT_EQ(s_.wait_exit(), 0);
  expect_sound();
  Roster now = exported(s_, "added");
  std::vector<std::string> want = seated;
  want.push_back(senator);
  EXPECT_EQ(in_name_order(now.names_on.at(c.number)), in_name_order(want));
  EXPECT_EQ(now.names_on.size(), roster_.names_on.size());

  // Taken off: the bar goes to the senator by Down from the top.
  const std::vector<std::string> order = in_name_order(want);
  const auto at = std::find(order.begin(), order.end(), senator) - order.begin();
  ASSERT_LT(at, 19) << "on the first page";
  s_.start();
  ASSERT_TRUE(s_.wait_for("M A I N    M E N U")) << s_.screen();
  s_.keys("Tab Enter");
  ASSERT_TRUE(s_.wait_for("One Member")) << s_.screen();
  open_view(0, c);
  for (long i = 0; i < at; ++i) s_.keys("Down");
  s_.keys("DC");
  ASSERT_TRUE(s_.wait_for("Press Enter to Delete")) << s_.screen();
  ASSERT_TRUE(s_.wait_for(column(senator, 25))) << s_.screen();
  s_.keys("Enter");
  ASSERT_TRUE(s_.wait_gone("Press Enter to Delete")) << s_.screen();

  // Renamed: Ctrl+F12, Ctrl+Enter on the committee in the lookup, the new
  // name typed over the old, Ctrl+Enter to write; Esc back to the view.
  const std::string renamed = c.name + " Renamed";
  s_.keys("C-F12");
  ASSERT_TRUE(s_.wait_for("Which Committee?")) << s_.screen();
  s_.keys("C-j");
  ASSERT_TRUE(s_.wait_for("Record will be Changed")) << s_.screen();
  s_.literal(renamed);
  s_.keys("C-j");
  ASSERT_TRUE(s_.wait_gone("Record will be Changed")) << s_.screen();
  ASSERT_TRUE(s_.wait_for(column(renamed, 70))) << s_.screen();
  s_.keys("Escape");
  ASSERT_TRUE(s_.wait_gone("Which Committee?")) << s_.screen();
  ASSERT_TRUE(wait_line(3, column(renamed, 30))) << s_.screen();
  s_.keys("Escape");
  ASSERT_TRUE(s_.wait_for("One Member")) << s_.screen();
  s_.keys("Escape");
  ASSERT_TRUE(s_.wait_for("M A I N    M E N U")) << s_.screen();
  s_.keys("Escape");
  ASSERT_EQ(s_.wait_exit(), 0);
  expect_sound();

  now = exported(s_, "renamed");
  EXPECT_EQ(in_name_order(now.names_on.at(c.number)), in_name_order(seated)) << "the senator taken off";
  for (const std::string& n : now.comm_names_of.at(c.number)) EXPECT_EQ(n, column(renamed, 50));
  for (const auto& [number, names] : roster_.comm_names_of)
    if (number != c.number) {
      EXPECT_EQ(now.comm_names_of.at(number), names) << number;
    }
}

}  // namespace
