// The three member listings, byte for byte, against the hand-written
// expectations of tests/reports/expected.h.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "reports/reports.h"
#include "screen/backend.h"
#include "screen/keys.h"
#include "state/globals.h"
#include "store/records.h"
#include "store/store.h"
#include "store/testing.h"
#include "tests/reports/expected.h"
#include "tests/reports/report_fixture.h"
#include "tests/support/harness.h"

namespace {

using store::MBR;
using namespace testing_reports;

// ---- tests ------------------------------------------------------------------

TEST_F(ListingTest, EmptyFileGivesTitleHeaderAndFooterOnPageOne) {
  for (const Layout* l : {&kSens, &kReps, &kAll}) {
    SCOPED_TRACE(l->label);
    clear_printer();
    l->run();
    const std::string want = l->title() + l->header() + kEnd + footer(l->body_length, "1");
    EXPECT_EQ(printed(), want);
    EXPECT_EQ(G_PAGE, 1);
  }
}

TEST_F(ListingTest, NoMemberOfTheChamberListsNothing) {
  add_all(numbered("REP", 3, "H"));
  PRINT_SENS();
  EXPECT_EQ(printed(), expected(kSens, {}));
}

// Senators and representatives mixed, added out of name order; the page
// fills at 54 body lines.
TEST_F(ListingTest, PagesBreakAfterFiftyFourLines) {
  struct Case {
    int senators, representatives;
    int pages;
  };
  for (const Case c : {Case{54, 3, 1}, Case{55, 3, 2}, Case{108, 0, 2}, Case{109, 2, 3}}) {
    SCOPED_TRACE(std::to_string(c.senators) + " senators");
    reset_members();
    std::vector<Member> all = numbered("SENATOR", c.senators, "S");
    const std::vector<Member> reps = numbered("REPRESENTATIVE", c.representatives, "H");
    all.insert(all.end(), reps.begin(), reps.end());
    add_reversed(all);
    clear_printer();
    PRINT_SENS();
    EXPECT_EQ(printed(), expected(kSens, numbered("SENATOR", c.senators, "S")));
    EXPECT_EQ(G_PAGE, c.pages);
    EXPECT_EQ(G_LINE, 60);  // 3 header + 54 body + 2 footer lines used on the last page
  }
}

TEST_F(ListingTest, FiftyFiveSenatorsFillPageTwoWithFiftyThreeLineFeeds) {
  const std::vector<Member> sens = numbered("SENATOR", 55, "S");
  add_reversed(sens);
  PRINT_SENS();
  std::string want = sens_title() + sens_header();
  for (int i = 0; i < 54; ++i) want += sens_line(sens[static_cast<std::size_t>(i)]);
  want += footer(0, "1") + sens_header() + sens_line(sens[54]) + kEnd + footer(53, "2");
  EXPECT_EQ(printed(), want);
}

TEST_F(ListingTest, RepresentativesNeverBreakPages) {
  const std::vector<Member> reps = numbered("REPRESENTATIVE", 130, "H");
  std::vector<Member> all = reps;
  const std::vector<Member> sens = numbered("SENATOR", 5, "S");
  all.insert(all.end(), sens.begin(), sens.end());
  add_reversed(all);
  PRINT_REPS();
  std::string want = reps_title() + reps_header();
  for (const Member& m : reps) want += reps_line(m);
  want += kEnd + footer(0, "1");
  EXPECT_EQ(printed(), want);
  EXPECT_EQ(G_PAGE, 1);
}

TEST_F(ListingTest, AllMembersListsBothChambersInNameOrder) {
  // Case does not count in name order; blanks sort before letters.
  // clang-format off
  const std::vector<Member> in_order = {
      {.name = "ABRAHAM, SPENCER", .party = "R", .state = "MI", .hs = "S", .phone = "224-4822", .fax = "224-8834"},
      {.name = "Ackerman, Gary", .party = "D", .state = "NY", .hs = "H", .phone = "225-2601", .fax = "225-1589",
       .district = "5"},
      {.name = "ALLARD, WAYNE", .party = "R", .state = "CO", .hs = "H", .phone = "225-4676", .fax = "", .district = "4"},
      {.name = "ALLARD, WAYNE A", .party = "R", .state = "CO", .hs = "S", .phone = "", .fax = "224-6471"},
  };
  // clang-format on
  add_all({in_order[3], in_order[1], in_order[0], in_order[2]});
  for (const Layout* l : {&kAll, &kSens, &kReps}) {
    SCOPED_TRACE(l->label);
    clear_printer();
    l->run();
    EXPECT_EQ(printed(), expected(*l, chamber_of(in_order, l->chamber)));
  }
}

TEST_F(ListingTest, LongNamesAndNumbersAreCut) {
  const Member m{.name = "FEINSTEIN-WHITEHOUSE, DIANNE MARIE",  // 34 characters
                 .party = "D",
                 .state = "CA",
                 .hs = "S",
                 .phone = "(202) 224-3841 x100",  // 19
                 .fax = "(202) 228-3954",         // 14
                 .district = ""};
  Member rep = m;
  rep.hs = "H";
  rep.name = "GONZALEZ-HERNANDEZ, HENRY BARBOSA";
  rep.district = "20";
  add_all({m, rep});
  const std::string cut_name = "FEINSTEIN-WHITEHOUSE, DIA";
  const std::string cut_phone = "(202) 224-38";
  const std::string cut_fax = "(202) 228-39";
  struct Case {
    const Layout* layout;
    std::string line;
  };
  // clang-format off
  const Case cases[] = {
      {&kSens, cut_name + " D    CA        " + cut_phone + "  " + cut_fax + "\r\n\r"},
      {&kAll, cut_name + " D   CA    S      " + cut_phone + "  " + cut_fax + "\r\n\r"},
      {&kReps, std::string("GONZALEZ-HERNANDEZ, HENRY") + " D     CA   20    " + cut_phone + "  " + cut_fax + "\r\n\r"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layout->label);
    clear_printer();
    c.layout->run();
    const std::string out = printed();
    const std::string head = c.layout->title() + c.layout->header();
    ASSERT_GE(out.size(), head.size() + c.line.size());
    EXPECT_EQ(out.substr(head.size(), c.line.size()), c.line);
  }
}

// Control bytes already in a record (a form feed, an escape, a carriage
// return, a bell, NUL, DEL) never reach the printer: each prints as a blank,
// so the line keeps its width and the page its length. Code page 437 letters
// above 0x7F are printed as they are.
TEST_F(ListingTest, ControlBytesInRecordsPrintAsBlanks) {
  using namespace std::string_literals;
  const Member sen{.name = "AB\fCD\x1b[2J\r\a\0\x7f\x8e"s,
                   .party = "\f",
                   .state = "C\n",
                   .hs = "S",
                   .phone = "202"s + '\x1b' + "224",
                   .fax = "\t",
                   .district = ""};
  Member rep = sen;
  rep.name = "ZZ\f"s;
  rep.hs = "H";
  rep.district = "\x1b";
  add_all({sen, rep});
  Member clean_sen = sen;
  clean_sen.name = "AB CD [2J    \x8e";
  clean_sen.party = " ";
  clean_sen.state = "C ";
  clean_sen.phone = "202 224";
  clean_sen.fax = " ";
  Member clean_rep = clean_sen;
  clean_rep.name = "ZZ ";
  clean_rep.hs = "H";
  clean_rep.district = " ";
  struct Case {
    const Layout* layout;
    std::vector<Member> listed;
  };
  const Case cases[] = {{&kSens, {clean_sen}}, {&kReps, {clean_rep}}, {&kAll, {clean_sen, clean_rep}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layout->label);
    clear_printer();
    c.layout->run();
    const std::string out = printed();
    EXPECT_EQ(out, expected(*c.layout, c.listed));
    EXPECT_EQ(out.find('\x1b'), std::string::npos);
    EXPECT_EQ(out.find('\a'), std::string::npos);
  }
}

TEST_F(ListingTest, TwoRunsInARowEachNumberPagesFromOne) {
  const std::vector<Member> sens = numbered("SENATOR", 60, "S");
  add_reversed(sens);
  PRINT_SENS();
  PRINT_ALL();
  PRINT_SENS();
  const std::string one = expected(kSens, sens);
  EXPECT_EQ(printed(), one + expected(kAll, sens) + one);
  EXPECT_EQ(G_PAGE, 2);
}

TEST_F(ListingTest, MemberRecordIsLeftAsItWas) {
  const std::vector<Member> all = numbered("MEMBER", 70, "S");
  add_reversed(all);
  MBR.NAME = "MEMBER 037";
  store::get(MBR, MBR.BY_NAME);
  ASSERT_EQ(store::errorcode(), 0);
  const std::uint32_t at = store::pointer(MBR);
  for (const Layout* l : {&kSens, &kReps, &kAll}) {
    SCOPED_TRACE(l->label);
    l->run();
    EXPECT_EQ(MBR.NAME.trimmed(), "MEMBER 037");
    EXPECT_EQ(MBR.PHONE.trimmed(), "202-224-1037");
    EXPECT_EQ(store::pointer(MBR), at);
  }
}

// Ctrl+Esc takes effect after the line being printed: the page is filled out
// and ends with its footer and form feed. Other keys, Esc among them, are
// taken and have no effect.
TEST_F(ListingTest, CtrlEscStopsAfterTheLineBeingPrinted) {
  const std::vector<Member> sens = numbered("SENATOR", 80, "S");
  add_reversed(sens);
  keys.when_printed("SENATOR 003", {key::Esc, 'x', key::Enter});
  keys.when_printed("SENATOR 010", {key::Esc, key::CtrlEsc});
  PRINT_SENS();
  std::string want = sens_title() + sens_header();
  for (int i = 0; i < 10; ++i) want += sens_line(sens[static_cast<std::size_t>(i)]);
  want += footer(44, "1");
  EXPECT_EQ(printed(), want);
  EXPECT_TRUE(keys.drained());
  EXPECT_EQ(G_PAGE, 1);
}

TEST_F(ListingTest, CtrlEscOnSecondPageFinishesThatPage) {
  const std::vector<Member> sens = numbered("SENATOR", 80, "S");
  add_reversed(sens);
  keys.when_printed("SENATOR 056", {key::CtrlEsc});
  PRINT_ALL();
  std::string want = all_title() + all_header();
  for (int i = 0; i < 54; ++i) want += all_line(sens[static_cast<std::size_t>(i)]);
  want += footer(0, "1") + all_header() + all_line(sens[54]) + all_line(sens[55]) + footer(52, "2");
  EXPECT_EQ(printed(), want);
  // The next run is not stopped: the key was taken by the first.
  clear_printer();
  PRINT_ALL();
  EXPECT_EQ(printed(), expected(kAll, sens));
}

TEST_F(ListingTest, CtrlEscAfterTheLastLineStillEndsNormally) {
  const std::vector<Member> reps = numbered("REPRESENTATIVE", 4, "H");
  add_reversed(reps);
  keys.when_printed("REPRESENTATIVE 004", {key::CtrlEsc});
  PRINT_REPS();
  std::string want = reps_title() + reps_header();
  for (const Member& m : reps) want += reps_line(m);
  want += footer(0, "1");  // stopped before the end band
  EXPECT_EQ(printed(), want);
}

// A damaged page of the name key under a running listing is no end of the
// file: the stop box says so, and the listing ends as a stopped one does,
// with the page filled out and its footer but without the end band.
TEST_F(ListingTest, ADamagedKeyPageShowsTheStopBoxAndPrintsNoEndBand) {
  store::testing::set_cache_frames(2);  // every page read from the disk again
  std::vector<Member> sens = numbered("SENATOR", 2000, "S");
  store::begin_transaction();
  add_all(sens);
  store::commit();
  store::close(MBR);  // nothing of the key in memory
  ASSERT_TRUE(store::open(MBR)) << store::error();
  const std::string key_file = MBR.decl().key_file_name(0);
  const auto size = std::filesystem::file_size(key_file);
  {
    std::fstream f(key_file, std::ios::in | std::ios::out | std::ios::binary);
    for (std::uintmax_t at = 6 * 4096; at + 64 < size; at += 4096) {
      f.seekp(static_cast<std::streamoff>(at + 100));
      f.write("garbage garbage garbage", 23);
    }
  }
  Harness h;
  h.start(PRINT_SENS);
  EXPECT_TRUE(h.contains("Program Stop"));
  h.keys("Enter");
  EXPECT_TRUE(h.finished());
  store::testing::set_cache_frames(4096);

  const std::string out = printed();
  std::size_t listed = 0;
  for (std::size_t at = out.find("SENATOR "); at != std::string::npos; at = out.find("SENATOR ", at + 1))
    ++listed;
  ASSERT_GT(listed, 0u);
  ASSERT_LT(listed, sens.size());
  std::sort(sens.begin(), sens.end(), [](const Member& a, const Member& b) { return a.name < b.name; });
  sens.resize(listed);
  EXPECT_EQ(out, expected(kSens, sens, false));
}

}  // namespace
