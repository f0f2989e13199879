// One member's committees on the headless screen: the member lookup GET_MBRS
// over LU_REP, VIEW_COMMS with its Ctrl+F12, and the membership form
// JOIN_COM over COMMIT_TAB, with the files read back after each way out.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "screen/keys.h"
#include "state/globals.h"
#include "store/records.h"
#include "tables/tables.h"
#include "tests/support/files.h"
#include "tests/support/golden.h"
#include "tests/support/harness.h"
#include "tests/support/screen_checks.h"

namespace {

using files::Contents;

// VIEW_COMMS: list rows 11-19, the bar from column 24, the chamber at 25 and
// the committee name at 28. LU_REP: rows 9-22, names at column 29.
constexpr int kViewTop = 11, kViewRows = 9;
constexpr int kLookupTop = 9, kLookupRows = 14;

std::string padded(std::string s, std::size_t n) {
  s.resize(n, ' ');
  return s;
}

// Adams, a senator, sits on twelve Senate and joint committees, numbered in
// an order unrelated to their names; Baker is a representative on one House
// committee; Cole, a senator, on none.
Contents roster() {
  Contents c;
  c.members = {{.number = 1, .name = "Adams, Ann", .hs = "S"},
               {.number = 2, .name = "Baker, Bob", .hs = "H"},
               {.number = 3, .name = "Cole, Cy", .hs = "S"}};
  const char* const senate[] = {"Rules",   "Aging",     "Budget",         "Finance",  "Ethics",
                                "Banking", "Judiciary", "Armed Services", "Commerce", "Intelligence"};
  int n = 1;
  for (const char* name : senate) c.committees.push_back({.number = n++, .name = name, .hsj = "S"});
  c.committees.push_back({.number = n++, .name = "Printing", .hsj = "J"});
  c.committees.push_back({.number = n++, .name = "Library", .hsj = "J"});
  c.committees.push_back({.number = n++, .name = "Appropriations", .hsj = "H"});  // 13
  c.committees.push_back({.number = n++, .name = "Veterans' Affairs", .hsj = "H"});
  c.committees.push_back({.number = n++, .name = "Taxation", .hsj = "J"});  // 15, Adams not on it
  for (int k = 1; k <= 12; ++k) c.memberships.push_back({.mbr_number = 1, .com_number = k});
  c.memberships.push_back({.mbr_number = 2, .com_number = 13});
  return c;
}

// Adams's committees in the order of their names.
const std::vector<std::string> kAdams = {"Aging",     "Armed Services", "Banking",  "Budget",
                                         "Commerce",  "Ethics",         "Finance",  "Intelligence",
                                         "Judiciary", "Library",        "Printing", "Rules"};

class MemberViews : public InTempDir {
 protected:
  void SetUp() override {
    InTempDir::SetUp();
    create_files();
    G_ACTION = 0;
    G_MBR_NUMBER = 0;
    G_HSJ = " ";
  }
  void seed(const Contents& c = roster()) {
    ASSERT_TRUE(files::seed_files(c));
    before_ = files_now();
  }
  // The files' contents, read back; they are left open for the procedures.
  static Contents files_now() {
    Contents c = files::read_files();
    for (store::File* f : {static_cast<store::File*>(&store::MBR), static_cast<store::File*>(&store::COM),
                           static_cast<store::File*>(&store::JOI)})
      EXPECT_TRUE(store::open(*f)) << store::error();
    return c;
  }

  static std::string view_name(const Harness& h, int row) { return h.text(kViewTop + row - 1, 28, 30); }
  static std::string view_hsj(const Harness& h, int row) { return h.text(kViewTop + row - 1, 25, 1); }
  static std::string lookup_name(const Harness& h, int row) { return h.text(kLookupTop + row - 1, 29, 25); }
  static int bar_row(const Harness& h, int top, int rows, int col) {
    for (int r = 1; r <= rows; ++r)
      if (h.color(top + r - 1, col) == screen::kBar) return r;
    return 0;
  }
  static int view_bar(const Harness& h) { return bar_row(h, kViewTop, kViewRows, 24); }
  // The row of LU_REP's list showing that name, 0 when none.
  static int lookup_row(const Harness& h, const std::string& name) {
    for (int r = 1; r <= kLookupRows; ++r)
      if (lookup_name(h, r) == padded(name, 25)) return r;
    return 0;
  }
  // Moves LU_REP's bar to the member and picks it.
  static void pick_member(Harness& h, const std::string& name) {
    const int row = lookup_row(h, name);
    ASSERT_GT(row, 0) << name << " not listed";
    const int at = bar_row(h, kLookupTop, kLookupRows, 28);
    for (int i = at; i < row; ++i) h.keys("Down");
    for (int i = at; i > row; --i) h.keys("Up");
    h.keys("Enter");
  }
  // VIEW_COMMS opened on a member picked from the lookup.
  static void open_on(Harness& h, const std::string& name) {
    h.start(VIEW_COMMS);
    pick_member(h, name);
    ASSERT_EQ(h.text(8, 29, 25), padded(name, 25));
  }

  Contents before_;
};

// ---- The member lookup -------------------------------------------------------

TEST_F(MemberViews, TheLookupHandsBackThePickedMemberAndOpensOnItNextTime) {
  seed();
  G_ACTION = 2;  // whatever the caller holds comes back after a pick as 0, after a leave as it was
  {
    Harness h;
    h.start(GET_MBRS);
    expect_golden(h, "committees", "LU_REP");
    expect_spot(h, {3, 38, "Members", 0x0D});  // in the gap of the top border
    pick_member(h, "Baker, Bob");
    EXPECT_TRUE(h.finished());
  }
  EXPECT_EQ(G_ACTION, 0);
  EXPECT_EQ(G_MBR_NUMBER, 2);
  for (const char* way : {"Esc", "C-Esc"}) {
    SCOPED_TRACE(way);
    G_ACTION = 2;
    Harness h;
    h.start(GET_MBRS);
    EXPECT_EQ(bar_row(h, kLookupTop, kLookupRows, 28), lookup_row(h, "Baker, Bob"));
    h.keys("Down");
    h.keys(way);
    EXPECT_TRUE(h.finished());
    EXPECT_EQ(G_ACTION, 2);
    EXPECT_EQ(G_MBR_NUMBER, 2);
  }
  EXPECT_EQ(files::read_files(), before_);
}

TEST_F(MemberViews, TheLookupLocatesBySurnameAndItsListChangesNothing) {
  Contents c = roster();
  for (const char* name :
       {"Dunn, Di", "Evans, Ed", "Ford, Flo", "Gray, Gus", "Hale, Hy", "Ives, Ida", "Jay, Jo", "Kent, Kim",
        "Lowe, Lu", "Mays, Mo", "Nye, Ned", "Orr, Oz", "Park, Pam", "Quay, Q"})
    c.members.push_back({.name = name, .hs = "H"});
  seed(c);
  Harness h;
  h.start(GET_MBRS);
  h.type("ba");
  EXPECT_EQ(lookup_name(h, 1), padded("Baker, Bob", 25));
  EXPECT_EQ(bar_row(h, kLookupTop, kLookupRows, 28), 1);
  EXPECT_EQ(h.text(6, 29, 3), "ba ");
  h.type("x");  // "bax": the first name after it
  EXPECT_EQ(lookup_name(h, 1), padded("Cole, Cy", 25));
  h.keys("BS BS BS");
  h.type("pa");  // too few names follow Park for a page: the last page, the bar on Park
  EXPECT_EQ(lookup_name(h, kLookupRows), padded("Quay, Q", 25));
  EXPECT_EQ(bar_row(h, kLookupTop, kLookupRows, 28), kLookupRows - 1);
  auto list = [&] {
    std::string rows;
    for (int r = 1; r <= kLookupRows; ++r)
      rows += lookup_name(h, r) + std::to_string(h.color(kLookupTop + r - 1, 28));
    return rows;
  };
  const std::string before = list();
  for (const char* key : {"Ins", "Del", "C-Enter"}) {
    h.keys(key);
    EXPECT_EQ(list(), before) << key;
  }
  EXPECT_FALSE(h.finished());
  h.keys("Esc Esc");
  EXPECT_TRUE(h.finished());
  EXPECT_EQ(files::read_files(), before_);
}

TEST_F(MemberViews, AnEmptyMemberFileEndsTheLookupAsLeft) {
  G_ACTION = 3;
  G_MBR_NUMBER = 7;
  Harness h;
  h.start(GET_MBRS);
  EXPECT_TRUE(h.finished());
  EXPECT_EQ(G_ACTION, 3);
  EXPECT_EQ(G_MBR_NUMBER, 7);
  EXPECT_EQ(files::read_files(), Contents{});
}

// ---- VIEW_COMMS -------------------------------------------------------------

TEST_F(MemberViews, APickShowsTheMembersCommitteesInNameOrderAndScrollsPastAPage) {
  seed();
  Harness h;
  h.start(VIEW_COMMS);
  EXPECT_EQ(h.text(3, 38, 7), "Members");  // the member list first
  pick_member(h, "Adams, Ann");
  expect_golden(h, "committees", "VIEW_COMMS");
  expect_spot(h, {7, 34, "Committees for", 0x0D});  // in the gap of the top border
  EXPECT_EQ(G_MBR_NUMBER, 1);
  for (int r = 1; r <= kViewRows; ++r) {
    EXPECT_EQ(view_name(h, r), padded(kAdams[r - 1], 30)) << "row " << r;
    const bool joint = kAdams[r - 1] == "Library" || kAdams[r - 1] == "Printing";
    EXPECT_EQ(view_hsj(h, r), joint ? "J" : "S");
  }
  EXPECT_EQ(view_bar(h), 1);
  for (int i = 1; i < kViewRows; ++i) h.keys("Down");
  EXPECT_EQ(view_bar(h), kViewRows);
  h.keys("Down");  // one row on
  EXPECT_EQ(view_name(h, 1), padded(kAdams[1], 30));
  EXPECT_EQ(view_name(h, kViewRows), padded(kAdams[9], 30));
  EXPECT_EQ(view_bar(h), kViewRows);
  h.keys("Up");
  h.keys("C-NPage");
  for (int r = 1; r <= kViewRows; ++r) EXPECT_EQ(view_name(h, r), padded(kAdams[r + 2], 30));
  EXPECT_EQ(view_bar(h), kViewRows);
  EXPECT_EQ(h.text(11, 25, 1), "S");
  h.keys("C-PPage");
  EXPECT_EQ(view_name(h, 1), padded(kAdams[0], 30));
  EXPECT_EQ(h.beeps(), 0);
  h.keys("Esc");
  EXPECT_TRUE(h.finished());
  EXPECT_EQ(files::read_files(), before_);
}

TEST_F(MemberViews, CtrlF12SwitchesTitleAndListOrKeepsBothWhenLeft) {
  seed();
  Harness h;
  open_on(h, "Adams, Ann");
  h.keys("PgDn Down");
  const std::string page = h.picture();
  const int bar = view_bar(h);

  h.keys("C-F12");  // the member list, on Adams
  EXPECT_EQ(bar_row(h, kLookupTop, kLookupRows, 28), lookup_row(h, "Adams, Ann"));
  h.keys("Esc");
  EXPECT_EQ(h.picture(), page);
  EXPECT_EQ(view_bar(h), bar);
  EXPECT_EQ(G_MBR_NUMBER, 1);

  h.keys("C-F12");
  pick_member(h, "Baker, Bob");
  EXPECT_EQ(h.text(8, 29, 25), padded("Baker, Bob", 25));
  EXPECT_EQ(view_name(h, 1), padded("Appropriations", 30));
  EXPECT_EQ(view_hsj(h, 1), "H");
  EXPECT_EQ(view_name(h, 2), padded("", 30));
  EXPECT_EQ(G_MBR_NUMBER, 2);

  // Ins then adds to Baker, from the House and joint committees only.
  h.keys("Ins");
  EXPECT_EQ(h.text(2, 33, 16), "Which Committee?");
  std::vector<std::string> offered;
  for (int r = 7; r <= 24; ++r) {
    const std::string hsj = h.text(r, 25, 1);
    if (hsj != " ") offered.push_back(hsj + " " + h.text(r, 29, 30));
  }
  EXPECT_EQ(offered,
            (std::vector<std::string>{"H " + padded("Appropriations", 30), "J " + padded("Library", 30),
                                      "J " + padded("Printing", 30), "J " + padded("Taxation", 30),
                                      "H " + padded("Veterans' Affairs", 30)}));
  h.type("ta");
  h.keys("Enter");
  EXPECT_EQ(view_name(h, 2), padded("Taxation", 30));
  EXPECT_EQ(view_bar(h), 2);
  h.keys("Esc");
  EXPECT_TRUE(h.finished());
  Contents want = before_;
  want.memberships.push_back(
      {.mbr_number = 2, .com_number = 15, .cong_name = "Baker, Bob", .comm_name = "Taxation"});
  EXPECT_EQ(files::read_files(), want);
}

TEST_F(MemberViews, ASenatorIsOfferedSenateAndJointCommitteesOnly) {
  seed();
  Harness h;
  h.start(VIEW_COMMS);
  pick_member(h, "Cole, Cy");  // no committees: the add form opens at once
  EXPECT_EQ(h.text(2, 33, 16), "Which Committee?");
  std::vector<std::string> offered;
  for (int r = 7; r <= 24; ++r) offered.push_back(h.text(r, 25, 1));
  EXPECT_EQ(std::count(offered.begin(), offered.end(), "H"), 0);
  EXPECT_EQ(std::count(offered.begin(), offered.end(), "S"), 10);
  EXPECT_EQ(std::count(offered.begin(), offered.end(), "J"), 3);
  h.keys("Esc");
  // Leaving the add form with nothing listed ends the view.
  EXPECT_TRUE(h.finished());
  EXPECT_EQ(files::read_files(), before_);
}

TEST_F(MemberViews, AMembershipOfACommitteeThatIsGoneShowsBlankAndNeverTakesTheBar) {
  Contents c = roster();
  c.memberships.push_back(
      {.mbr_number = 3, .com_number = 1, .cong_name = "Cole, Cy", .comm_name = "Aaa Gone"});
  c.memberships.push_back({.mbr_number = 3, .com_number = 2});
  seed(c);
  // The committee of Cole's first membership is taken away.
  store::COM.NUMBER = 1;
  store::get(store::COM, store::COM.BY_NUMBER);
  store::erase(store::COM);
  ASSERT_EQ(store::errorcode(), 0);
  before_ = files_now();
  Harness h;
  open_on(h, "Cole, Cy");
  EXPECT_EQ(h.text(kViewTop, 24, 35), padded("", 35));
  EXPECT_EQ(view_name(h, 2), padded("Aging", 30));
  EXPECT_EQ(view_bar(h), 2);
  h.keys("Up");
  EXPECT_EQ(view_bar(h), 2);
  h.keys("Home");
  EXPECT_EQ(view_bar(h), 2);
  h.keys("Del");  // the bar's membership, not the blank one
  EXPECT_TRUE(h.contains("Press Enter to Delete"));
  EXPECT_TRUE(h.contains("Aging"));
  h.keys("Enter");
  EXPECT_EQ(h.text(kViewTop, 24, 35), padded("", 35));
  h.keys("Esc");
  EXPECT_TRUE(h.finished());
  Contents want = before_;
  std::erase_if(want.memberships,
                [](const files::Membership& m) { return m.mbr_number == 3 && m.com_number == 2; });
  EXPECT_EQ(files::read_files(), want);
}

TEST_F(MemberViews, TheFirstUseWithNothingChosenOpensTheAddFormAndLeavingItEndsTheView) {
  seed();
  for (const char* way : {"Esc", "C-Esc"}) {
    SCOPED_TRACE(way);
    G_MBR_NUMBER = 0;
    Harness h;
    h.start(VIEW_COMMS);
    h.keys("Esc");                                     // the member list left: member 0, no memberships
    EXPECT_EQ(h.text(2, 33, 16), "Which Committee?");  // JOIN_COM's list at once
    h.keys(way);
    EXPECT_TRUE(h.finished());
    EXPECT_EQ(G_MBR_NUMBER, 0);
  }
  EXPECT_EQ(files::read_files(), before_);
}

// ---- JOIN_COM ------------------------------------------------------------------

// Picks the committee of that name in COMMIT_TAB (rows 7-24, names at 29).
void pick_committee(Harness& h, const std::string& name) {
  ASSERT_EQ(h.text(2, 33, 16), "Which Committee?");
  int row = 0, bar = 0;
  for (int r = 1; r <= 18; ++r) {
    if (h.text(6 + r, 29, 30) == padded(name, 30).substr(0, 30)) row = r;
    if (h.color(6 + r, 24) == screen::kBar) bar = r;
  }
  ASSERT_GT(row, 0) << name << " not offered";
  for (int i = bar; i < row; ++i) h.keys("Down");
  for (int i = bar; i > row; --i) h.keys("Up");
  h.keys("Enter");
}

TEST_F(MemberViews, JoinComRefusesAPickThatWouldSeatTheMemberTwice) {
  const std::string long_a(60, 'S'), long_b = std::string(50, 'S') + "ubcommittee B";
  struct Case {
    const char* what;
    const char* member;
    std::string pick;
    int beeps;  // the refused pick beeps; the refused write does not
  };
  const Case cases[] = {
      {"a committee the member sits on", "Adams, Ann", "Budget", 1},
      {"a name that agrees in its first 50 characters", "Cole, Cy", long_b, 1},
      // A namesake on the committee: the tests pass (the member's name is put in
      // after them), the write is refused.
      {"a namesake already on the committee", "Adams, Ann (2)", "Budget", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    Contents k = roster();
    k.members.push_back({.number = 4, .name = "Adams, Ann", .hs = "S"});
    k.committees.push_back({.number = 20, .name = long_a, .hsj = "S"});
    k.committees.push_back({.number = 21, .name = long_b, .hsj = "S"});
    k.memberships.push_back({.mbr_number = 3, .com_number = 20});
    k.memberships.push_back({.mbr_number = 4, .com_number = 15});
    seed(k);
    G_MBR_NUMBER = std::string(c.member) == "Adams, Ann (2)" ? 4
                   : std::string(c.member) == "Cole, Cy"     ? 3
                                                             : 1;
    Harness h;
    h.start(VIEW_COMMS);
    h.keys("Esc");  // the member chosen before
    h.keys("Ins");
    h.reset_beeps();
    pick_committee(h, c.pick);
    // The message line under the list says why; the list opens again.
    EXPECT_EQ(h.beeps(), c.beeps);
    EXPECT_EQ(h.text(2, 33, 16), "Which Committee?");
    h.keys("Esc");  // the form closes, nothing written
    EXPECT_EQ(h.text(7, 34, 14), "Committees for");
    h.keys("Esc");
    EXPECT_TRUE(h.finished());
    EXPECT_EQ(files::read_files(), before_);
    TearDown();
  }
  SetUp();
}

TEST_F(MemberViews, JoinComChangesAndDeletesTheMembershipUnderTheBar) {
  seed();
  G_MBR_NUMBER = 2;  // Baker: Appropriations
  {
    // Picking the same committee again rewrites the membership as it was.
    Harness h;
    h.start(VIEW_COMMS);
    h.keys("Esc Enter");
    pick_committee(h, "Appropriations");
    EXPECT_EQ(view_name(h, 1), padded("Appropriations", 30));
    EXPECT_EQ(h.beeps(), 0);
    h.keys("Esc");
    EXPECT_TRUE(h.finished());
  }
  EXPECT_EQ(files_now(), before_);
  {
    Harness h;
    h.start(VIEW_COMMS);
    h.keys("Esc Enter");
    pick_committee(h, "Veterans' Affairs");
    EXPECT_EQ(view_name(h, 1), padded("Veterans' Affairs", 30));
    h.keys("Del");
    expect_golden(h, "committees", "JOIN_COM");
    h.keys("a");  // the question stays
    EXPECT_EQ(h.beeps(), 1);
    h.keys("Enter");
    EXPECT_EQ(h.text(2, 33, 16), "Which Committee?");  // nothing left: the add form at once
    expect_golden(h, "committees", "COMMIT_TAB");
    h.keys("C-Esc");
    EXPECT_TRUE(h.finished());
  }
  Contents want = before_;
  std::erase_if(want.memberships, [](const files::Membership& m) { return m.mbr_number == 2; });
  EXPECT_EQ(files::read_files(), want);
}

TEST_F(MemberViews, EscAndCtrlEscOutOfTheFormAndItsListWriteNothing) {
  seed();
  G_MBR_NUMBER = 1;
  for (const char* keys : {"Ins Esc", "Ins C-Esc", "Enter Esc", "Enter C-Esc", "Del Esc", "Del C-Esc"}) {
    SCOPED_TRACE(keys);
    Harness h;
    h.start(VIEW_COMMS);
    h.keys("Esc");
    h.keys(keys);
    EXPECT_EQ(h.text(7, 34, 14), "Committees for");
    EXPECT_EQ(view_name(h, 1), padded(kAdams[0], 30));
    h.keys("Esc");
    EXPECT_TRUE(h.finished());
    EXPECT_EQ(files_now(), before_);
  }
}

// A membership needs a member: with none chosen the pick is refused, where a
// record of member 0 would name no member at all.
TEST_F(MemberViews, JoinComWithNoMemberChosenWritesNothing) {
  seed();
  Harness h;
  h.start(VIEW_COMMS);
  h.keys("Esc");  // no member: the add form at once, with the joint committees only
  pick_committee(h, "Printing");
  EXPECT_EQ(h.beeps(), 1);
  EXPECT_EQ(h.text(2, 33, 16), "Which Committee?");
  h.keys("Esc");
  EXPECT_TRUE(h.finished());
  EXPECT_EQ(files::read_files(), before_);
}

// A seat holds five digits of the member's number: a member numbered above
// 99999 has none, and is never shown the seats of the member whose number
// has the same last five digits, nor given one.
TEST_F(MemberViews, AMemberNumberedAboveFiveDigitsHasNoSeatsAndGetsNone) {
  Contents c = roster();
  c.members.push_back({.number = 100001, .name = "Zed, Zoe", .hs = "S"});
  seed(c);
  G_MBR_NUMBER = 100001;
  Harness h;
  h.start(VIEW_COMMS);
  h.keys("Esc");                                     // the member chosen before
  EXPECT_EQ(h.text(2, 33, 16), "Which Committee?");  // no seats: the add form at once
  pick_committee(h, "Budget");                       // Adams (member 1) sits on it
  EXPECT_EQ(h.beeps(), 1);
  EXPECT_EQ(h.text(2, 33, 16), "Which Committee?");
  h.keys("Esc");
  EXPECT_TRUE(h.finished());
  EXPECT_EQ(files::read_files(), before_);
}

}  // namespace
