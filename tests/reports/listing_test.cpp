// The three member listings, byte for byte. Every expected output here is
// written out from the band layouts by the small helpers below, independently
// of the report writer.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "reports/reports.h"
#include "screen/backend.h"
#include "screen/keys.h"
#include "store/globals.h"
#include "store/records.h"
#include "tests/reports/report_fixture.h"

namespace {

using store::MBR;
using testing_reports::ListingTest;
using testing_reports::Member;
using testing_reports::sp;

std::string fit(std::string s, std::size_t width) {
  s.resize(width, ' ');
  return s;
}

// ---- expected bands, written out by hand ----------------------------------

std::string sens_title() { return sp(27) + "104th United States Senate" + "\r\n\n\r"; }
std::string reps_title() { return sp(19) + "104th United States House of Representatives" + "\r\n\n\r"; }
std::string all_title() {
  return sp(26) + "104th United States Congress" + "\n\r" + sp(35) + "All Members" + "\r\n\n\r";
}

// Name 2, Pty 26, St. 32, Phone 44, FAX 58.
std::string sens_header() {
  return "\n\r" + sp(1) + "Name" + sp(20) + "Pty" + sp(3) + "St." + sp(9) + "Phone" + sp(9) + "FAX" + "\n\r" +
         std::string(78, '-') + "\r\n\r";
}
// Name 3, Pty 26, St 33, Dist 37, Phone 45, Fax 60.
std::string reps_header() {
  return sp(2) + "Name" + sp(19) + "Pty" + sp(4) + "St" + sp(2) + "Dist" + sp(4) + "Phone" + sp(10) + "Fax" +
         "\n\r" + std::string(77, '-') + "\r\n\r";
}
// Name 4, Pty 26, St. 31, H/S 36, Phone 45, FAX 59.
std::string all_header() {
  return "\n\r" + sp(3) + "Name" + sp(18) + "Pty" + sp(2) + "St." + sp(2) + "H/S" + sp(6) + "Phone" + sp(9) +
         "FAX" + "\n\r" + std::string(78, '-') + "\r\n\r";
}

// Name 1-25, party 27, state 32-33, phone 42-53, fax 56-67.
std::string sens_line(const Member& m) {
  return fit(m.name, 25) + sp(1) + fit(m.party, 1) + sp(4) + fit(m.state, 2) + sp(8) + fit(m.phone, 12) + sp(2) +
         fit(m.fax, 12) + "\r\n\r";
}
// Name 1-25, party 27, state 33-34, district 38-39, phone 44-55, fax 58-69.
std::string reps_line(const Member& m) {
  return fit(m.name, 25) + sp(1) + fit(m.party, 1) + sp(5) + fit(m.state, 2) + sp(3) + fit(m.district, 2) + sp(4) +
         fit(m.phone, 12) + sp(2) + fit(m.fax, 12) + "\r\n\r";
}
// Name 1-25, party 27, state 31-32, chamber 37, phone 44-55, fax 58-69.
std::string all_line(const Member& m) {
  return fit(m.name, 25) + sp(1) + fit(m.party, 1) + sp(3) + fit(m.state, 2) + sp(4) + fit(m.hs, 1) + sp(6) +
         fit(m.phone, 12) + sp(2) + fit(m.fax, 12) + "\r\n\r";
}

const std::string kEnd = "\r";

// CR, the fill, then: empty line, "PAGE" at 37, the number in 42-44, form feed.
std::string footer(int fill, const std::string& page_digits) {
  return "\r" + std::string(static_cast<std::size_t>(fill), '\n') + "\n\r" + sp(36) + "PAGE" + sp(1) +
         sp(3 - page_digits.size()) + page_digits + "\r\n\r\f\r";
}

struct Layout {
  const char* label;
  void (*run)();
  std::string (*title)();
  std::string (*header)();
  std::string (*line)(const Member&);
  int body_length;
  char chamber;  // 0: every member
};

const Layout kSens{"senators", PRINT_SENS, sens_title, sens_header, sens_line, 54, 'S'};
const Layout kReps{"representatives", PRINT_REPS, reps_title, reps_header, reps_line, 0, 'H'};
const Layout kAll{"all members", PRINT_ALL, all_title, all_header, all_line, 54, 0};

// The whole expected listing of `listed` (already in name order), with the
// page breaks worked out from the page length, unless it stops early.
std::string expected(const Layout& l, const std::vector<Member>& listed) {
  std::string out = l.title() + l.header();
  int page = 1, body = 0;
  for (const Member& m : listed) {
    if (l.body_length != 0 && body == l.body_length) {
      out += footer(0, std::to_string(page)) + l.header();
      ++page;
      body = 0;
    }
    out += l.line(m);
    ++body;
  }
  out += kEnd;
  out += footer(l.body_length == 0 ? 0 : l.body_length - body, std::to_string(page));
  return out;
}

std::vector<Member> numbered(const std::string& prefix, int n, const std::string& hs) {
  std::vector<Member> v;
  for (int i = 1; i <= n; ++i) {
    char name[40];
    std::snprintf(name, sizeof name, "%s %03d", prefix.c_str(), i);
    v.push_back({.name = name, .party = i % 2 ? "D" : "R", .state = i % 3 ? "OH" : "TX",
                 .hs = hs, .phone = "202-224-" + std::to_string(1000 + i),
                 .fax = "202-228-" + std::to_string(2000 + i), .district = hs == "H" ? std::to_string(i % 20) : ""});
  }
  return v;
}

std::vector<Member> chamber_of(const std::vector<Member>& all, char chamber) {
  std::vector<Member> v;
  for (const Member& m : all)
    if (chamber == 0 || m.hs[0] == chamber) v.push_back(m);
  return v;
}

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
  const std::vector<Member> in_order = {
      {.name = "ABRAHAM, SPENCER", .party = "R", .state = "MI", .hs = "S", .phone = "224-4822", .fax = "224-8834"},
      {.name = "Ackerman, Gary", .party = "D", .state = "NY", .hs = "H", .phone = "225-2601", .fax = "225-1589",
       .district = "5"},
      {.name = "ALLARD, WAYNE", .party = "R", .state = "CO", .hs = "H", .phone = "225-4676", .fax = "", .district = "4"},
      {.name = "ALLARD, WAYNE A", .party = "R", .state = "CO", .hs = "S", .phone = "", .fax = "224-6471"},
  };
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
  const Case cases[] = {
      {&kSens, cut_name + " D    CA        " + cut_phone + "  " + cut_fax + "\r\n\r"},
      {&kAll, cut_name + " D   CA    S      " + cut_phone + "  " + cut_fax + "\r\n\r"},
      {&kReps, std::string("GONZALEZ-HERNANDEZ, HENRY") + " D     CA   20    " + cut_phone + "  " + cut_fax + "\r\n\r"},
  };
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
  keys.when_printed("SENATOR 010", {key::Esc, key::CtrlEsc, 'q'});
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

}  // namespace
