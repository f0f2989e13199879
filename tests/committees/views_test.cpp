// The chamber views, the committee list and lookup, and the committees menu
// on the headless screen, over a small congress whose committee numbers do
// not follow their names.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <string>
#include <vector>

#include "menus/menus.h"
#include "store/store.h"
#include "tables/tables.h"
#include "tests/committees/committee_fixture.h"
#include "tests/support/golden.h"
#include "tests/support/screen_checks.h"

namespace {

using namespace committees;

// Where the three views put their title and list (absolute screen positions:
// each view opens on columns 25-57).
struct View {
  const char* name;
  screen::Procedure proc;
  const char* hsj;
  int title_row, top, rows;
};
constexpr View kSenate{"SEN_COM_TAB", SEN_COM_TAB, "S", 3, 6, 19};
constexpr View kHouse{"H_COM_TAB", H_COM_TAB, "H", 3, 6, 19};
constexpr View kJoint{"J_COM_TAB", J_COM_TAB, "J", 4, 7, 18};
constexpr int kNameCol = 29, kTitleCol = 27;

std::string title(const Harness& h, const View& v) { return h.text(v.title_row, kTitleCol, 30); }

// The names a view lists, top to bottom, without trailing blanks.
std::vector<std::string> listed(const Harness& h, const View& v) {
  std::vector<std::string> out;
  for (int r = v.top; r < v.top + v.rows; ++r) {
    std::string s = h.text(r, kNameCol, 25);
    s.erase(s.find_last_not_of(' ') + 1);
    if (!s.empty()) out.push_back(s);
  }
  return out;
}

// The committee lookup's list: the chamber letters and names shown.
std::vector<std::string> committees_listed(const Harness& h) {
  std::vector<std::string> out;
  for (int r = 7; r <= 24; ++r) {
    std::string s = h.text(r, 8, 70);
    s.erase(s.find_last_not_of(' ') + 1);
    if (!s.empty()) out.push_back(h.text(r, 4, 1) + " " + s);
  }
  return out;
}

bool lookup_open(const Harness& h) { return h.text(1, 34, 16) == "Which Committee?"; }
bool senators_open(const Harness& h) { return h.contains("U.S. Senators"); }
bool members_open(const Harness& h) {
  return senators_open(h) || h.contains("U. S. Representatives") || h.contains("All Congressmen");
}

class Views : public CommitteeTest {};

TEST_F(Views, SenateLookupListsSenateCommitteesAndAPickListsItsMembersByName) {
  seed();
  Harness h;
  h.start(SEN_COM_TAB);
  ASSERT_TRUE(lookup_open(h));
  EXPECT_EQ(committees_listed(h), (std::vector<std::string>{"S Armed Services", "S Finance"}));
  expect_golden(h, "committees", "COMMIT_TAB2_senate");
  expect_spot(h, {1, 34, "Which Committee?", 0x0D});  // in the gap of the top border
  h.keys("Down Enter");
  EXPECT_EQ(G_COM_NUMBER, 4);
  EXPECT_EQ(G_HSJ.str(), "S");
  EXPECT_EQ(title(h, kSenate), std::string("Finance") + std::string(23, ' '));
  // Committee 6 follows 4 in the key with nothing of 5 between: it stays out.
  EXPECT_EQ(listed(h, kSenate), (std::vector<std::string>{"Adams, Ann", "baker, Bea", "Young, Yvonne"}));
  expect_golden(h, "committees", "SEN_COM_TAB");
  expect_spot(h, {1, 31, "Senate Committee on:", 0x1F});  // the window's colour, not the frame's
  h.keys("Esc");
  EXPECT_TRUE(h.finished());
}

TEST_F(Views, CtrlF12SwitchesTitleAndListAndEscThereKeepsThePage) {
  seed();
  Harness h;
  h.start(SEN_COM_TAB);
  h.keys("Down Enter");  // Finance
  h.keys("Down");        // the bar on baker
  h.keys("C-F12");
  ASSERT_TRUE(lookup_open(h));
  h.keys("Esc");
  EXPECT_EQ(title(h, kSenate).substr(0, 7), "Finance");
  EXPECT_EQ(listed(h, kSenate), (std::vector<std::string>{"Adams, Ann", "baker, Bea", "Young, Yvonne"}));
  EXPECT_EQ(h.color(kSenate.top + 1, 28), screen::kBar) << "the bar stays on its row";
  EXPECT_EQ(G_COM_NUMBER, 4);

  h.keys("C-F12");
  ASSERT_TRUE(lookup_open(h));
  EXPECT_EQ(h.color(8, 3), screen::kBar) << "the lookup opens on the committee listed";
  h.keys("Up Enter");  // Armed Services
  EXPECT_EQ(title(h, kSenate).substr(0, 14), "Armed Services");
  EXPECT_EQ(listed(h, kSenate), (std::vector<std::string>{"Moore, Max"}));
  EXPECT_EQ(G_COM_NUMBER, 6);

  // Ins now adds to the committee chosen.
  h.keys("Ins");
  ASSERT_TRUE(senators_open(h));
  h.type("Ada");
  h.advance(60);
  h.keys("Enter");
  EXPECT_EQ(listed(h, kSenate), (std::vector<std::string>{"Adams, Ann", "Moore, Max"}));
  const std::vector<std::string> armed = seats_of(on_disk(), 6);
  EXPECT_EQ(armed, (std::vector<std::string>{"Adams, Ann @ Armed Services", "Moore, Max @ Armed Services"}));
}

TEST_F(Views, InsAddsASenatorAndASenatorAlreadyThereIsRefused) {
  seed();
  Harness h;

  h.start(SEN_COM_TAB);
  h.keys("Down Enter");  // Finance
  h.keys("Ins");
  ASSERT_TRUE(senators_open(h)) << "the form opens the senator list at once";
  EXPECT_FALSE(h.contains("Clark, Cy")) << "senators only";
  // Moore is the third senator by name.
  h.keys("Down Down Enter");
  EXPECT_EQ(listed(h, kSenate),
            (std::vector<std::string>{"Adams, Ann", "baker, Bea", "Moore, Max", "Young, Yvonne"}));
  EXPECT_EQ(h.color(kSenate.top + 2, 28), screen::kBar) << "the bar on the new member";
  files::Contents now = on_disk();
  EXPECT_EQ(seats_of(now, 4).size(), 4u);
  EXPECT_EQ(now.memberships.size(), kSeats.size() + 1);
  for (const files::Membership& j : now.memberships)
    if (j.cong_name == "Moore, Max" && j.com_number == 4) {
      EXPECT_EQ(j.mbr_number, 5);
      EXPECT_EQ(j.comm_name, "Finance");
    }

  // Adams sits on Finance already.
  h.reset_beeps();
  h.keys("Ins");
  h.keys("Enter");
  EXPECT_EQ(h.beeps(), 1);
  EXPECT_TRUE(senators_open(h)) << "the list again";
  h.keys("Esc");
  EXPECT_FALSE(senators_open(h));
  EXPECT_EQ(title(h, kSenate).substr(0, 7), "Finance");
  EXPECT_EQ(on_disk(), now) << "nothing written";
}

TEST_F(Views, EachViewListsItsCommitteeAndLooksAsLaidOut) {
  seed();
  struct Case {
    View v;
    std::int32_t committee;
    std::vector<std::string> names;
    Spot title;
  };
  const Case cases[] = {
      {kHouse, 2, {"Clark, Cy", "Evans, Ed"}, {1, 32, "House Committee On:", 0x4F}},  // in the gap
      {kJoint, 9, {"Adams, Ann", "Dunn, Di"}, {2, 32, "Joint Committee On:", 0x0D}},  // under the line
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.v.name);
    G_COM_NUMBER = c.committee;
    G_COM_CHOSEN = 1;
    Harness h;
    h.start(c.v.proc);
    EXPECT_EQ(G_HSJ.str(), c.v.hsj);
    EXPECT_EQ(listed(h, c.v), c.names);
    expect_golden(h, "committees", c.v.name);
    expect_spot(h, c.title);
  }
}

// The view's committee, read by its number at every pass: a read that fails
// is told in the stop box, not taken for a committee gone.
TEST_F(Views, AFailedReadOfTheViewsCommitteeIsTold) {
  seed();
  G_COM_CHOSEN = 1;
  store::close(store::COM);
  const std::string key_file = store::COM.decl().key_file_name(1);  // COM.BY_NUMBER
  {
    std::fstream f(key_file, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(2 * 4096 + 100);  // its one leaf
    f.write("garbage", 7);
  }
  ASSERT_TRUE(store::open(store::COM)) << store::error();
  G_COM_NUMBER = 4;
  Harness h;
  h.start(SEN_COM_TAB);
  EXPECT_TRUE(h.contains("Program Stop"));
  EXPECT_TRUE(h.contains("INVALID KEY FILE"));
  h.keys("Esc");  // ends the program
  EXPECT_TRUE(h.finished());
}

TEST_F(Views, AllWithAHouseCommitteeOpensTheHouseViewWithoutASecondLookup) {
  seed();
  Harness h;
  h.start(COMM_TYPE);
  expect_golden(h, "committees", "COMM_TYPE");
  h.keys("Down Down Down Enter");  // " All "
  ASSERT_TRUE(lookup_open(h));
  EXPECT_EQ(committees_listed(h), (std::vector<std::string>{"S Armed Services", "H Budget", "J Economic",
                                                            "S Finance", "J Library", "H Ways and Means"}));
  expect_golden(h, "committees", "COMMIT_TAB2_all");
  h.keys("Down Enter");  // Budget
  EXPECT_FALSE(lookup_open(h));
  EXPECT_EQ(title(h, kHouse).substr(0, 6), "Budget");
  EXPECT_EQ(listed(h, kHouse), (std::vector<std::string>{"Clark, Cy", "Evans, Ed"}));
  EXPECT_EQ(h.color(1, 25), 0x47) << "the House view's box";
  EXPECT_EQ(G_COM_CHOSEN, 1);
  h.keys("Esc");
  EXPECT_EQ(G_COM_CHOSEN, 0);
  EXPECT_TRUE(h.contains("Select View")) << "back on the committees menu";
  EXPECT_FALSE(lookup_open(h));
  h.keys("Esc");
  EXPECT_TRUE(h.finished());
}

TEST_F(Views, AllWithABlankChamberOpensNoView) {
  files::Contents c = congress();
  c.committees.push_back({.number = 10, .name = "Aaa Unfiled", .hsj = ""});
  seed(c);
  Harness h;
  h.start(A_COM_TAB);
  h.keys("Enter");  // the committee with no chamber, first by name
  EXPECT_TRUE(h.finished());
  EXPECT_EQ(G_COM_CHOSEN, 0);
  EXPECT_EQ(G_COM_NUMBER, 10);
}

TEST_F(Views, FirstUseWithNothingChosenOpensTheAddFormAndLeavingItEndsTheView) {
  seed();
  const files::Contents before = on_disk();
  for (const View& v : {kSenate, kHouse, kJoint}) {
    SCOPED_TRACE(v.name);
    G_COM_NUMBER = 0;
    Harness h;
    h.start(v.proc);
    ASSERT_TRUE(lookup_open(h));
    h.keys("Esc");  // no committee chosen: the add form, and its member list
    EXPECT_FALSE(lookup_open(h));
    EXPECT_TRUE(h.contains(v.hsj == std::string("S")   ? "U.S. Senators"
                           : v.hsj == std::string("H") ? "Representatives"
                                                       : "All Congressmen"));
    h.keys("Esc");
    EXPECT_TRUE(h.finished());
    EXPECT_EQ(G_COM_NUMBER, 0);
  }
  EXPECT_EQ(on_disk(), before);
}

// A seat must name a committee: with none chosen, or the view's committee
// gone, the membership form refuses the pick (a beep, the member list again)
// and leaving it writes nothing, where a seat on committee 0 or on the gone
// number would name no committee at all.
TEST_F(Views, AMembershipFormWithoutTheViewsCommitteeRefusesThePick) {
  struct Case {
    const char* what;
    View v;
    std::int32_t committee;
    int chosen;        // G_COM_CHOSEN
    const char* keys;  // up to the member list of the add form
  };
  const Case cases[] = {
      {"no committee chosen", kSenate, 0, 0, "Esc"},
      {"... in the House view", kHouse, 0, 0, "Esc"},
      {"... in the joint view", kJoint, 0, 0, "Esc"},
      {"a committee number that names none", kSenate, 7, 1, ""},
      {"a committee gone, its seats left", kSenate, 3, 1, "Ins"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    files::Contents k = congress();
    k.memberships.push_back(
        {.mbr_number = 5, .com_number = 3, .cong_name = "Moore, Max", .comm_name = "Gone"});
    seed(k);
    const files::Contents before = on_disk();
    G_COM_NUMBER = c.committee;
    G_COM_CHOSEN = c.chosen;
    Harness h;
    h.start(c.v.proc);
    h.keys(c.keys);
    ASSERT_FALSE(lookup_open(h));
    ASSERT_TRUE(members_open(h)) << "the add form's member list";
    h.reset_beeps();
    h.keys("Enter");  // the first member by name
    EXPECT_EQ(h.beeps(), 1);
    EXPECT_TRUE(members_open(h)) << "the list again";
    for (int i = 0; i < 4 && !h.finished(); ++i) h.keys("Esc");
    EXPECT_TRUE(h.finished());
    EXPECT_EQ(on_disk(), before) << "nothing written";
    TearDown();
  }
  SetUp();
}

TEST_F(Views, AnEmptyCommitteeFileOffersAnAddAndThenCountsAsCancelled) {
  seed({.members = kMembers});
  G_COM_NUMBER = 7;
  G_ACTION = 2;
  Harness h;
  h.start(GET_COM);
  EXPECT_TRUE(h.contains("Record will be Added")) << "the committee form at once";
  h.keys("Esc");
  EXPECT_TRUE(h.finished());
  EXPECT_EQ(G_ACTION, 2);
  EXPECT_EQ(G_COM_NUMBER, 7);
  EXPECT_TRUE(on_disk().committees.empty());

  // Through " All ": no view either.
  Harness all;
  all.start(A_COM_TAB);
  all.keys("Esc");
  EXPECT_TRUE(all.finished());
}

TEST_F(Views, GetComHandsBackThePickAndLeavesEverythingAsItWasWhenLeft) {
  seed();
  G_HSJ = " ";
  G_ACTION = 3;
  {
    Harness h;
    h.start(GET_COM);
    h.keys("Down Down Down Enter");  // Finance
    EXPECT_TRUE(h.finished());
    EXPECT_EQ(G_ACTION, 0);
    EXPECT_EQ(G_COM_NUMBER, 4);
    EXPECT_EQ(store::COM.NAME.trimmed(), "Finance");
  }
  for (const char* way : {"Esc", "C-Esc"}) {
    SCOPED_TRACE(way);
    G_ACTION = 3;
    Harness h;
    h.start(GET_COM);
    EXPECT_EQ(h.color(10, 3), screen::kBar) << "opens on the committee picked last";
    h.keys("Down");
    h.keys(way);
    EXPECT_TRUE(h.finished());
    EXPECT_EQ(G_ACTION, 3);
    EXPECT_EQ(G_COM_NUMBER, 4);
  }
}

// Every way out of every lookup and form of these screens, before anything
// is picked or typed: the files stay as they were.
TEST_F(Views, EscAndCtrlEscOutOfEveryLookupAndFormWriteNothing) {
  seed();
  const files::Contents before = on_disk();
  struct Case {
    const char* name;
    screen::Procedure proc;
    const char* keys;
  };
  const Case cases[] = {
      {"the lookup of a view", SEN_COM_TAB, "C-Esc"},
      {"the lookup, then the view", SEN_COM_TAB, "Esc Esc Esc"},
      {"the member list of JOIN_FRM1", SEN_COM_TAB, "Enter Ins Esc Esc"},
      {"... with Ctrl+Esc", SEN_COM_TAB, "Enter Ins C-Esc Esc"},
      {"the member list of JOIN_FRM2", H_COM_TAB, "Enter Ins C-Esc C-Esc"},
      {"the member list of JOIN_FRM_J", J_COM_TAB, "Enter Ins Esc C-Esc"},
      {"the delete of a membership", SEN_COM_TAB, "Enter Del Esc Esc"},
      {"... with Ctrl+Esc", SEN_COM_TAB, "Enter Del C-Esc Esc"},
      {"a change of a membership", SEN_COM_TAB, "Enter Enter Esc Esc"},
      {"the committee form from the lookup", SEN_COM_TAB, "Ins Esc Esc Esc Esc"},
      {"... with Ctrl+Esc", SEN_COM_TAB, "Ins C-Esc Esc Esc Esc"},
      {"a committee's change", SEN_COM_TAB, "C-Enter Esc Esc Esc Esc"},
      {"a committee's delete", SEN_COM_TAB, "Del Esc Esc Esc Esc"},
      {"the committees menu", COMM_TYPE, "Enter Esc Esc Esc C-Esc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + ": " + c.keys);
    G_COM_NUMBER = 4;
    Harness h;
    h.start(c.proc);
    h.keys(c.keys);
    for (int i = 0; i < 6 && !h.finished(); ++i) h.keys("Esc");
    EXPECT_TRUE(h.finished());
    EXPECT_EQ(on_disk(), before);
  }
}

// Each membership form's member list leaves its own chamber in the chamber
// selector: after an add, Ctrl+F12 offers the Senate or House committees, or
// after the joint form's list of all members the committees of every chamber.
TEST_F(Views, AfterAnAddCtrlF12ListsTheCommitteesOfTheChamberTheMemberListLeft) {
  struct Case {
    View v;
    std::int32_t committee;
    const char* pick;  // from the first member of the list
    const char* added;
    const char* hsj;
    std::vector<std::string> offered;
  };
  const Case cases[] = {
      {kSenate, 4, "Down Down Enter", "Moore, Max", "S", {"S Armed Services", "S Finance"}},
      {kHouse, 2, "Down Enter", "Dunn, Di", "H", {"H Budget", "H Ways and Means"}},
      {kJoint,
       9,
       "Down Enter",
       "baker, Bea",
       " ",
       {"S Armed Services", "H Budget", "J Economic", "S Finance", "J Library", "H Ways and Means"}},
  };
  seed();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.v.name);
    G_COM_NUMBER = c.committee;
    G_COM_CHOSEN = 1;
    Harness h;
    h.start(c.v.proc);
    h.keys("Ins");
    h.keys(c.pick);
    const std::vector<std::string> now = listed(h, c.v);
    ASSERT_NE(std::find(now.begin(), now.end(), c.added), now.end()) << "the member added";
    EXPECT_EQ(G_HSJ.str(), c.hsj);
    h.keys("C-F12");
    ASSERT_TRUE(lookup_open(h));
    EXPECT_EQ(committees_listed(h), c.offered);
    h.keys("Esc");
    EXPECT_FALSE(lookup_open(h));
    EXPECT_EQ(listed(h, c.v), now) << "the committee and its page stay";
    EXPECT_EQ(G_HSJ.str(), c.hsj);
    h.keys("Esc");
    EXPECT_TRUE(h.finished());
  }
}

// A change that picks the member the seat already holds is no duplicate.
TEST_F(Views, ChangingASeatToTheSameMemberRewritesItUnchanged) {
  seed();
  const files::Contents before = on_disk();
  G_COM_NUMBER = 4;
  G_COM_CHOSEN = 1;
  Harness h;
  h.start(SEN_COM_TAB);
  h.keys("Down Enter");  // baker's seat: the senator list opens on baker
  ASSERT_TRUE(senators_open(h));
  EXPECT_EQ(h.color(8, 6), screen::kBar) << "on baker";
  h.reset_beeps();
  h.keys("Enter");
  EXPECT_FALSE(senators_open(h));
  EXPECT_EQ(h.beeps(), 0);
  EXPECT_EQ(G_ACTION, 0);
  EXPECT_EQ(on_disk(), before);
}

// A committee of more members than a page: scrolling by one row at the
// bottom, the last page, and the first again, all within the committee.
TEST_F(Views, AViewOfMoreMembersThanAPageScrollsAndPagesWithinItsCommittee) {
  files::Contents c = congress();
  std::vector<std::string> names;
  for (int i = 0; i < 25; ++i) {
    const std::string name =
        "Senator " + std::string(1, static_cast<char>('A' + (i * 7) % 25)) + std::to_string(i);
    c.members.push_back({.number = 100 + i, .name = name, .hs = "S"});
    c.memberships.push_back({.mbr_number = 100 + i, .com_number = 6});
    names.push_back(name);
  }
  names.push_back("Moore, Max");
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    std::string x = a, y = b;
    for (char& ch : x) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    for (char& ch : y) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return x < y;
  });
  seed(c);
  G_COM_NUMBER = 6;
  G_COM_CHOSEN = 1;
  Harness h;
  h.start(SEN_COM_TAB);
  auto page = [&](std::size_t from) {
    return std::vector<std::string>(names.begin() + static_cast<long>(from),
                                    names.begin() + static_cast<long>(from) + 19);
  };
  EXPECT_EQ(listed(h, kSenate), page(0));
  for (int i = 0; i < 18; ++i) h.keys("Down");
  h.keys("Down");
  EXPECT_EQ(listed(h, kSenate), page(1));
  h.keys("C-NPage");
  EXPECT_EQ(listed(h, kSenate), page(names.size() - 19));
  EXPECT_EQ(h.color(kSenate.top + 18, 28), screen::kBar);
  h.keys("PgDn");
  EXPECT_EQ(listed(h, kSenate), page(names.size() - 19)) << "nothing of committee 9 after it";
  h.keys("C-PPage");
  EXPECT_EQ(listed(h, kSenate), page(0));
  h.keys("PgUp");
  EXPECT_EQ(listed(h, kSenate), page(0)) << "nothing of committee 4 before it";
}

}  // namespace

// On an 80x24 terminal the lookup of a long chamber keeps its bar in view
// through the whole list, and shows rows 1-24 (its frame's last row, 25,
// left out).
TEST_F(Views, At80x24TheLookupKeepsItsBarInViewOnRows1To24) {
  files::Contents c = congress();
  for (int i = 0; i < 30; ++i)
    c.committees.push_back({.number = 100 + i, .name = "Select " + std::to_string(10 + i), .hsj = "S"});
  seed(c);
  Harness h;
  h.start(SEN_COM_TAB);
  ASSERT_TRUE(lookup_open(h));
  // The bar: the one row of the list whose colour differs from the row below
  // and the row above it.
  auto bar_row = [&] {
    for (int r = 7; r <= 24; ++r)
      if (h.color(r, 40) != h.color(r == 7 ? 8 : r - 1, 40)) return r;
    return 0;
  };
  for (int i = 0; i < 35; ++i) {
    const int bar = bar_row();
    ASSERT_GT(bar, 0) << h.dump();
    EXPECT_EQ(h.view_top(), 1) << "bar on row " << bar;
    h.keys("Down");
  }
  h.keys("C-PgDn");
  EXPECT_EQ(h.view_top(), 1);
  h.keys("C-Esc");
}
