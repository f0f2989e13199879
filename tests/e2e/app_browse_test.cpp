// The real program in tmux on the bundled roster: each of the six member
// lists reached from the members menu, its first page in the roster's order,
// scrolling past the page and back, the first and last pages, a typed name
// or state, and the way back through the members menu to the main menu.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "tests/support/tmux.h"

namespace {

struct Row {
  std::string number, name, party, state, district, hs, phone, fax;
};

// The export's members.csv as rows.
std::vector<Row> read_members(const tmux::fs::path& csv) {
  const auto records = tmux::read_csv(csv);
  std::vector<Row> rows;
  for (std::size_t r = 1; r < records.size(); ++r) {  // after the header
    const auto& f = records[r];
    if (f.size() < 8) continue;
    rows.push_back({f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7]});
  }
  return rows;
}

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}
std::string pad(const std::string& s, std::size_t n) {
  return s.size() >= n ? s.substr(0, n) : s + std::string(n - s.size(), ' ');
}

// The first 25 characters of a name as the list shows it (UTF-8), blanks cut.
std::string shown(const std::string& name) {
  std::string out;
  int chars = 0;
  for (unsigned char c : name) {
    if ((c & 0xC0) != 0x80 && chars++ == 25) break;
    out += static_cast<char>(c);
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

enum class Order { kName, kState };

struct List {
  const char* title;
  const char* hs;  // "" for both chambers
  Order order;
  int first_row, rows;  // screen rows of the list
  const char* typed;    // a locator text
};

// clang-format off
const List kLists[] = {
  {"U.S. Senators",            "S", Order::kName,  7, 15, "Smi"},
  {"Senators by State",        "S", Order::kState, 8, 14, "TX"},
  {"U. S. Representatives",    "H", Order::kName,  7, 15, "Smi"},
  {"Representatives by State", "H", Order::kState, 7, 15, "TX"},
  {"All Congressmen",          "",  Order::kName,  7, 15, "Smi"},
  {"All Congressmen By State", "",  Order::kState, 8, 14, "TX"},
};
// clang-format on

std::vector<Row> expected(const std::vector<Row>& all, const List& l) {
  std::vector<Row> out;
  for (const Row& r : all)
    if (!*l.hs || r.hs == l.hs) out.push_back(r);
  auto key = [&](const Row& r) {
    const std::string name = pad(upper(r.name), 50);
    if (l.order == Order::kName) return name;
    return pad(upper(r.state), 2) + pad(r.district, 2) + pad(r.party, 1) + name;
  };
  std::stable_sort(out.begin(), out.end(), [&](const Row& a, const Row& b) { return key(a) < key(b); });
  return out;
}

std::size_t first_not_below(const std::vector<Row>& want, const List& l) {
  std::size_t i = 0;
  const std::string typed = upper(l.typed);
  while (i < want.size() && (l.order == Order::kName ? upper(want[i].name) : upper(want[i].state)) < typed)
    ++i;
  return i;
}

TEST(AppBrowse, EachMemberListFromTheMembersMenu) {
  tmux::Session s(tmux::lawdesk());
  ASSERT_EQ(s.run("--import-roster"), 0);
  std::string out;
  ASSERT_EQ(s.run("--export exported", &out), 0) << out;
  const std::vector<Row> all = read_members(s.dir() / "exported" / "members.csv");
  ASSERT_GT(all.size(), 500u);
  ASSERT_EQ(std::count_if(all.begin(), all.end(), [](const Row& r) { return !r.phone.empty(); }), 440);

  s.start();
  ASSERT_TRUE(s.wait_for("M A I N    M E N U")) << s.screen();
  s.keys("Enter");
  ASSERT_TRUE(s.wait_for("Select View")) << s.screen();
  for (std::size_t i = 0; i < std::size(kLists); ++i) {
    const List& l = kLists[i];
    SCOPED_TRACE(l.title);
    const std::vector<Row> want = expected(all, l);
    // The row shows the member's name and, after it, the office's phone and
    // fax (the representatives': senators have none).
    auto row_shows = [&](int r, const Row& m) {
      const auto lines = s.lines();
      if (lines.size() < 25) return false;
      const std::string& line = lines[static_cast<std::size_t>(l.first_row + r - 2)];
      std::size_t at = line.find(shown(m.name));
      for (const std::string* number : {&m.phone, &m.fax}) {
        if (at == std::string::npos || number->empty()) continue;
        at = line.find(number->substr(0, 12), at);
      }
      return at != std::string::npos;
    };
    auto wait_row = [&](int r, const Row& m) {
      return tmux::poll_until([&] { return row_shows(r, m); }, std::chrono::seconds(5));
    };
    if (i > 0) s.keys("Tab");
    s.keys("Enter");
    ASSERT_TRUE(s.wait_for(l.title)) << s.screen();
    for (int r = 1; r <= l.rows; ++r)
      ASSERT_TRUE(wait_row(r, want[static_cast<std::size_t>(r - 1)])) << "row " << r << "\n" << s.screen();

    // Past the first page by one record, and back.
    for (int k = 0; k < l.rows; ++k) s.keys("Down");
    ASSERT_TRUE(wait_row(l.rows, want[static_cast<std::size_t>(l.rows)])) << s.screen();
    EXPECT_TRUE(row_shows(1, want[1])) << s.screen();
    for (int k = 0; k < l.rows; ++k) s.keys("Up");
    ASSERT_TRUE(wait_row(1, want[0])) << s.screen();

    s.keys("C-NPage");
    ASSERT_TRUE(wait_row(l.rows, want.back())) << s.screen();
    s.keys("C-PPage");
    ASSERT_TRUE(wait_row(1, want[0])) << s.screen();

    // The first match becomes row 1, or, near the end, the last page is shown.
    s.literal(l.typed);
    const std::size_t found = first_not_below(want, l), rows = static_cast<std::size_t>(l.rows);
    const int at = found + rows <= want.size() ? 1 : static_cast<int>(found - (want.size() - rows)) + 1;
    ASSERT_TRUE(wait_row(at, want[found])) << s.screen();

    s.keys("Escape");
    ASSERT_TRUE(s.wait_for("Select View")) << s.screen();
  }
  // The bar stayed on the last list chosen: Enter opens it again.
  s.keys("Enter");
  ASSERT_TRUE(s.wait_for(kLists[5].title)) << s.screen();
  EXPECT_EQ(s.back_out({"Select View", "M A I N    M E N U"}), 0) << s.screen();
  EXPECT_EQ(s.run("--check"), 0);
}

// The representatives' Washington offices of 1995 in the bundled roster:
// Gingrich's phone and fax in the list, and in his form the room and
// building above the fixed city line.
TEST(AppBrowse, TheSpeakersOfficeInTheRepresentativesListAndHisForm) {
  tmux::Session s(tmux::lawdesk());
  ASSERT_EQ(s.run("--import-roster"), 0);
  s.start();
  ASSERT_TRUE(s.wait_for("M A I N    M E N U")) << s.screen();
  s.keys("Enter");
  ASSERT_TRUE(s.wait_for("Select View")) << s.screen();
  s.keys("Tab Tab Enter");  // " House "
  ASSERT_TRUE(s.wait_for("U. S. Representatives")) << s.screen();
  s.literal("Gingrich");
  auto first_row = [&] {
    const auto lines = s.lines();
    return lines.size() >= 25 ? lines[6] : std::string();
  };
  ASSERT_TRUE(tmux::poll_until([&] { return first_row().find("Gingrich, Newton L.") != std::string::npos; }))
      << s.screen();
  const std::string row = first_row();
  EXPECT_NE(row.find("Gingrich, Newton L.         R    GA  06  202-225-4501 202-225-4656"), std::string::npos)
      << row;

  s.keys("Enter");
  ASSERT_TRUE(s.wait_for("Record will be Changed")) << s.screen();
  const auto lines = s.lines();
  ASSERT_GE(lines.size(), 25u);
  EXPECT_NE(lines[11].find("Phone: 202-225-4501"), std::string::npos) << s.screen();
  EXPECT_NE(lines[12].find("Fax: 202-225-4656"), std::string::npos) << s.screen();
  EXPECT_NE(lines[14].find("Address: 2428 Rayburn House Office Building"), std::string::npos) << s.screen();
  EXPECT_NE(lines[15].find("Washington, D.C. 20515"), std::string::npos) << s.screen();
  EXPECT_NE(lines[16].find("Email: georgia6@hr.house.gov"), std::string::npos) << s.screen();

  s.keys("C-]");  // Ctrl+Esc: the form ends without saving
  ASSERT_TRUE(s.wait_for("U. S. Representatives")) << s.screen();
  EXPECT_EQ(s.back_out({"Select View", "M A I N    M E N U"}), 0) << s.screen();
  EXPECT_EQ(s.run("--check"), 0);
}

}  // namespace
