// The member form through the headless terminal: its screen, the add, change
// and delete paths, the chamber rules, required and oversized fields, the
// keys that leave it, a refused duplicate, and the rename or delete carried
// to the member's memberships.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screen/keys.h"
#include "state/globals.h"
#include "store/records.h"
#include "tables/tables.h"
#include "tests/forms/form_fixture.h"
#include "tests/support/golden.h"
#include "tests/support/harness.h"

namespace {

using namespace fixture;

using MemberForm = FormTest;

constexpr std::uint8_t kBlock = 219;

// From the Name field of a new member to House Sen.
void fill_new(Harness& h, const char* name = "Newman, Nia") {
  h.type(name);
  h.keys("Enter");
  h.type("dtx");  // Party and State complete when full
  h.keys("Enter Enter Enter Enter Enter");
}

std::string replaced(std::string s, const std::string& from, const std::string& to) {
  for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
  return s;
}

// The record the browse finds current after the form.
std::int32_t current_number() {
  std::uint32_t ptr = store::pointer(store::MBR);
  if (ptr == 0) return 0;
  store::get(store::MBR, ptr);
  return store::MBR.NUMBER;
}

TEST_F(MemberForm, ScreenAsLaidOut) {
  prepare(2, 1);
  Harness h;
  h.start(UPD_MBRS_FRM);
  expect_golden(h, "forms", "UPD_MBRS_FRM");
  EXPECT_EQ(h.cursor_row(), kNameRow);
  EXPECT_EQ(h.cursor_col(), kValueCol);
  EXPECT_TRUE(h.cursor_visible());
}

TEST_F(MemberForm, F1ShowsItsHelp) {
  prepare(2, 1);
  Harness h;
  h.start([] {
    screen::set_help_file("LAWDESK.HLP", {LAWDESK_SOURCE_DIR "/app"});
    UPD_MBRS_FRM();
  });
  const std::string form = h.picture();
  h.keys("F1");
  EXPECT_TRUE(h.contains("MEMBER FORM"));
  h.keys("Esc");
  EXPECT_EQ(h.picture(), form);
  EXPECT_TRUE(h.waiting());
}

// The chamber field's keys: a letter of either case chooses and completes,
// Enter and Down choose the highlighted item, Left, Right, Tab and Shift+Tab
// move it round both ways, Esc and Up go back to Email without a choice.
TEST_F(MemberForm, HouseSenKeys) {
  struct Case {
    const char* keys;
    const char* stored;  // "": not completed, back on Email
    int beeps;
  };
  // clang-format off
  const Case cases[] = {
    {"h",             "H", 0}, {"S", "S", 0}, {"s", "S", 0},
    {"Enter",         "H", 0},
    {"Down",          "H", 0},
    {"Right Enter",   "S", 0},
    {"Right Right Enter", "H", 0},  // round from the last to the first
    {"Left Enter",    "S", 0},      // and from the first to the last
    {"Tab Tab Down",  "H", 0},
    {"S-Tab Enter",   "S", 0},
    {"Home End Enter","S", 0},
    {"j 1 F2 Enter",  "H", 3},      // nothing begins with them
    {"Esc",           "",  0},
    {"Right Up",      "",  0},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    prepare(1);
    Harness h;
    h.start(UPD_MBRS_FRM);
    fill_new(h);
    h.keys(c.keys);
    EXPECT_EQ(h.beeps(), c.beeps);
    if (*c.stored == 0) {
      ASSERT_TRUE(h.waiting());
      EXPECT_EQ(h.cursor_row(), kEmailRow);
      EXPECT_EQ(store::MBR.HS.str(), " ");
      h.keys("C-Esc");
      continue;
    }
    ASSERT_TRUE(h.finished());
    EXPECT_EQ(store::MBR.HS.str(), c.stored);
    store::erase(store::MBR);
  }
}

TEST_F(MemberForm, AddFromEachKindOfBrowse) {
  struct Case {
    const char* hsj;
    const char* highlighted;  // the item House Sen starts on
    const char* keys;         // typed in House Sen
    int beeps;
    const char* stored;
  };
  // clang-format off
  const Case cases[] = {
    {"S", "S", "h s",     1, "S"},  // a senator list keeps to senators
    {"H", "H", "S h",     1, "H"},
    {" ", "H", "Enter",   0, "H"},  // the lists of all members start blank: H
    {" ", "H", "s",       0, "S"},
    {"S", "S", "Down",    0, "S"},
    {"S", "S", "x Enter", 1, "S"},  // a letter that begins no item
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("G_HSJ '") + c.hsj + "', keys " + c.keys);
    TearDown();
    SetUp();
    G_HSJ = c.hsj;
    prepare(1);
    Harness h;
    h.start(UPD_MBRS_FRM);
    EXPECT_EQ(message(h), centred("Record will be Added"));
    fill_new(h);
    const int col = std::string(c.highlighted) == "H" ? kHouseCol : kSenateCol;
    EXPECT_EQ(h.color(kHouseSenRow, col), 0x70) << "highlighted on entry";
    EXPECT_EQ(h.color(kHouseSenRow, col == kHouseCol ? kSenateCol : kHouseCol), 0x0D);
    for (const std::string& k : {std::string(c.keys)}) h.keys(k);
    EXPECT_TRUE(h.finished());
    EXPECT_EQ(h.beeps(), c.beeps);
    EXPECT_EQ(G_ACTION, 0);
    EXPECT_EQ(current_number(), 6) << "the highest number plus 1, current for the browse";
    EXPECT_EQ(store::MBR.NAME.trimmed(), "Newman, Nia");
    EXPECT_EQ(store::MBR.PARTY.str(), "D");
    EXPECT_EQ(store::MBR.STATE.str(), "TX");
    EXPECT_EQ(store::MBR.HS.str(), c.stored);
    EXPECT_TRUE(sound());
  }
}

TEST_F(MemberForm, RefusedChamberLeavesTheFieldAndBeepsOnceOrTwice) {
  struct Case {
    const char* hsj;
    std::int32_t member;
    const char* other;  // the chamber the user tries
    int beeps;
  };
  // clang-format off
  const Case cases[] = {
    {" ", 1, "h", 1},   // all members: only the change of chamber
    {"S", 1, "h", 2},   // a senator list: its own test, then the change
    {"H", 3, "s", 2},
    {" ", 3, "s", 1},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("G_HSJ '") + c.hsj + "', member " + std::to_string(c.member));
    TearDown();
    SetUp();
    G_HSJ = c.hsj;
    const std::string before = members();
    prepare(2, c.member);
    const std::string saved = store::MBR.HS.str();
    Harness h;
    h.start(UPD_MBRS_FRM);
    h.keys("Enter Enter Enter Enter Enter Enter Enter Enter");  // to House Sen
    h.type(c.other);
    EXPECT_EQ(h.beeps(), c.beeps);
    ASSERT_TRUE(h.waiting());
    EXPECT_EQ(message(h), centred("Record will be Changed"));
    h.type(c.other);  // again: still refused
    EXPECT_EQ(h.beeps(), 2 * c.beeps);
    h.keys("C-Esc");
    EXPECT_TRUE(h.finished());
    EXPECT_EQ(G_ACTION, 2);
    EXPECT_EQ(members(), before);

    // Choosing the saved chamber again is accepted and writes.
    prepare(2, c.member);
    Harness again;
    again.start(UPD_MBRS_FRM);
    again.keys("Enter Enter Enter Enter Enter Enter Enter Enter");
    again.type(c.other);
    again.type(saved == "S" ? "s" : "h");
    EXPECT_TRUE(again.finished());
    EXPECT_EQ(G_ACTION, 0);
    EXPECT_EQ(members(), before);
  }
}

TEST_F(MemberForm, EscBacksOutFieldByFieldAndLeavesFromTheFirst) {
  const std::string before = members() + memberships();
  prepare(2, 1);
  Harness h;
  h.start(UPD_MBRS_FRM);
  h.type("Zed");
  EXPECT_EQ(h.text(kNameRow, kValueCol, 10), "Zedms, Ann");
  h.keys("Esc");  // the first Esc only puts the text back
  ASSERT_TRUE(h.waiting());
  EXPECT_EQ(h.text(kNameRow, kValueCol, 10), "Adams, Ann");
  h.keys("Enter Enter");  // on to State
  EXPECT_EQ(h.cursor_row(), kStateRow);
  h.keys("Esc");  // back one field
  EXPECT_EQ(h.cursor_row(), kPartyRow);
  h.keys("Up");
  EXPECT_EQ(h.cursor_row(), kNameRow);
  h.keys("Up");  // onto the first-field stop and straight back
  ASSERT_TRUE(h.waiting());
  EXPECT_EQ(h.cursor_row(), kNameRow);
  h.keys("Esc");
  EXPECT_TRUE(h.finished());
  EXPECT_EQ(G_ACTION, 2);
  EXPECT_EQ(members() + memberships(), before);
  EXPECT_EQ(h.beeps(), 0);
}

// What the user typed into a field and went back from without completing it
// stays on the screen while other fields complete, and Ctrl+Enter takes it.
TEST_F(MemberForm, TextTypedBeforeGoingBackIsKept) {
  prepare(2, 1);
  Harness h;
  h.start(UPD_MBRS_FRM);
  h.keys("Enter Enter Enter");
  h.type("999");
  h.keys("Up Enter");  // State completes; Phone was left untaken
  EXPECT_EQ(h.cursor_row(), kPhoneRow);
  EXPECT_EQ(h.text(kPhoneRow, kValueCol, 12), "999-224-0000");
  h.keys("Up Up C-Enter");
  ASSERT_TRUE(h.finished());
  EXPECT_EQ(store::MBR.PHONE.trimmed(), "999-224-0000");
}

TEST_F(MemberForm, CtrlEscLeavesFromAnyFieldWritingNothing) {
  const std::string before = members() + memberships();
  for (int action : {1, 2}) {
    for (int enters = 0; enters <= 8; ++enters) {
      SCOPED_TRACE("action " + std::to_string(action) + ", field " + std::to_string(enters + 2));
      prepare(action, action == 1 ? 0 : 2);
      Harness h;
      h.start(UPD_MBRS_FRM);
      if (action == 1) {
        fill_new(h);
        h.keys("S-Tab");  // back from House Sen to Email, then up to the field
        for (int i = 7; i > enters; --i) h.keys("Up");
      } else {
        for (int i = 0; i < enters; ++i) h.keys("Enter");
      }
      h.type("x");
      h.keys("C-Esc");
      EXPECT_TRUE(h.finished());
      EXPECT_EQ(G_ACTION, action);
      EXPECT_EQ(members() + memberships(), before);
    }
  }
}

TEST_F(MemberForm, CtrlEnterCompletesTheRestAndWrites) {
  // Filled in and back on the first data field: Ctrl+Enter writes at once.
  G_HSJ = "S";
  prepare(1);
  Harness h;
  h.start(UPD_MBRS_FRM);
  h.type("Newman, Nia");
  h.keys("Enter");
  h.type("rwy");
  h.keys("Up Up Up");
  EXPECT_EQ(h.cursor_row(), kNameRow);
  h.keys("C-Enter");
  EXPECT_TRUE(h.finished());
  EXPECT_EQ(G_ACTION, 0);
  EXPECT_EQ(current_number(), 6);
  EXPECT_EQ(store::MBR.NAME.trimmed(), "Newman, Nia");
  EXPECT_EQ(store::MBR.STATE.str(), "WY");
  EXPECT_EQ(store::MBR.HS.str(), "S");
  EXPECT_EQ(h.beeps(), 0);
}

TEST_F(MemberForm, CtrlEnterStopsAtABlankRequiredField) {
  G_HSJ = " ";
  prepare(1);
  Harness h;
  h.start(UPD_MBRS_FRM);
  h.type("Newman, Nia");
  h.keys("C-Enter");
  ASSERT_TRUE(h.waiting());
  EXPECT_EQ(h.beeps(), 1);
  EXPECT_EQ(h.cursor_row(), kPartyRow);
  EXPECT_EQ(h.ch(kPartyRow, kValueCol), kBlock);
  h.type("i");  // shown again, then typed: Party completes
  h.type("vt");
  EXPECT_EQ(h.cursor_row(), kPhoneRow);
  h.keys("C-Enter");
  EXPECT_TRUE(h.finished());
  EXPECT_EQ(store::MBR.PARTY.str(), "I");
  EXPECT_EQ(store::MBR.HS.str(), "H") << "a run through a blank chamber stores the first item";
}

TEST_F(MemberForm, RequiredFieldsRefuseBlankWithBlocksUntilTheNextKey) {
  struct Case {
    int enters;  // to reach the field from Name with the record filled in
    int row, width;
  };
  const Case required[] = {{0, kNameRow, 25}, {1, kPartyRow, 1}, {2, kStateRow, 2}};
  for (const Case& c : required) {
    SCOPED_TRACE("row " + std::to_string(c.row));
    prepare(2, 1);
    Harness h;
    h.start(UPD_MBRS_FRM);
    for (int i = 0; i < c.enters; ++i) h.keys("Enter");
    for (int i = 0; i < c.width; ++i) h.keys("Del");
    h.keys("Enter");
    EXPECT_EQ(h.beeps(), 1);
    EXPECT_EQ(h.cursor_row(), c.row);
    std::string blocks;
    for (int i = 0; i < c.width; ++i) blocks += "█";
    EXPECT_EQ(h.text(c.row, kValueCol, c.width), blocks);
    h.keys("Left");  // the next key shows the text again
    EXPECT_EQ(h.text(c.row, kValueCol, c.width), std::string(static_cast<std::size_t>(c.width), ' '));
    h.keys("C-Esc");
  }
  // The others may stay blank.
  prepare(2, 1);
  Harness h;
  h.start(UPD_MBRS_FRM);
  h.keys("Enter Enter Enter");
  for (int i = 0; i < 5; ++i) {  // Phone, Fax, District, Address, Email
    for (int j = 0; j < 12; ++j) h.keys("Del");
    h.keys("Enter");
  }
  h.keys("Enter");
  EXPECT_TRUE(h.finished());
  EXPECT_EQ(h.beeps(), 0);
  EXPECT_EQ(store::MBR.PHONE.trimmed(), "");
  EXPECT_EQ(store::MBR.ADDRESS.trimmed(), "");
}

TEST_F(MemberForm, TypedTextGoesInAsTheFieldsSay) {
  prepare(1);
  Harness h;
  h.start(UPD_MBRS_FRM);
  // Control keys and keys that are not characters never reach the text;
  // past the end of the field a key beeps.
  h.press(1);
  h.press(31);
  h.press(key::ctrl('A'));
  h.press(key::alt('X'));
  h.type("  Padded, Pat and a name too long");  // 33 characters, leading blanks
  EXPECT_EQ(h.beeps(), 4 + 8);
  h.keys("Enter");
  h.type("r");  // Party completes at once, in capitals
  EXPECT_EQ(h.cursor_row(), kStateRow);
  h.type("n");
  EXPECT_EQ(h.cursor_row(), kStateRow) << "State completes after two letters";
  h.type("m");
  EXPECT_EQ(h.cursor_row(), kPhoneRow);
  h.type("555-0100 ext9");  // 13 characters into 12
  h.keys("Enter Enter");
  h.type(" 7");  // District completes when full, left-justified
  EXPECT_EQ(h.cursor_row(), kAddressRow);
  h.keys("Enter Enter h");
  ASSERT_TRUE(h.finished());
  EXPECT_EQ(store::MBR.NAME.str(), "Padded, Pat and a name  " + std::string(26, ' '));
  EXPECT_EQ(store::MBR.PARTY.str(), "R");
  EXPECT_EQ(store::MBR.STATE.str(), "NM");
  EXPECT_EQ(store::MBR.PHONE.str(), "555-0100 EXT" + std::string(8, ' '));
  EXPECT_EQ(store::MBR.DISTRICT.str(), "7 ");
  for (store::TextField* f : {&store::MBR.NAME, &store::MBR.PARTY, &store::MBR.STATE, &store::MBR.PHONE,
                              &store::MBR.FAX, &store::MBR.DISTRICT, &store::MBR.ADDRESS, &store::MBR.EMAIL})
    for (char c : f->str()) EXPECT_GE(static_cast<unsigned char>(c), 32) << "a control character stored";
}

TEST_F(MemberForm, LongStoredNameIsCutToTheFieldWhenCompleted) {
  const std::string fifty(50, 'L');
  for (const char* how : {"Enter", "C-Enter"}) {
    SCOPED_TRACE(how);
    TearDown();
    SetUp();
    prepare(2, 1);
    store::MBR.NAME = fifty;
    store::put(store::MBR);
    ASSERT_EQ(store::errorcode(), 0);
    prepare(2, 1);
    Harness h;
    h.start(UPD_MBRS_FRM);
    EXPECT_EQ(h.text(kNameRow, kValueCol, 26), std::string(25, 'L') + " ");
    h.keys(how);
    if (std::string(how) == "Enter") h.keys("C-Enter");
    ASSERT_TRUE(h.finished());
    prepare(2, 1);
    EXPECT_EQ(store::MBR.NAME.str(), std::string(25, 'L') + std::string(25, ' '));
    // The memberships follow the name that was stored.
    EXPECT_EQ(memberships().find(fifty), std::string::npos);
    EXPECT_NE(memberships().find("1/2 " + std::string(25, 'L') + " @ Budget"), std::string::npos);
  }
}

TEST_F(MemberForm, DeleteAsksAndEnterOrCtrlEnterConfirms) {
  struct Case {
    const char* keys;
    bool deleted;
    int beeps;
  };
  // clang-format off
  const Case cases[] = {
    {"Enter",         true,  0},
    {"C-Enter",       true,  0},
    {"Esc",           false, 0},
    {"C-Esc",         false, 0},
    {"x",             false, 1},   // the question stays
    {"x Space Enter", true,  2},
    {"Up Enter",      true,  0},   // back to the stop and on to the question again
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    TearDown();
    SetUp();
    const std::string before = members() + memberships();
    prepare(3, 1);
    Harness h;
    h.start(UPD_MBRS_FRM);
    EXPECT_EQ(message(h), centred("Press Enter to Delete"));
    EXPECT_EQ(h.text(kNameRow, kValueCol, 10), "Adams, Ann");
    EXPECT_NE(h.color(kNameRow, kValueCol), 0x70) << "no data field is entered";
    h.keys(c.keys);
    EXPECT_EQ(h.beeps(), c.beeps);
    if (!c.deleted) {
      EXPECT_EQ(members() + memberships(), before);
      if (h.waiting()) {
        EXPECT_EQ(message(h), centred("Press Enter to Delete"));
        h.keys("Esc");
      }
      EXPECT_TRUE(h.finished());
      EXPECT_EQ(G_ACTION, 3);
      continue;
    }
    EXPECT_TRUE(h.finished());
    EXPECT_EQ(G_ACTION, 0);
    store::MBR.NUMBER = 1;
    store::get(store::MBR, store::MBR.BY_NUMBER);
    EXPECT_EQ(store::errorcode(), store::kRecordNotFound);
    // Adams's three memberships go; Baker's seats on the same committees stay.
    EXPECT_EQ(memberships(),
              "2/1 Baker, Bob @ Armed Services\n2/2 Baker, Bob @ Budget\n3/3 Clark, Cy @ Commerce\n"
              "5/1 Evans, Ed @ Armed Services\n--\n"
              "2/1 Baker, Bob @ Armed Services\n5/1 Evans, Ed @ Armed Services\n2/2 Baker, Bob @ Budget\n"
              "3/3 Clark, Cy @ Commerce\n--\n"
              "2/1 Baker, Bob @ Armed Services\n5/1 Evans, Ed @ Armed Services\n2/2 Baker, Bob @ Budget\n"
              "3/3 Clark, Cy @ Commerce\n--\n");
    EXPECT_TRUE(sound());
    EXPECT_FALSE(mem_.exists("TRANSACT"));
  }
}

TEST_F(MemberForm, DuplicateNumberIsRefusedOnTheMessageLine) {
  const std::string before = members() + memberships();
  G_HSJ = "S";
  prepare(1, 3);  // a number that a member already has
  Harness h;
  h.start(UPD_MBRS_FRM);
  fill_new(h);
  h.keys("Enter");
  ASSERT_TRUE(h.waiting());
  EXPECT_EQ(message(h), centred("CREATES DUPLICATE KEY"));
  EXPECT_EQ(h.cursor_row(), kNameRow);
  EXPECT_EQ(h.cursor_col(), kValueCol);
  EXPECT_EQ(G_ACTION, 1);
  EXPECT_EQ(members() + memberships(), before);
  EXPECT_FALSE(mem_.exists("TRANSACT"));
  h.keys("Enter");
  EXPECT_EQ(message(h), centred("Record will be Added"));
  h.keys("C-Enter");  // a run to the write: refused again
  EXPECT_EQ(message(h), centred("CREATES DUPLICATE KEY"));
  EXPECT_EQ(h.cursor_row(), kNameRow);
  h.keys("Esc");
  EXPECT_TRUE(h.finished());
  EXPECT_EQ(G_ACTION, 1);
  EXPECT_EQ(members() + memberships(), before);
}

TEST_F(MemberForm, RenameIsCarriedToTheMembersMembershipsOnly) {
  const std::string before = memberships();
  prepare(2, 1);
  Harness h;
  h.start(UPD_MBRS_FRM);
  h.type("Adams, Anne");
  h.keys("C-Enter");
  ASSERT_TRUE(h.finished());
  EXPECT_EQ(G_ACTION, 0);
  EXPECT_EQ(current_number(), 1);
  EXPECT_EQ(store::MBR.NAME.trimmed(), "Adams, Anne");
  EXPECT_EQ(memberships(), replaced(before, "Adams, Ann @", "Adams, Anne @"));
  EXPECT_EQ(replaced(before, "Adams, Ann @", "").size(), before.size() - 9 * 12) << "three in each order";
  EXPECT_TRUE(sound());
  EXPECT_FALSE(mem_.exists("TRANSACT"));

  // A change that keeps the name leaves the memberships alone.
  const std::string renamed = memberships();
  prepare(2, 1);
  Harness phone;
  phone.start(UPD_MBRS_FRM);
  phone.keys("Enter Enter Enter");
  phone.type("999");
  phone.keys("C-Enter");
  ASSERT_TRUE(phone.finished());
  EXPECT_EQ(store::MBR.PHONE.trimmed(), "999-224-0000");
  EXPECT_EQ(memberships(), renamed);
}

// A rename that one of the member's memberships cannot follow (Baker's seat
// on Armed Services would equal Dunn's) is refused whole, as a duplicate
// key is: no membership is left with the old name.
TEST_F(MemberForm, RenameThatAMembershipCannotFollowIsRefusedWhole) {
  seat(4, 1);  // Dunn beside Baker on Armed Services
  const std::string memberships_before = memberships();
  prepare(2, 2);
  Harness h;
  h.start(UPD_MBRS_FRM);
  for (int i = 0; i < 25; ++i) h.keys("Del");
  h.type("Dunn, Di");
  h.keys("C-Enter");
  ASSERT_TRUE(h.waiting());
  EXPECT_FALSE(h.contains("Program Stop"));
  EXPECT_EQ(message(h), centred("CREATES DUPLICATE KEY"));
  EXPECT_EQ(h.cursor_row(), kNameRow);
  EXPECT_EQ(memberships(), memberships_before);  // (the member file is read once the form is done)
  EXPECT_FALSE(mem_.exists("TRANSACT"));
  // Another name is taken, and every membership follows it.
  for (int i = 0; i < 25; ++i) h.keys("Del");
  h.type("Baker, Beth");
  h.keys("C-Enter");
  ASSERT_TRUE(h.finished()) << h.dump();
  EXPECT_EQ(G_ACTION, 0);
  const std::string after = memberships();
  EXPECT_NE(after.find("2/1 Baker, Beth @ Armed Services"), std::string::npos) << after;
  EXPECT_NE(after.find("2/2 Baker, Beth @ Budget"), std::string::npos) << after;
  EXPECT_EQ(after.find("Baker, Bob"), std::string::npos) << after;
  EXPECT_NE(members().find("2 Baker, Beth|R|NY|"), std::string::npos) << members();
  EXPECT_TRUE(sound());
}

TEST_F(MemberForm, UnfinishedTransactionIsRolledBackByTheNextWrite) {
  seat(4, 1);
  const std::string members_before = members(), memberships_before = memberships();
  // A rename cut short: the member and one membership written, no commit.
  store::begin_transaction("TRANSACT");
  ASSERT_EQ(store::errorcode(), 0) << store::error();
  prepare(2, 2);
  store::MBR.NAME = "Half, Done";
  store::put(store::MBR);
  store::clear(store::JOI);
  store::JOI.MBR_NUMBER = 2;
  store::set(store::JOI.BY_MEM, store::JOI.BY_MEM);
  store::next(store::JOI);
  ASSERT_EQ(store::errorcode(), 0) << store::error();
  store::JOI.CONG_NAME = "Half, Done";
  store::put(store::JOI);
  ASSERT_EQ(store::errorcode(), 0) << store::error();
  EXPECT_TRUE(mem_.exists("TRANSACT"));
  G_HSJ = "S";
  prepare(1);
  Harness h;
  h.start(UPD_MBRS_FRM);
  fill_new(h);
  h.keys("Enter");
  ASSERT_TRUE(h.finished());
  EXPECT_EQ(G_ACTION, 0);
  EXPECT_EQ(memberships(), memberships_before) << "the half-done rename is undone";
  EXPECT_EQ(replaced(members(), "6 Newman, Nia|D|TX||||||S\n", ""),
            replaced(members_before, "by name: 1 2 3 4 5\n", "by name: 1 2 3 4 5 6\n"));
  EXPECT_TRUE(sound());
  // The form's own log holds its finished write until the check brings the
  // files up to date with it.
  EXPECT_FALSE(mem_.exists("TRANSACT"));
}

}  // namespace
