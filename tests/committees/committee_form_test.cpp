// The committee form and the membership forms through the headless
// terminal: their screens, the chamber rule, the oversized fields, and the
// rename or delete of a committee carried to its memberships and to no
// others.

#include <gtest/gtest.h>

#include <string>

#include "state/globals.h"
#include "store/records.h"
#include "store/rules.h"
#include "tables/tables.h"
#include "tests/committees/committee_fixture.h"
#include "tests/forms/form_fixture.h"
#include "tests/support/golden.h"
#include "tests/support/harness.h"

namespace {

using store::COM;
using store::JOI;

// The committee record buffer as a committee list leaves it before it calls
// the form: a new committee cleared and numbered, or the committee read.
bool prepare_committee(int action, std::int32_t number) {
  G_ACTION = static_cast<std::int16_t>(action);
  if (action == 1) {
    store::get(COM, 0u);
    store::clear(COM);
    COM.NUMBER = number;
    return true;
  }
  COM.NUMBER = number;
  store::get(COM, COM.BY_NUMBER);
  return store::errorcode() == 0;
}

std::string committees_on_file() {
  std::string out;
  store::set(COM.BY_NUMBER);
  for (store::next(COM); store::errorcode() == 0; store::next(COM))
    out += std::to_string(static_cast<std::int32_t>(COM.NUMBER)) + " " + COM.HSJ.str() + " " +
           COM.NAME.trimmed() + "|" + COM.PHONE.trimmed() + "|" + COM.EMAIL.str() + "\n";
  return out;
}

// The window opens on rows 2-13, columns 1-73 (nothing was shown before).
constexpr int kTop = 2;
int row(int r) { return kTop + r - 1; }

class CommitteeForm : public fixture::FormTest {};

TEST_F(CommitteeForm, ScreenAsLaidOut) {
  ASSERT_TRUE(prepare_committee(2, 2));
  Harness h;
  h.start(COMMIT_FRM);
  expect_golden(h, "committees", "COMMIT_FRM");
  EXPECT_EQ(h.text(row(5), 16, 18), "House/Senate/Joint");
  EXPECT_EQ(h.color(row(5), 16), 0x6F);
  EXPECT_EQ(h.color(row(5), 22), 0x70) << "the chamber's letter";
  EXPECT_EQ(h.color(row(5), 23), 0x6F);
  EXPECT_EQ(h.text(row(2), 21, 30), fixture::centred("Record will be Changed"));
  EXPECT_EQ(h.cursor_row(), row(4));
  EXPECT_EQ(h.cursor_col(), 13);
}

TEST_F(CommitteeForm, AListOfOneChamberKeepsItsCommitteesInIt) {
  G_HSJ = "S";
  ASSERT_TRUE(prepare_committee(1, 4));
  Harness h;
  h.start(COMMIT_FRM);
  h.type("Rules");
  h.keys("Enter");
  EXPECT_EQ(h.color(row(5), 22), 0x70) << "S highlighted";
  h.type("h");
  EXPECT_EQ(h.beeps(), 1);
  EXPECT_EQ(h.color(row(5), 16), 0x70) << "the field stays, on the letter typed";
  h.type("j");
  EXPECT_EQ(h.beeps(), 2);
  h.type("s");
  h.keys("C-Enter");
  ASSERT_TRUE(h.finished());
  EXPECT_EQ(G_ACTION, 0);
  EXPECT_NE(committees_on_file().find("4 S Rules|"), std::string::npos) << committees_on_file();
}

TEST_F(CommitteeForm, WithAllChambersListedAChamberMayChange) {
  G_HSJ = " ";
  ASSERT_TRUE(prepare_committee(2, 2));
  Harness h;
  h.start(COMMIT_FRM);
  h.keys("Enter");
  h.type("j");
  h.keys("C-Enter");
  ASSERT_TRUE(h.finished());
  EXPECT_EQ(h.beeps(), 0);
  EXPECT_NE(committees_on_file().find("2 J Budget|"), std::string::npos) << committees_on_file();
}

TEST_F(CommitteeForm, RenameRewritesTheCommitteesMembershipsOnly) {
  const std::string before = fixture::memberships();
  ASSERT_TRUE(prepare_committee(2, 1));
  Harness h;
  h.start(COMMIT_FRM);
  // 56 characters: the memberships keep the first 50.
  const std::string name = "Armed Services and Veterans Affairs of the Second Branch";
  h.type(name);
  h.keys("C-Enter");
  ASSERT_TRUE(h.finished());
  EXPECT_EQ(G_ACTION, 0);
  std::string want = before;
  for (std::size_t at; (at = want.find("@ Armed Services\n")) != std::string::npos;)
    want.replace(at, 17, "@ " + fixture::trimmed(name.substr(0, 50)) + "\n");
  EXPECT_EQ(fixture::memberships(), want);
  EXPECT_NE(committees_on_file().find("1 S " + name + "|"), std::string::npos);
  EXPECT_TRUE(fixture::sound());
  EXPECT_FALSE(std::filesystem::exists("TRANSACT"));
}

// Adams sits on Armed Services and on Budget: renaming Budget to Armed
// Services would give Adams two memberships of one committee name. The
// rename is refused whole, as a duplicate key is; no membership keeps the
// old name while its committee bears the new.
TEST_F(CommitteeForm, RenameThatAMembershipCannotFollowIsRefusedWhole) {
  const std::string before = fixture::memberships();
  ASSERT_TRUE(prepare_committee(2, 2));
  Harness h;
  h.start(COMMIT_FRM);
  for (int i = 0; i < 60; ++i) h.keys("Del");
  h.type("Armed Services");
  h.keys("C-Enter");
  ASSERT_TRUE(h.waiting());
  EXPECT_FALSE(h.contains("Program Stop"));
  EXPECT_EQ(h.text(row(2), 21, 30), fixture::centred("CREATES DUPLICATE KEY"));
  EXPECT_EQ(fixture::memberships(), before);
  EXPECT_FALSE(std::filesystem::exists("TRANSACT"));
  h.keys("C-Esc");
  ASSERT_TRUE(h.finished());
  EXPECT_NE(committees_on_file().find("2 S Budget|"), std::string::npos) << committees_on_file();
  EXPECT_EQ(fixture::memberships(), before);
  std::string report;
  EXPECT_TRUE(store::check_files(report) && store::rules::check_records(report)) << report;
}

// The glyph of a control byte (U+2302 shows 0x7F) is refused in the field,
// with a beep, and nothing is written until it is gone.
TEST_F(CommitteeForm, AControlByteIsRefusedInTheField) {
  G_HSJ = "S";
  ASSERT_TRUE(prepare_committee(1, 4));
  Harness h;
  h.start(COMMIT_FRM);
  h.type("Bud\u2302");
  h.keys("Enter");
  EXPECT_EQ(h.beeps(), 1);
  EXPECT_EQ(h.cursor_row(), row(4));
  h.keys("C-Enter");
  EXPECT_TRUE(h.waiting());
  EXPECT_EQ(h.beeps(), 2);
  for (int i = 0; i < 60; ++i) h.keys("Del");
  h.type("Budget");
  h.keys("C-Enter");
  ASSERT_TRUE(h.finished()) << h.dump();
  EXPECT_EQ(G_ACTION, 0);
  EXPECT_NE(committees_on_file().find("4 S Budget|"), std::string::npos) << committees_on_file();
}

// Numbers go up to the highest a record can hold: with committee 999 on
// file, Ins in a committee list is refused with a message and nothing is
// written (the number would wrap to 0); with member 99999, Ins in a member
// list (a seat cannot name a member numbered above).
TEST_F(CommitteeForm, InsWithTheHighestNumberTakenIsRefused) {
  files::add(files::Committee{.number = 999, .name = "Last", .hsj = "S"});
  files::add(files::Member{.number = 99999, .name = "Last, Al", .party = "D", .state = "TX", .hs = "S"});
  const std::string members_before = fixture::members(), committees_before = committees_on_file();
  struct Case {
    void (*list)();
    const char* hsj;
    const char* says;
  };
  for (const Case& c : {Case{COMMIT_TAB2, "S", "No committee number left: 999 is the highest"},
                        Case{S_NAME_TAB, "S", "No member number left: 99999 is the highest"}}) {
    SCOPED_TRACE(c.says);
    G_HSJ = c.hsj;
    G_ACTION = 0;
    Harness h;
    h.start(c.list);
    h.keys("Ins");
    EXPECT_TRUE(h.contains("Program Stop")) << h.picture();
    EXPECT_TRUE(h.contains(c.says)) << h.picture();
    h.keys("Enter");
    EXPECT_FALSE(h.contains("Program Stop"));
    EXPECT_FALSE(h.contains("Record will be Added"));
    h.keys("C-Esc");
    ASSERT_TRUE(h.finished());
  }
  EXPECT_EQ(fixture::members(), members_before);
  EXPECT_EQ(committees_on_file(), committees_before);
}

TEST_F(CommitteeForm, DeleteDeletesTheCommitteesMembershipsOnly) {
  ASSERT_TRUE(prepare_committee(3, 2));
  Harness h;
  h.start(COMMIT_FRM);
  EXPECT_EQ(h.text(row(2), 21, 30), fixture::centred("Press Enter to Delete"));
  h.keys("Enter");
  ASSERT_TRUE(h.finished());
  EXPECT_EQ(G_ACTION, 0);
  const files::Contents c = committees::on_disk();
  for (const files::Membership& j : c.memberships) EXPECT_NE(j.com_number, 2) << j.cong_name;
  EXPECT_EQ(c.memberships.size(), std::size(fixture::kSeats) - 2);  // Adams and Baker left Budget
  EXPECT_EQ(c.committees.size(), 2u);
  EXPECT_TRUE(fixture::sound());
}

TEST_F(CommitteeForm, EmailKeeps30OfWhatIsTypedAndALongNameKeepsItsTail) {
  // A name of 80 characters, longer than the 60 the entry shows.
  const std::string long_name(std::string(40, 'L') + std::string(40, 'T'));
  ASSERT_TRUE(prepare_committee(2, 3));
  COM.NAME = long_name;
  store::put(COM);
  ASSERT_EQ(store::errorcode(), 0);
  {
    Harness h;
    h.start(COMMIT_FRM);
    h.keys("Enter Enter Enter");  // Name, HSJ, Address
    h.type("202-555-0101");       // Phone completes when full
    h.keys("Enter");              // Fax
    h.type(std::string(40, 'e'));
    h.keys("Enter");
    ASSERT_TRUE(h.finished());
  }
  EXPECT_NE(committees_on_file().find("3 S " + long_name + "|202-555-0101|" + std::string(30, 'e') + "\n"),
            std::string::npos)
      << committees_on_file();
  ASSERT_TRUE(prepare_committee(2, 3));
  Harness h;
  h.start(COMMIT_FRM);
  EXPECT_EQ(h.text(row(10), 13, 50), std::string(30, 'e') + std::string(20, ' '));
}

TEST_F(CommitteeForm, EscAndCtrlEscWriteNothing) {
  const std::string before = committees_on_file() + fixture::memberships();
  for (const char* keys : {"Esc", "C-Esc", "Enter Esc Esc", "Enter C-Esc", "Enter Enter Enter C-Esc"}) {
    for (int action : {1, 2, 3}) {
      if (action == 3 && keys[0] == 'E' && keys[1] == 'n') continue;  // Enter confirms a delete
      SCOPED_TRACE(std::string(keys) + " action " + std::to_string(action));
      ASSERT_TRUE(prepare_committee(action, action == 1 ? 4 : 1));
      Harness h;
      h.start(COMMIT_FRM);
      if (action == 2) h.type("Renamed");
      h.keys(keys);
      for (int i = 0; i < 6 && !h.finished(); ++i) h.keys("Esc");
      EXPECT_TRUE(h.finished());
      EXPECT_EQ(G_ACTION, action);
      EXPECT_EQ(committees_on_file() + fixture::memberships(), before);
    }
  }
}

// The membership forms on a delete show the membership without a list.
TEST_F(CommitteeForm, AMembershipFormOnADeleteShowsTheMembershipAndDeletesIt) {
  JOI.MBR_NUMBER = 2;
  JOI.COMM_NAME = "Budget";
  store::get(JOI, JOI.BY_MEM);
  ASSERT_EQ(store::errorcode(), 0);
  G_ACTION = 3;
  Harness h;
  h.start(JOIN_FRM1);
  expect_golden(h, "committees", "JOIN_FRM1");
  EXPECT_TRUE(h.contains("Congressman's Name:Baker, Bob"));
  EXPECT_TRUE(h.contains("Committee Name:Budget"));
  h.keys("Enter");
  ASSERT_TRUE(h.finished());
  EXPECT_EQ(G_ACTION, 0);
  EXPECT_EQ(fixture::memberships().find("2/2 Baker"), std::string::npos);
}

}  // namespace
