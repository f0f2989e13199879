// Import and export of the roster through the record store, each test in a
// fresh temporary directory of its own.

#include "roster/roster.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/shared_files.h"
#include "roster/roster_csv.h"
#include "store/records.h"
#include "store/rules.h"
#include "store/store.h"
#include "store/testing.h"
#include "tests/roster/roster_fixture.h"
#include "tests/support/other_copy.h"

namespace roster {
namespace {

namespace fs = std::filesystem;
using roster_test::Committee;
using roster_test::Contents;
using roster_test::Member;
using roster_test::Membership;
using roster_test::RosterTest;

// Rows written under this header give ten fields in its order. In ",\"Fine, Al\",R,TX,05,H,,,,"
// the empty first field leaves the number to the import, and the four commas after H stand for
// blank phone, fax, address and email.
constexpr const char* kMembersHeader = "number,name,party,state,district,chamber,phone,fax,address,email\r\n";
constexpr const char* kCommitteesHeader = "number,name,chamber,address,phone,fax,email\r\n";
constexpr const char* kMembershipsHeader = "member_number,committee_number,member_name,committee_name\r\n";

// A committee name of 60 characters; its first 50 are what a membership keeps.
const std::string kLongCommittee = std::string(50, 'W') + " - Subpanel";

// A small valid roster: two members, two committees, one membership.
void write_base(const fs::path& dir) {
  // The commas inside the quoted name and address make even the base roster depend on quoting, and
  // the senator's blank district shows that the field may be empty.
  roster_test::write(dir / "members.csv",
                     std::string(kMembersHeader) +
                         "1,\"Doe, Jane\",D,OR,03,H,202-225-0001,,\"1 Main St, Room 2\",\r\n"
                         "2,\"Roe, Richard\",R,KS,,S,,,,\r\n");
  // The second name is longer than the 50 characters a membership keeps but fits the 100 of a
  // committee record, so tests can tell a shortened copy from the whole name.
  roster_test::write(dir / "committees.csv", std::string(kCommitteesHeader) + "1,Agriculture,H,,,,\r\n" +
                                                 "2," + kLongCommittee + ",S,,,,\r\n");
  // Both names may be blank because both numbers are given; the stored membership takes its name
  // copies from the member and committee records.
  roster_test::write(dir / "memberships.csv", std::string(kMembershipsHeader) + "1,1,,\r\n");
}

// The figures below belong to the bundled CSV files. A change to those files means changing them
// together: the import message, the three soundness lines, the chamber totals and the counts of
// filled contact fields.
TEST_F(RosterTest, BundledRosterImportsIntoEmptyFilesAndIsSound) {
  ASSERT_EQ(import(bundled_roster_dir(app::shared_folders())), 0) << err_.str();
  EXPECT_NE(out_.str().find("Imported 549 members, 173 committees and 1271 memberships"), std::string::npos)
      << out_.str();
  // The one typographic apostrophe of the roster is named as a fallback.
  EXPECT_NE(
      out_.str().find("members.csv line 70, field name: \u2019 (U+2019) is not in code page 437 and was "
                      "stored as \"'\""),
      std::string::npos)
      << out_.str();

  // The check looks at the stored files themselves, so a count that was announced but not written,
  // or a data file at odds with its keys, would show here.
  std::string report;
  EXPECT_TRUE(store::check_files(report)) << report;
  EXPECT_NE(report.find("MEMBERS.DAT: sound, 549 records"), std::string::npos) << report;
  EXPECT_NE(report.find("COMITEE.DAT: sound, 173 records"), std::string::npos) << report;
  EXPECT_NE(report.find("JOIN.DAT: sound, 1271 records"), std::string::npos) << report;

  Contents c = contents();
  ASSERT_EQ(c.members.size(), 549u);
  ASSERT_EQ(c.committees.size(), 173u);
  ASSERT_EQ(c.memberships.size(), 1271u);

  // Numbers are given in row order from 1; senators and representatives as
  // the roster counts them.
  int senators = 0, representatives = 0;
  // Index i must hold number i + 1, so record 0 is member 1. A gap or a swapped pair fails at the
  // first number that is out of step.
  for (std::size_t i = 0; i < c.members.size(); ++i) {
    EXPECT_EQ(c.members[i].number, static_cast<std::int32_t>(i + 1));
    (c.members[i].hs == "S" ? senators : representatives) += 1;
  }
  // The two figures add up to the 549 members (103 + 446). Whatever is not S falls into the second
  // count, so it takes both figures, not the sum, to notice a wrong chamber letter.
  EXPECT_EQ(senators, 103);
  EXPECT_EQ(representatives, 446);
  EXPECT_EQ(c.members[0].name, "Murkowski, Frank H.");
  EXPECT_EQ(c.committees[0].name, "Agriculture");
  EXPECT_EQ(c.committees[0].hsj, "H");

  // Gives the first member whose name begins with the prefix, or null when there is none. The
  // pointer leads into c.members, so c must outlive it, and a result is asserted not null before
  // its fields are read.
  auto named = [&](const std::string& prefix) -> const Member* {
    for (const Member& m : c.members)
      if (m.name.starts_with(prefix)) return &m;
    return nullptr;
  };
  ASSERT_NE(named("D'Amato"), nullptr);
  EXPECT_EQ(named("D'Amato")->name, "D'Amato, Alfonse M.");
  // The records hold code page 437 bytes, not the UTF-8 of the CSV file. The hex escape ends at
  // the l, which is no hex digit; a letter from a to f there would have been read as part of it.
  ASSERT_NE(named("Gonz\xA0lez"), nullptr);  // á is byte 0xA0
  const Member* gingrich = named("Gingrich");
  ASSERT_NE(gingrich, nullptr);
  EXPECT_EQ(gingrich->state, "GA");
  EXPECT_EQ(gingrich->district, "06");
  EXPECT_EQ(gingrich->party, "R");
  // The House offices of May 1995: 440 of the 446 representatives have one,
  // 98 of them with e-mail; the senators have none.
  EXPECT_EQ(gingrich->phone, "202-225-4501");
  EXPECT_EQ(gingrich->fax, "202-225-4656");
  EXPECT_EQ(gingrich->address, "2428 Rayburn House Office Building");
  EXPECT_EQ(gingrich->email, "georgia6@hr.house.gov");
  // Adding a bool through operator[] makes the chamber's entry even when it adds 0. That is why
  // the expected maps must list S with 0 and cannot leave it out.
  std::map<std::string, int> phones, faxes, addresses, emails;
  for (const Member& m : c.members) {
    phones[m.hs] += !m.phone.empty();
    faxes[m.hs] += !m.fax.empty();
    addresses[m.hs] += !m.address.empty();
    emails[m.hs] += !m.email.empty();
  }
  EXPECT_EQ(phones, (std::map<std::string, int>{{"H", 440}, {"S", 0}}));
  EXPECT_EQ(faxes, (std::map<std::string, int>{{"H", 434}, {"S", 0}}));
  EXPECT_EQ(addresses, (std::map<std::string, int>{{"H", 435}, {"S", 0}}));
  EXPECT_EQ(emails, (std::map<std::string, int>{{"H", 98}, {"S", 0}}));
  // J is a chamber for committees alone, since a member row with it is refused; this record shows
  // that the letter is stored as given.
  EXPECT_EQ(c.committees[169].name, "Economic");
  EXPECT_EQ(c.committees[169].hsj, "J");
}

// Every membership of the bundled roster lands on the member and the
// committee its row names by number, although ten committee names belong to
// both chambers and two people have a row in each: the pairs are those of
// memberships.csv, each record's name copies are its member's name and its
// committee's first 50 characters, and no one sits on a committee of the
// other chamber.
TEST_F(RosterTest, BundledMembershipsLandOnTheRecordsTheirNumbersName) {
  // Runs the whole import first and then works out the expected pairs from the CSV file
  // separately, so that the stored records are compared with the rows and not with what the import
  // says of itself.
  ASSERT_EQ(import(bundled_roster_dir(app::shared_folders())), 0) << err_.str();
  const Contents c = contents();

  csv::Table table;
  csv::ParseError pe;
  // The text goes through the program's own CSV parser, so this test is about where the rows land,
  // not about how they are parsed.
  ASSERT_TRUE(csv::parse(
      roster_test::read(fs::path(bundled_roster_dir(app::shared_folders())) / "memberships.csv"), table, pe))
      << pe.what;
  const std::size_t member_col = *csv::column(table, "member_number");
  const std::size_t committee_col = *csv::column(table, "committee_number");
  // Multisets, because the records need not come back in row order, and because a plain set would
  // hide a pair that was stored twice.
  std::multiset<std::pair<std::int32_t, std::int32_t>> rows, records;
  // std::stoi throws on a blank field, so this needs both numbers in every row of the bundled
  // file, although an import would also take a name in place of a number.
  for (const csv::Row& r : table.rows)
    rows.emplace(std::stoi(r.fields[member_col]), std::stoi(r.fields[committee_col]));
  for (const Membership& j : c.memberships) records.emplace(j.mbr_number, j.com_number);
  EXPECT_EQ(records, rows);

  // The maps point into c, which is const and lives to the end of the test, so the pointers stay
  // good.
  std::map<std::int32_t, const Member*> members;
  std::map<std::int32_t, const Committee*> committees;
  for (const Member& m : c.members) members[m.number] = &m;
  for (const Committee& k : c.committees) committees[k.number] = &k;
  std::map<std::string, int> by_chamber;
  for (const Membership& j : c.memberships) {
    SCOPED_TRACE(std::to_string(j.mbr_number) + " on " + std::to_string(j.com_number));
    // operator[] gives a null pointer for a number no record has; the asserts below turn that into
    // a failure before the pointer is used.
    const Member* m = members[j.mbr_number];
    const Committee* k = committees[j.com_number];
    ASSERT_NE(m, nullptr);
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(j.cong_name, m->name);
    // substr returns a shorter name whole, so Agriculture is compared as it stands and only names
    // beyond 50 characters are cut.
    EXPECT_EQ(j.comm_name, k->name.substr(0, 50));
    // A joint committee takes members of either chamber; for the others the two letters must
    // agree.
    EXPECT_TRUE(k->hsj == "J" || k->hsj == m->hs) << k->hsj << " " << m->hs;
    ++by_chamber[k->hsj];
  }
  // The three counts add up to the 1271 memberships: 846 + 47 + 378.
  EXPECT_EQ(by_chamber, (std::map<std::string, int>{{"H", 846}, {"J", 47}, {"S", 378}}));

  // Wyden's House row (438) and Senate row (77) keep their own committees:
  // the House and the Senate Budget committees are 26 and 123.
  auto seats = [&](std::int32_t member) {
    // Collects the committee numbers of one member in a set, so the order in which the memberships
    // were read does not matter to the comparison.
    std::set<std::int32_t> s;
    for (const Membership& j : c.memberships)
      if (j.mbr_number == member) s.insert(j.com_number);
    return s;
  };
  // The two sets share no number. Had the rows been matched by the person's name instead of the
  // member number, seats of one chamber would have turned up under the other.
  EXPECT_EQ(seats(438), (std::set<std::int32_t>{27, 79}));
  EXPECT_EQ(seats(77), (std::set<std::int32_t>{123, 124, 135, 169}));
}

// A roster imported into the files that hold it already is refused as a
// whole with one line that says so, and the files stay as they were; so is
// one that the files hold in part (an earlier roster without the newer
// committees). A number held by a record of another name is its row's fault.
TEST_F(RosterTest, ARosterTheFilesHoldAlreadyIsRefusedWithOneLine) {
  // The first import fills the files; the later ones in this test are meant to be refused by what
  // it left there.
  ASSERT_EQ(import(bundled_roster_dir(app::shared_folders())), 0) << err_.str();
  const Contents before = contents();

  // The stream gathers the output of every run, so it is emptied before a run whose whole output
  // is compared.
  err_.str("");
  EXPECT_EQ(import(bundled_roster_dir(app::shared_folders())), 1);
  EXPECT_EQ(
      err_.str(),
      "lawdesk: the data files here already hold this roster (its 549 members and 173 committees, by the "
      "same numbers and names); nothing was imported\n");
  EXPECT_EQ(contents(), before);
  // Unchanged records are not enough: the refusal must not leave a TRANSACT file in the data
  // folder either.
  EXPECT_FALSE(fs::exists("TRANSACT"));

  // An export of the files, imported back into them, is the same roster.
  const fs::path exported = scratch("exported");
  // The export carries numbers as well as names, so importing it into the same files meets the
  // same 549 members and 173 committees again, this time in text the program wrote itself.
  ASSERT_EQ(export_roster(exported.string(), quiet(), out_, err_), 0) << err_.str();
  err_.str("");
  EXPECT_EQ(import(exported.string()), 1);
  EXPECT_NE(err_.str().find("already hold this roster (its 549 members and 173 committees"),
            std::string::npos)
      << err_.str();
  // Counting line ends shows that the refusal is a single line and not one complaint for each
  // member and committee already held.
  const std::string said = err_.str();
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;

  // Files that hold the members and the first 168 committees only.
  enter_fresh_directory();
  const fs::path older = scratch("older");
  // Only members and committees are put in this folder. An import does without memberships.csv,
  // which is why the files hold no membership afterwards.
  fs::copy_file(fs::path(bundled_roster_dir(app::shared_folders())) / "members.csv", older / "members.csv");
  std::string committees =
      roster_test::read(fs::path(bundled_roster_dir(app::shared_folders())) / "committees.csv");
  std::size_t at = 0;
  // Each pass moves to the start of the next line. 169 passes go over the header and 168
  // committees, so the text kept ends just behind the 168th row. This counts line ends, and so
  // relies on no field holding one.
  for (int line = 0; line < 169; ++line) at = committees.find("\r\n", at) + 2;
  roster_test::write(older / "committees.csv", committees.substr(0, at));
  ASSERT_EQ(import(older.string()), 0) << err_.str();
  err_.str("");
  EXPECT_EQ(import(bundled_roster_dir(app::shared_folders())), 1);
  EXPECT_EQ(
      err_.str(),
      "lawdesk: the data files here already hold part of this roster (549 of its 549 members and 168 of "
      "its 173 committees, by the same numbers and names); nothing was imported\n");
  // The older roster brought no memberships, so any found here would have been written by the
  // refused import.
  EXPECT_EQ(contents().memberships.size(), 0u);

  // One member renamed in the files: that number is a fault of its own.
  ASSERT_TRUE(store::open(store::MBR)) << store::detail();
  // Clears the record buffer before the key field is set, so that nothing from an earlier read
  // stands beside the number looked up.
  store::clear(store::MBR);
  store::MBR.NUMBER = 5;
  // Fetches the record by its number. The put below then replaces that same record, so number 5
  // stays taken while its name no longer matches the roster.
  store::get(store::MBR, store::MBR.BY_NUMBER);
  ASSERT_EQ(store::errorcode(), 0);
  store::MBR.NAME = "Renamed, Rita";
  store::put(store::MBR);
  ASSERT_EQ(store::errorcode(), 0) << store::detail();
  // Closed again because the import opens the files for itself and must find the changed name in
  // them.
  store::close(store::MBR);
  err_.str("");
  EXPECT_EQ(import(bundled_roster_dir(app::shared_folders())), 1);
  EXPECT_NE(
      err_.str().find("lawdesk: members.csv line 6, field number: duplicate number 5: MEMBERS.DAT already "
                      "holds it, for \"Renamed, Rita\"\n"),
      std::string::npos)
      << err_.str();
  // A record counts as held only when number and name both agree, so the renamed member lowers the
  // count from 549 to 548.
  EXPECT_NE(err_.str().find("already hold part of this roster (548 of its 549 members and 168 of its 173"),
            std::string::npos)
      << err_.str();
  // With a row fault among the messages the closing words stand on a line of their own; in the two
  // refusals above they end the one line.
  EXPECT_NE(err_.str().find("lawdesk: nothing was imported\n"), std::string::npos) << err_.str();
}

// Goes round the whole way: import, export, import into empty files, export again. The records
// must be equal after the second import, and the text after the second export.
TEST_F(RosterTest, ExportThenImportIntoEmptyFilesGivesBackTheSameRecords) {
  // The bundled roster, a member and a committee whose fields need quoting
  // and code page 437 letters, and memberships named both ways.
  ASSERT_EQ(import(bundled_roster_dir(app::shared_folders())), 0) << err_.str();

  fs::path extra = scratch("extra");
  // A doubled quote inside a quoted field stands for one, so this name holds a quote, a comma and
  // two letters beyond ASCII. Losing any of them on the way out or back would break the
  // comparison.
  roster_test::write(extra / "members.csv",
                     std::string(kMembersHeader) +
                         "900,\"O\"\"Brien, Se\u00E1n \u00C9.\",I,PR,AL,H,\"(202) 225-0000\",202-225-1111,"
                         "\"Rayburn, Room \"\"2\"\"\",sean@example.org\r\n");
  // The number is blank, so the committee gets the highest held plus 1: 173 + 1 = 174.
  roster_test::write(extra / "committees.csv", std::string(kCommitteesHeader) + "," + kLongCommittee +
                                                   ",J,\"Dirksen, Room 1\",1,2,c@x.org\r\n");
  // The three rows name their records in different ways: member by number with committee by name,
  // committee by number with member by name, and both by number and name. They bring the
  // memberships from 1271 to 1274.
  roster_test::write(extra / "memberships.csv", std::string(kMembershipsHeader) + "900,,," + kLongCommittee +
                                                    "\r\n"
                                                    ",142,\"Dole, Robert J.\",\r\n"
                                                    "1,100,\"Murkowski, Frank H.\",Appropriations\r\n");
  ASSERT_EQ(import(extra.string()), 0) << err_.str();
  Contents before = contents();
  ASSERT_EQ(before.members.size(), 550u);
  ASSERT_EQ(before.committees.size(), 174u);
  ASSERT_EQ(before.memberships.size(), 1274u);
  EXPECT_EQ(before.committees.back().number, 174);
  // The memberships come back with the highest member number last, so the added row of member 900
  // is at the end.
  EXPECT_EQ(before.memberships.back().mbr_number, 900);
  // The row gave the full committee name, but the membership keeps its first 50 characters.
  EXPECT_EQ(before.memberships.back().comm_name, std::string(50, 'W'));

  fs::path exported = scratch("exported");
  ASSERT_EQ(export_roster(exported.string(), quiet(), out_, err_), 0) << err_.str();
  EXPECT_NE(out_.str().find("Exported 550 members, 174 committees and 1274 memberships"), std::string::npos);

  // A new folder is needed here: in the old one the import would be refused, because its files
  // already hold this roster.
  enter_fresh_directory();
  ASSERT_EQ(import(exported.string()), 0) << err_.str();
  EXPECT_EQ(contents(), before);

  // Exporting the copy writes the same text again.
  fs::path again = scratch("again");
  // Equal records would not reveal an export whose quoting or row order varies, so the text of the
  // three files is compared as well.
  ASSERT_EQ(export_roster(again.string(), quiet(), out_, err_), 0) << err_.str();
  for (const char* f : {"members.csv", "committees.csv", "memberships.csv"})
    EXPECT_EQ(roster_test::read(again / f), roster_test::read(exported / f)) << f;
  std::string memberships = roster_test::read(again / "memberships.csv");
  // An exported membership carries both numbers and both name copies, the committee's cut to 50
  // characters. The import must accept that shortened name beside number 174, or no such export
  // could be read back.
  EXPECT_NE(memberships.find("900,174,\"O\"\"Brien, Se\u00E1n \u00C9.\"," + std::string(50, 'W') + "\r\n"),
            std::string::npos)
      << memberships;
}

// Numbers given in a file count towards the highest even when their row comes after the rows
// without one.
TEST_F(RosterTest, GivenNumbersAreKeptAndMissingOnesFollowTheHighest) {
  fs::path base = scratch("base");
  write_base(base);
  ASSERT_EQ(import(base.string()), 0) << err_.str();

  fs::path more = scratch("more");
  // The base holds 1 and 2, and this file gives 10, so the highest is 10. The two blank rows then
  // get 11 and 12 in row order. Numbering the first row as it is read would have given it 3.
  roster_test::write(more / "members.csv", std::string(kMembersHeader) +
                                               ",\"First, Ann\",D,CA,01,H,,,,\r\n"
                                               "10,\"Second, Bo\",R,TX,02,H,,,,\r\n"
                                               ",\"Third, Cy\",R,TX,,S,,,,\r\n");
  // Committees are numbered on their own: the base holds 1 and 2, so this one becomes 3 whatever
  // the members' numbers are.
  roster_test::write(more / "committees.csv", std::string(kCommitteesHeader) + ",Budget,S,,,,\r\n");
  ASSERT_EQ(import(more.string()), 0) << err_.str();

  Contents c = contents();
  std::vector<std::pair<std::int32_t, std::string>> numbers;
  // Kept as a vector, not a set, so the order of the records is compared too: by number, with 10
  // ahead of the row that came first in the file.
  for (const Member& m : c.members) numbers.emplace_back(m.number, m.name);
  EXPECT_EQ(
      numbers,
      (std::vector<std::pair<std::int32_t, std::string>>{
          {1, "Doe, Jane"}, {2, "Roe, Richard"}, {10, "Second, Bo"}, {11, "First, Ann"}, {12, "Third, Cy"}}));
  ASSERT_EQ(c.committees.size(), 3u);
  EXPECT_EQ(c.committees[2].number, 3);
  EXPECT_EQ(c.committees[2].name, "Budget");
}

// One faulty import on top of the files made from write_base. Numbers 1 and 2 are therefore taken
// for members and committees alike, and a case can clash with a stored record as well as with
// another of its own rows.
struct BadCase {
  const char* what;
  std::string members;      // text of members.csv ("" = header only)
  std::string committees;   // text of committees.csv ("" = header only)
  std::string memberships;  // text of memberships.csv ("" = no such file)
  std::string message;      // expected in the error output
};

TEST_F(RosterTest, BadRowsAreRefusedWithFileLineAndFieldAndNothingIsWritten) {
  fs::path base = scratch("base");
  write_base(base);
  ASSERT_EQ(import(base.string()), 0) << err_.str();
  // The cases share one set of data files. Each must leave them exactly like this, or the cases
  // after it would start from other data.
  const Contents before = contents();

  // Some cases use symbols that code page 437 places on control bytes, such as U+2190 on 0x1B.
  // They can be converted, but the stored byte would be a control, so they are refused like the
  // control characters themselves.
  const std::string m = kMembersHeader;
  const std::string c = kCommitteesHeader;
  const std::string j = kMembershipsHeader;
  const std::string ok_member = ",\"Fine, Al\",R,TX,05,H,,,,\r\n";
  // One character more than the 50 a name holds, to test the limit at its edge; the address below
  // is likewise one over its 60.
  const std::string name51 = std::string(51, 'N');
  const std::string addr61 = std::string(61, 'a');
  // clang-format off
  const std::vector<BadCase> cases = {
      {"party two letters",    m + ok_member + ",\"X, Y\",X1,TX,05,H,,,,\r\n",  "", "", "members.csv line 3, field party: is 2 characters long; the record field holds 1"},
      {"party blank",          m + ",\"X, Y\",,TX,05,H,,,,\r\n",               "", "", "members.csv line 2, field party: is blank"},
      {"state too long",       m + ",\"X, Y\",R,TXS,05,H,,,,\r\n",             "", "", "members.csv line 2, field state: is 3 characters long; the record field holds 2"},
      {"state blank",          m + ",\"X, Y\",R, ,05,H,,,,\r\n",               "", "", "members.csv line 2, field state: is blank"},
      {"party a control",      m + ",\"X, Y\",\u2302,TX,05,H,,,,\r\n",         "", "", "members.csv line 2, field party: character \u2302 (U+2302) is the control byte 0x7F"},
      {"member chamber J",     m + ",\"X, Y\",R,TX,05,J,,,,\r\n",              "", "", "members.csv line 2, field chamber: \"J\" is not S or H"},
      {"member chamber blank", m + ",\"X, Y\",R,TX,05,,,,,\r\n",               "", "", "members.csv line 2, field chamber: is blank; it must be S or H"},
      {"district too long",    m + ",\"X, Y\",R,TX,123,H,,,,\r\n",             "", "", "members.csv line 2, field district: is 3 characters long; the record field holds 2"},
      {"member number 0",      m + "0,\"X, Y\",R,TX,05,H,,,,\r\n",             "", "", "members.csv line 2, field number: \"0\" is outside 1..99999"},
      {"member number big",    m + "100000,\"X, Y\",R,TX,05,H,,,,\r\n",        "", "", "field number: \"100000\" is outside 1..99999"},
      {"member number text",   m + "12a,\"X, Y\",R,TX,05,H,,,,\r\n",           "", "", "field number: \"12a\" is not a whole number"},
      {"number twice in file", m + "7,\"X, Y\",R,TX,05,H,,,,\r\n7,\"Z, Q\",R,TX,06,H,,,,\r\n", "", "", "members.csv line 3, field number: duplicate number 7 (also on line 2)"},
      {"number already held",  m + ok_member + "2,\"X, Y\",R,TX,05,H,,,,\r\n", "", "", "members.csv line 3, field number: duplicate number 2: MEMBERS.DAT already holds it"},
      {"name blank",           m + ",,R,TX,05,H,,,,\r\n",                      "", "", "members.csv line 2, field name: is blank"},
      {"name too long",        m + "," + name51 + ",R,TX,05,H,,,,\r\n",         "", "", "members.csv line 2, field name: is 51 characters long; the record field holds 50"},
      {"address too long",     m + ",\"X, Y\",R,TX,05,H,,," + addr61 + ",\r\n", "", "", "field address: is 61 characters long; the record field holds 60"},
      {"not code page 437",    m + ",\"\u4E2D, Y\",R,TX,05,H,,,,\r\n",          "", "", "members.csv line 2, field name: character \u4E2D (U+4E2D) is not in code page 437"},
      {"control character",    m + ",\"X,\tY\",R,TX,05,H,,,,\r\n",              "", "", "field name: control character U+0009 cannot be stored"},
      {"invalid UTF-8",        m + ",\"X, \xC3\",R,TX,05,H,,,,\r\n",            "", "", "field name: invalid UTF-8"},
      {"form feed glyph",      m + ",\"X, \u2640\",R,TX,05,H,,,,\r\n",          "", "", "members.csv line 2, field name: character \u2640 (U+2640) is the control byte 0x0C in code page 437"},
      {"escape glyph",         "", c + ",Budget,S,\"Room \u2190[2J\",,,\r\n",      "", "committees.csv line 2, field address: character \u2190 (U+2190) is the control byte 0x1B"},
      {"bell glyph",           m + ",\"X, Y\",R,TX,05,H,202 \u2022,,,\r\n",       "", "", "members.csv line 2, field phone: character \u2022 (U+2022) is the control byte 0x07"},
      {"column missing",       "name,state,chamber\r\n\"X, Y\",TX,H\r\n",       "", "", "members.csv line 1: the header names no column \"party\""},
      {"malformed CSV",        m + ok_member + ",\"X, Y,R,TX,05,H,,,,\r\n",      "", "", "members.csv line 3: a quoted field is not closed"},
      {"committee chamber",    "", c + ",Budget,X,,,,\r\n",                     "", "committees.csv line 2, field chamber: \"X\" is not S, H or J"},
      {"committee number big", "", c + "1000,Budget,S,,,,\r\n",                 "", "committees.csv line 2, field number: \"1000\" is outside 1..999"},
      {"committee held",       "", c + "1,Budget,S,,,,\r\n",                    "", "committees.csv line 2, field number: duplicate number 1: COMITEE.DAT already holds it"},
      {"committee name long",  "", c + "," + std::string(101, 'C') + ",S,,,,\r\n", "", "committees.csv line 2, field name: is 101 characters long; the record field holds 100"},
      {"email too long",       "", c + ",Budget,S,,,," + std::string(31, 'e') + "\r\n", "", "field email: is 31 characters long; the record field holds 30"},
      {"no such member",       "", "", j + "77,1,,\r\n",                        "memberships.csv line 2, field member_number: no member has number 77"},
      {"no such committee",    "", "", j + "1,55,,\r\n",                        "memberships.csv line 2, field committee_number: no committee has number 55"},
      {"member name unknown",  "", "", j + ",1,\"Nobody, Here\",\r\n",          "memberships.csv line 2, field member_name: no member is named \"Nobody, Here\""},
      {"committee name twice", "", c + ",Agriculture,S,,,,\r\n", j + "2,,,agriculture\r\n", "memberships.csv line 2, field committee_name: 2 committees are named \"agriculture\"; give committee_number"},
      {"neither number nor name", "", "", j + ",1,,\r\n",                       "memberships.csv line 2, field member_number: is blank and no member_name is given"},
      {"member name not its number's",    "", "", j + "1,1,\"Roe, Richard\",\r\n", "memberships.csv line 2, field member_name: \"Roe, Richard\" is not the name of member 1 (Doe, Jane)"},
      {"member name by another number",   m + "5,\"Doe, John\",R,TX,05,H,,,,\r\n", "", j + "5,1,\"Doe, Jane\",Agriculture\r\n", "memberships.csv line 2, field member_name: \"Doe, Jane\" is not the name of member 5 (Doe, John)"},
      {"committee name not its number's", "", "", j + "2,2,,Agriculture\r\n",  "memberships.csv line 2, field committee_name: \"Agriculture\" is not the name of committee 2 (" + kLongCommittee + ")"},
      {"committee name cut elsewhere",    "", "", j + "2,2,," + std::string(49, 'W') + "\r\n", "memberships.csv line 2, field committee_name: \"" + std::string(49, 'W') + "\" is not the name of committee 2"},
      {"seat held already",    "", "", j + "1,1,,\r\n",                         "memberships.csv line 2: committee 1 (Agriculture) already has a member of the name of member 1 (Doe, Jane); the one there is member 1 on committee 1, in JOIN.DAT before this import"},
      {"one person's two rows on a joint committee", m + "5,\"Roe, Richard\",R,KS,02,H,,,,\r\n", c + "9,Economic,J,,,,\r\n", j + "2,9,,\r\n5,9,,\r\n", "memberships.csv line 3: committee 9 (Economic) already has a member of the name of member 5 (Roe, Richard); the one there is member 2 on committee 9, from line 2"},
      {"same name on committee", m + "5,\"DOE, jane\",R,TX,05,H,,,,\r\n", "", j + "5,1,,\r\n", "committee 1 (Agriculture) already has a member of the name of member 5 (DOE, jane)"},
      {"first 50 alike",       "", c + "9," + std::string(50, 'W') + " - Other,S,,,,\r\n", j + "2,2,,\r\n2,9,,\r\n", "memberships.csv line 3: member 2 (Roe, Richard) already sits on a committee whose name begins with the same 50 characters as committee 9 (" + std::string(50, 'W') + "); the one there is member 2 on committee 2, from line 2"},
      {"namesake on alike",    m + "5,\"Roe, Richard\",R,TX,,S,,,,\r\n", c + "9," + std::string(50, 'W') + " - Other,S,,,,\r\n", j + "2,2,,\r\n5,9,,\r\n", "memberships.csv line 3: a member of the name of member 5 (Roe, Richard) already sits on a committee"},
      {"membership columns",   "", "", "who,what\r\n1,1\r\n",                  "memberships.csv line 1: the header names neither \"member_number\" nor \"member_name\""},
  };
  // clang-format on
  for (const BadCase& bc : cases) {
    SCOPED_TRACE(bc.what);
    // The difference of the addresses is the index of the case. It works because bc is a reference
    // into the vector; a copy would have an address of its own. Each case thus gets a folder
    // without files of another.
    fs::path dir = scratch(std::string("bad-") + std::to_string(&bc - cases.data()));
    // This file and committees.csv must exist, so a case that is not about them gets the header
    // alone, which is a valid file without rows.
    roster_test::write(dir / "members.csv", bc.members.empty() ? m : bc.members);
    roster_test::write(dir / "committees.csv", bc.committees.empty() ? c : bc.committees);
    // A blank text means no file here, not an empty one: an import may lack memberships.csv, but
    // one that is there needs a header it can use.
    if (!bc.memberships.empty()) roster_test::write(dir / "memberships.csv", bc.memberships);
    // Without this the words looked for below could be found in the output of an earlier case.
    err_.str("");
    EXPECT_EQ(import(dir.string()), 1);
    EXPECT_NE(err_.str().find(bc.message), std::string::npos) << err_.str();
    // Naming the fault is not enough; the output must also say that the good rows beside it were
    // not taken.
    EXPECT_NE(err_.str().find("nothing was imported"), std::string::npos) << err_.str();
    EXPECT_EQ(contents(), before);
    EXPECT_FALSE(fs::exists("TRANSACT"));
  }
}

// A name beside a number is compared as the keys compare names (letter case
// and trailing blanks aside; a committee's whole or its first 50
// characters), and a joint committee takes members of both chambers.
TEST_F(RosterTest, NamesBesideNumbersThatAgreeAndJointSeatsAreImported) {
  fs::path base = scratch("base");
  write_base(base);
  ASSERT_EQ(import(base.string()), 0) << err_.str();

  fs::path more = scratch("more");
  // A header without rows adds nothing, but the file has to be there.
  roster_test::write(more / "members.csv", kMembersHeader);
  roster_test::write(more / "committees.csv", std::string(kCommitteesHeader) + "3,Economic,J,,,,\r\n");
  // Row by row: member 1 with other letter case and two trailing blanks, on the joint committee;
  // senator 2 on the same committee, with no committee name given; senator 2 on committee 2, named
  // by the 50 characters a membership would keep.
  roster_test::write(more / "memberships.csv", std::string(kMembershipsHeader) +
                                                   "1,3,\"DOE, JANE  \",economic\r\n"
                                                   "2,3,\"Roe, Richard\",\r\n"
                                                   "2,2,\"roe, richard\"," +
                                                   std::string(50, 'W') + "\r\n");
  ASSERT_EQ(import(more.string()), 0) << err_.str();
  std::vector<std::pair<std::int32_t, std::int32_t>> seats;
  const Contents c = contents();
  for (const Membership& j : c.memberships) {
    seats.emplace_back(j.mbr_number, j.com_number);
    if (j.mbr_number == 1) {
      EXPECT_EQ(j.cong_name, "Doe, Jane");  // the member's name, not the row's
    }
  }
  // Within a member the seats follow the committee's name and not its number. For member 2,
  // Economic (3) therefore comes before the name of fifty Ws (2). The pair 1, 1 is from the base.
  EXPECT_EQ(seats, (std::vector<std::pair<std::int32_t, std::int32_t>>{{1, 1}, {1, 3}, {2, 3}, {2, 2}}));
}

// A crafted file cannot drive the terminal through the messages that quote
// it: every value is shown with its controls escaped.
TEST_F(RosterTest, MessagesShowControlsInValuesEscaped) {
  fs::path dir = scratch("crafted");
  // The last column name holds the terminal sequence that erases a line and U+202E, which turns
  // the direction of the text after it. Being an unknown column, it is quoted in the message.
  roster_test::write(dir / "members.csv", "name,party,state,chamber,\x1b[2K\u202e\r\n\"X, Y\",R,TX,H,\r\n");
  // The number holds the sequence that sets a terminal's window title, with text resembling a
  // success message. It is no whole number, so it too is quoted.
  roster_test::write(dir / "committees.csv",
                     std::string(kCommitteesHeader) + "7\x1b]0;Imported 549 members\x07,Budget,S,,,,\r\n");
  // One run must report both files: the bad header of members.csv does not keep committees.csv
  // from being checked.
  EXPECT_EQ(import(dir.string()), 1);
  const std::string err = err_.str();
  EXPECT_NE(err.find("unknown column \"\\x1b[2K\\u202e\""), std::string::npos) << err;
  EXPECT_NE(err.find("\"7\\x1b]0;Imported 549 members\\x07\" is not a whole number"), std::string::npos)
      << err;
  // The cast matters where char is signed: bytes from 0x80 up would be negative and fail the
  // comparison, although text beyond ASCII is allowed in a message. The newline is the one control
  // let through.
  for (char c : err) EXPECT_TRUE(c == '\n' || static_cast<unsigned char>(c) >= 0x20) << int(c);
  // The loop above cannot catch this character, as the three bytes of its UTF-8 form are all above
  // 0x20; it needs a check of its own.
  EXPECT_EQ(err.find("\u202e"), std::string::npos) << err;
}

// A seat across the chambers (a senator on a House committee) is stored, as
// the form of one member's committees stores it, and noted.
TEST_F(RosterTest, SeatsAcrossTheChambersAreImportedAndNoted) {
  fs::path base = scratch("base");
  write_base(base);
  ASSERT_EQ(import(base.string()), 0) << err_.str();
  fs::path more = scratch("more");
  roster_test::write(more / "members.csv", kMembersHeader);
  roster_test::write(more / "committees.csv", kCommitteesHeader);
  // Member 2 of the base is a senator and committee 1 belongs to the House. The other two files
  // bring no rows, so this seat is all that the import adds.
  roster_test::write(more / "memberships.csv", std::string(kMembershipsHeader) + "2,1,,\r\n");
  ASSERT_EQ(import(more.string()), 0) << err_.str();
  // The note goes to the ordinary output and the status is 0: it is a remark on a row that was
  // stored, not a fault.
  EXPECT_NE(out_.str().find("lawdesk: memberships.csv line 2: member 2 (Roe, Richard) of the Senate sits on "
                            "committee 1 (Agriculture) of the House"),
            std::string::npos)
      << out_.str();
  // The seat from the base and the one across the chambers.
  EXPECT_EQ(contents().memberships.size(), 2u);
}

// The header is checked before any row: a column named twice, a column the
// file cannot have (a misspelt name), a nameless column or a second byte
// order mark is refused there, naming the column.
TEST_F(RosterTest, HeaderFaultsAreRefusedAtTheHeaderNamingTheColumn) {
  // Five fields for the usual five columns. Cases with a sixth column take off the two bytes of
  // the line end with size() - 2 and add the field and a new line end, so that the row fits its
  // header.
  const std::string row = "\"X, Y\",R,TX,05,H\r\n";
  // Each case replaces a single file, named here, of a roster that is otherwise good.
  struct Case {
    const char* what;
    std::string file, text, message;
  };
  // clang-format off
  const std::vector<Case> cases = {
      {"misspelt column",   "members.csv", "numbr,name,party,state,district,chamber\r\n1," + row,
       "members.csv line 1: the header names an unknown column \"numbr\" (column 1); the columns read are number, name,"},
      {"column twice",      "members.csv", "name,party,state,district,chamber,Name\r\n" + row.substr(0, row.size() - 2) + ",Z\r\n",
       "members.csv line 1: the header names the column \"Name\" twice (columns 1 and 6)"},
      {"second mark",       "members.csv", "\xEF\xBB\xBF\xEF\xBB\xBFname,party,state,district,chamber\r\n" + row,
       "members.csv line 1: a second byte order mark stands before the first column name"},
      {"mark in a name",    "members.csv", "name,party,\xEF\xBB\xBFstate,district,chamber\r\n" + row,
       "members.csv line 1: the name of column 3 holds a byte order mark"},
      {"nameless column",   "members.csv", "name,party,state,district,chamber,\r\n" + row.substr(0, row.size() - 2) + ",\r\n",
       "members.csv line 1: column 6 of the header has no name"},
      {"header after blank lines", "members.csv", "\r\n\r\nname,party,state,district,chamber,chamber\r\n" + row.substr(0, row.size() - 2) + ",H\r\n",
       "members.csv line 3: the header names the column \"chamber\" twice (columns 5 and 6)"},
      {"committee column",  "committees.csv", "name,chamber,phone,fax,e-mail\r\nBudget,S,,,\r\n",
       "committees.csv line 1: the header names an unknown column \"e-mail\" (column 5)"},
      {"membership column", "memberships.csv", "member_number,committee_number,member_number\r\n1,1,1\r\n",
       "memberships.csv line 1: the header names the column \"member_number\" twice (columns 1 and 3)"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path dir = scratch(std::string("header-") + std::to_string(&c - cases.data()));
    // The whole base roster is written first and one file then overwritten, so the other two give
    // the import no reason to refuse.
    write_base(dir);
    roster_test::write(dir / c.file, c.text);
    err_.str("");
    EXPECT_EQ(import(dir.string()), 1);
    EXPECT_NE(err_.str().find(c.message), std::string::npos) << err_.str();
    EXPECT_NE(err_.str().find("nothing was imported"), std::string::npos);
    EXPECT_FALSE(fs::exists("MEMBERS.DAT"));  // refused before any file is touched
  }
  // The columns a roster carries for its readers are known and not stored:
  // the bundled roster has them.
  const fs::path dir = scratch("not-stored");
  // The membership 1,1 of the base stays in this folder. The new members.csv gives no number, but
  // its one row goes into empty files and becomes member 1, so the membership finds its member.
  write_base(dir);
  roster_test::write(
      dir / "members.csv",
      "name,party,state,district,chamber,bioguide_id,served_from,served_to,note,source,delegate\r\n"
      "\"X, Y\",R,TX,05,H,X000001,1995-01-04,1997-01-03,,roster,\r\n");
  err_.str("");
  EXPECT_EQ(import(dir.string()), 0) << err_.str();
}

// Runs the import in a child process that may take no more than a few
// seconds, so that a read that would wait forever fails the test instead.
// The exit status, or -1 when the child did not end by itself; its error
// output in `messages`.
int import_in_time(const std::string& dir, std::string& messages) {
  int out[2];
  // The pipe has to exist before the fork, as it is the way the child's messages get back; a
  // string filled in the child changes only the child's copy.
  if (pipe(out) != 0) return -1;
  // The child inherits the current folder, so it makes or refuses the data files in the very place
  // the caller looks at afterwards.
  const pid_t child = fork();
  if (child == 0) {
    close(out[0]);
    // After ten seconds the alarm signal ends the child, whose default action for it is to
    // terminate. That is no normal exit, so the caller gets -1 and not a status of the import.
    alarm(10);
    std::ostringstream o, e;
    const int status = import_roster(dir, roster::RosterOptions{.progress = false}, o, e);
    const std::string text = e.str();
    (void)!write(out[1], text.data(), text.size());
    // Leaves without the exit handlers and the destructors of the test objects copied by the fork.
    // Returning instead would let the child go on with the parent's tests.
    _exit(status);
  }
  // The parent must give up its own writing end. While any writing end is open, the read below
  // would not see the end of the data and would wait for ever.
  close(out[1]);
  messages.clear();
  char buf[4096];
  // Reads up to the end before waiting for the child. The other way round, a child with more
  // messages than the pipe holds would block in its write while the parent waited for it.
  for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) messages.append(buf, static_cast<std::size_t>(n));
  close(out[0]);
  int status = 0;
  waitpid(child, &status, 0);
  // The exit status counts only when the child ended by itself; a child ended by the alarm has
  // none.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Only regular files are read, and none larger than a roster can be: a
// folder, a FIFO nobody writes, a device, a huge file or a huge row is
// refused at once with a message, nothing written.
TEST_F(RosterTest, OnlyRegularFilesOfARosterSizeAreRead) {
  struct Case {
    const char* what;
    // Called when nothing stands at the path any more; it may put a folder, a pipe, a link or a
    // file there.
    std::function<void(const fs::path&)> make;  // makes dir/members.csv
    std::string message;
  };
  const std::vector<Case> cases = {
      {"folder", [](const fs::path& p) { fs::create_directory(p); }, "members.csv: is a folder, not a file"},
      {"FIFO", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); },
       "members.csv: is not a regular file"},
      {"device", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); },
       "members.csv: is not a regular file"},
      {"huge file",
       [](const fs::path& p) {
         // The header is a good one, so the size alone gets the file refused: 700 << 20 bytes are
         // 700 MiB, where 256 are allowed.
         roster_test::write(p, kMembersHeader);
         fs::resize_file(p, std::uintmax_t{700} << 20);  // sparse: no disk used
       },
       "members.csv: is 700 MiB; a roster file is at most 256 MiB"},
      {"huge row",
       [](const fs::path& p) {
         // The name alone has 100000 bytes, past the 65536 a row may have. The fault is the row's
         // length, found before the 50 characters of the name field come into it.
         roster_test::write(
             p, std::string(kMembersHeader) + ",\"" + std::string(100000, 'N') + "\",R,TX,05,H,,,,\r\n");
       },
       "members.csv line 2: the row is longer than 65536 bytes"},
      {"unclosed quote",
       [](const fs::path& p) {
         // The quote is never closed, so the row runs on through the 70000 bytes behind it. The
         // row limit ends the reading first, which is why the message is not the one about an
         // unclosed quote.
         roster_test::write(p, std::string(kMembersHeader) + ",\"open\r\n" + std::string(70000, 'x'));
       },
       "members.csv line 2: the row is longer than 65536 bytes"},
      {"huge header", [](const fs::path& p) { roster_test::write(p, std::string(70000, ',') + "\r\n"); },
       "members.csv line 1: the row is longer than 65536 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path dir = scratch(std::string("odd-") + std::to_string(&c - cases.data()));
    write_base(dir);
    // The good file is taken away first, because making a folder, a pipe or a link fails where a
    // file already stands.
    fs::remove(dir / "members.csv");
    c.make(dir / "members.csv");
    std::string messages;
    // 1 is the refusal itself; -1 here would mean that the import hung until the alarm ended it.
    EXPECT_EQ(import_in_time(dir.string(), messages), 1) << messages;
    EXPECT_NE(messages.find(c.message), std::string::npos) << messages;
    EXPECT_NE(messages.find("nothing was imported"), std::string::npos) << messages;
    // The refusal comes before the data files are made, so not even an empty one may be found.
    EXPECT_FALSE(fs::exists("MEMBERS.DAT"));
  }
}

TEST_F(RosterTest, EveryFaultOfOneRunIsReported) {
  fs::path dir = scratch("faults");
  roster_test::write(dir / "members.csv", std::string(kMembersHeader) +
                                              ",\"A, B\",R,TXS,05,H,,,,\r\n"
                                              ",\"C, D\",R,TX,05,Q,,,,\r\n");
  roster_test::write(dir / "committees.csv", std::string(kCommitteesHeader) + "abc,Budget,S,,,,\r\n");
  EXPECT_EQ(import(dir.string()), 1);
  // The three faults come from one run. The check goes on past the first bad row and past the
  // first bad file, so the user need not mend and import once for each.
  for (const char* says : {"members.csv line 2, field state", "members.csv line 3, field chamber",
                           "committees.csv line 2, field number"})
    EXPECT_NE(err_.str().find(says), std::string::npos) << says << "\n" << err_.str();
  EXPECT_FALSE(fs::exists("MEMBERS.DAT"));  // refused before any file is touched
}

// A membership whose copy of a name is not its record's could not be
// imported back: the export refuses and names it, and the repair of --check
// mends it.
TEST_F(RosterTest, ExportRefusesAStaleNameCopy) {
  fs::path base = scratch("base");
  write_base(base);
  ASSERT_EQ(import(base.string()), 0) << err_.str();
  ASSERT_TRUE(store::open(store::JOI)) << store::error();
  // Starts at the beginning of the key, so that next reads its first record. The base has a single
  // membership, member 1 on committee 1, and that is the one read.
  store::set(store::JOI.BY_MEM);
  store::next(store::JOI);
  ASSERT_EQ(store::errorcode(), 0) << store::error();
  // Only the name copy changes. The member number is still 1, so the record still belongs to Doe,
  // Jane and disagrees with her name.
  store::JOI.CONG_NAME = "Doe, Old";
  store::put(store::JOI);
  ASSERT_EQ(store::errorcode(), 0) << store::error();
  // The export opens the files itself and has to find the changed copy in them.
  store::close(store::JOI);
  const fs::path out = scratch("stale");
  EXPECT_EQ(export_roster(out.string(), quiet(), out_, err_), 1);
  EXPECT_NE(err_.str().find("JOIN.DAT: the membership of member 1 on committee 1 holds another name"),
            std::string::npos)
      << err_.str();
  EXPECT_NE(err_.str().find("lawdesk --check --repair"), std::string::npos) << err_.str();
  // The disagreement is found before any text is written, so the first of the three files must not
  // exist either.
  EXPECT_FALSE(fs::exists(out / "members.csv"));
  std::string report;
  // The repair takes the name from the member's record again, after which the same export goes
  // through and writes Doe, Jane.
  EXPECT_TRUE(store::rules::repair_copies(report)) << report;
  err_.str("");
  EXPECT_EQ(export_roster(out.string(), quiet(), out_, err_), 0) << err_.str();
  EXPECT_NE(roster_test::read(out / "memberships.csv").find("1,1,\"Doe, Jane\",Agriculture"),
            std::string::npos);
}

TEST_F(RosterTest, MissingFilesAreNamed) {
  // The folder exists but holds nothing, so the messages are about the files and not about the
  // folder.
  fs::path dir = scratch("empty");
  EXPECT_EQ(import(dir.string()), 1);
  EXPECT_NE(err_.str().find((dir / "members.csv").string() + ": no such file"), std::string::npos)
      << err_.str();
  // Both files are named in one run. memberships.csv is missing as well, but an import can do
  // without it.
  EXPECT_NE(err_.str().find((dir / "committees.csv").string() + ": no such file"), std::string::npos);

  err_.str("");
  // Nothing was imported in this test, so the current folder has no data files for the export to
  // read.
  EXPECT_EQ(export_roster(scratch("out").string(), quiet(), out_, err_), 1);
  EXPECT_NE(err_.str().find("MEMBERS.DAT: FILE NOT FOUND"), std::string::npos) << err_.str();
  // Asking for the same folder again is harmless: making a directory that exists already changes
  // nothing.
  EXPECT_FALSE(fs::exists(scratch("out") / "members.csv"));
}

// An export writes the three files as one set: one that fails at any file
// leaves the set that was there whole, and no part file behind.
TEST_F(RosterTest, AFailedExportLeavesTheOldSetWhole) {
  fs::path base = scratch("base");
  write_base(base);
  ASSERT_EQ(import(base.string()), 0) << err_.str();
  const fs::path out = scratch("out");
  // This first export is the old set that the failing ones below must leave as it is.
  ASSERT_EQ(export_roster(out.string(), quiet(), out_, err_), 0) << err_.str();
  const std::vector<std::string> names = {"members.csv", "committees.csv", "memberships.csv"};
  std::vector<std::string> old_set;
  for (const std::string& n : names) old_set.push_back(roster_test::read(out / n));

  fs::path more = scratch("more");
  // Adds a row to each of the three files, so that the new set differs from the old one
  // everywhere. The comparison at the end depends on that.
  roster_test::write(more / "members.csv", std::string(kMembersHeader) + "3,\"New, One\",R,TX,05,H,,,,\r\n");
  roster_test::write(more / "committees.csv", std::string(kCommitteesHeader) + "3,Budget,H,,,,\r\n");
  roster_test::write(more / "memberships.csv", std::string(kMembershipsHeader) + "3,3,,\r\n");
  ASSERT_EQ(import(more.string()), 0) << err_.str();

  // Counts the part files left over. Folders are passed over because the blocker of the first case
  // is itself a folder whose name ends in .part.
  auto parts_left = [&] {
    int n = 0;
    for (const auto& e : fs::directory_iterator(out))
      n += e.path().extension() == ".part" && !e.is_directory();
    return n;
  };
  struct Case {
    const char* what;
    // A file cannot be written or put in place where a folder stands, which makes the export fail
    // at the last file, after the first two have been dealt with.
    fs::path blocker;  // a folder made here makes the export fail
    const char* says;
  };
  const Case cases[] = {
      {"the last file cannot be written", out / "memberships.csv.part",
       "memberships.csv.part: cannot be written: Is a directory"},
      {"the last file's place holds a folder", out / "memberships.csv",
       "memberships.csv: is not a regular file, so it cannot be replaced"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // True in the second case only, where the blocker takes the place of memberships.csv from the
    // old set. That file is removed for it and put back at the end of the round.
    const bool replaces = fs::exists(c.blocker);
    if (replaces) fs::remove(c.blocker);
    fs::create_directory(c.blocker);
    err_.str("");
    EXPECT_EQ(export_roster(out.string(), quiet(), out_, err_), 1);
    EXPECT_NE(err_.str().find(c.says), std::string::npos) << err_.str();
    EXPECT_NE(err_.str().find("nothing was exported"), std::string::npos) << err_.str();
    for (std::size_t i = 0; i < names.size(); ++i) {
      // Where the blocker stands in for memberships.csv there is no text to compare. In the first
      // case the blocker is none of the three names, so all three are read.
      if (out / names[i] == c.blocker) continue;
      EXPECT_EQ(roster_test::read(out / names[i]), old_set[i]) << names[i];
    }
    EXPECT_EQ(parts_left(), 0);
    fs::remove(c.blocker);
    // Index 2 is memberships.csv, the one file a blocker replaces. Restoring it gives the last
    // export a full old set to write over.
    if (replaces) roster_test::write(c.blocker, old_set[2]);
  }
  // With the way clear the whole new set is written.
  ASSERT_EQ(export_roster(out.string(), quiet(), out_, err_), 0) << err_.str();
  // Each file must differ from before; an old file left between two new ones would be a mixed set.
  for (std::size_t i = 0; i < names.size(); ++i) EXPECT_NE(roster_test::read(out / names[i]), old_set[i]);
  EXPECT_NE(roster_test::read(out / "memberships.csv").find("3,3,\"New, One\",Budget"), std::string::npos);
  EXPECT_EQ(parts_left(), 0);
}

TEST_F(RosterTest, AnImportThatFailsAtItsLastRowLeavesTheFilesAsTheyWere) {
  fs::path base = scratch("base");
  write_base(base);
  ASSERT_EQ(import(base.string()), 0) << err_.str();
  const Contents before = contents();

  // Many good rows in all three files; only the last membership collides,
  // after every member, committee and the other memberships were written.
  fs::path dir = scratch("big");
  // The base holds members 1 and 2 and committees 1 and 2, so the 400 new members become 3 to 402
  // and the 40 new committees 3 to 42. The memberships below rely on these numbers.
  std::string members = kMembersHeader, committees = kCommitteesHeader, memberships = kMembershipsHeader;
  for (int i = 0; i < 400; ++i)
    members +=
        ",\"Member" + std::to_string(i) + ", Some\",R,TX," + std::to_string(10 + i % 30) + ",H,,,,\r\n";
  for (int i = 0; i < 40; ++i) committees += ",Panel " + std::to_string(i) + ",H,,,,\r\n";
  // Member 3 + i sits on committee 3 + i % 40, so each new member has one seat and each new
  // committee gets ten. No two of these rows collide.
  for (int i = 0; i < 400; ++i)
    memberships += std::to_string(3 + i) + "," + std::to_string(3 + i % 40) + ",,\r\n";
  // Repeats the pair made for i = 0, so it is this row that fails.
  memberships += "3,3,,\r\n";
  roster_test::write(dir / "members.csv", members);
  roster_test::write(dir / "committees.csv", committees);
  roster_test::write(dir / "memberships.csv", memberships);

  EXPECT_EQ(import(dir.string()), 1);
  EXPECT_NE(err_.str().find("memberships.csv line 402: committee 3 (Panel 0) already has a member"),
            std::string::npos)
      << err_.str();
  EXPECT_EQ(contents(), before);
  EXPECT_FALSE(fs::exists("TRANSACT"));
  std::string report;
  // Equal records could still stand beside damaged keys, so the files are checked as well.
  EXPECT_TRUE(store::check_files(report)) << report;

  // Without the last row the same files import whole.
  memberships.resize(memberships.size() - std::string("3,3,,\r\n").size());
  roster_test::write(dir / "memberships.csv", memberships);
  ASSERT_EQ(import(dir.string()), 0) << err_.str();
  Contents after = contents();
  // The totals include the base: 2 + 400 members, 2 + 40 committees and 1 + 400 memberships.
  EXPECT_EQ(after.members.size(), 402u);
  EXPECT_EQ(after.committees.size(), 42u);
  EXPECT_EQ(after.memberships.size(), 401u);
}

// Refused after the files were opened (a membership names no member): the
// data and key files the import made in an empty folder are taken away again.
TEST_F(RosterTest, ARefusedImportIntoAnEmptyFolderLeavesItEmpty) {
  fs::path dir = scratch("bad");
  write_base(dir);
  // Member 7 is neither in this roster nor in the files. That can be known only by looking into
  // the files as well, so they are opened, and thereby made, before the refusal.
  roster_test::write(dir / "memberships.csv", std::string(kMembershipsHeader) + "7,1,,\r\n");
  const fs::path folder = fs::current_path();
  // Confirms the start, so that anything found at the end can only come from the import.
  ASSERT_TRUE(fs::is_empty(folder));
  EXPECT_EQ(import(dir.string()), 1);
  EXPECT_NE(err_.str().find("no member has number 7"), std::string::npos) << err_.str();
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(folder)) left.push_back(e.path().filename().string());
  // left.front() is evaluated only if the check fails, and then there is a first element.
  EXPECT_TRUE(left.empty()) << left.front();
}

// An export of files whose memberships name a member that is gone could
// not be imported back: it says so and writes nothing.
TEST_F(RosterTest, ExportNamesMembershipsOfMissingMembers) {
  fs::path base = scratch("base");
  write_base(base);
  ASSERT_EQ(import(base.string()), 0) << err_.str();
  ASSERT_TRUE(store::open(store::JOI)) << store::detail();
  // Starts from a blank record, so that only the four fields set below have values.
  store::clear(store::JOI);
  store::JOI.CONG_NAME = "Gone, Greta";
  // No member has number 9, while committee 1 exists, so the member is all that is missing. The
  // store adds the record without objecting; it is the export that has to notice.
  store::JOI.MBR_NUMBER = 9;
  store::JOI.COM_NUMBER = 1;
  store::JOI.COMM_NAME = "Agriculture";
  store::add(store::JOI);
  ASSERT_EQ(store::errorcode(), 0) << store::detail();
  store::close(store::JOI);

  fs::path out = scratch("out");
  EXPECT_EQ(export_roster(out.string(), quiet(), out_, err_), 1);
  EXPECT_NE(
      err_.str().find("the membership of member 9 on committee 1 names a member that is not in MEMBERS.DAT"),
      std::string::npos)
      << err_.str();
  EXPECT_TRUE(fs::is_empty(out));
}

// A page of a key file put back as an older image of itself: neither the
// export nor an import goes on from it.
TEST_F(RosterTest, AStalePageIsNeitherExportedNorImportedOnto) {
  fs::path base = scratch("base");
  write_base(base);
  ASSERT_EQ(import(base.string()), 0) << err_.str();
  // The key file as it was before Budget was added, kept as the source of the older page.
  std::string keys = roster_test::read("COMITEE.K02");
  fs::path more = scratch("more");
  roster_test::write(more / "members.csv", kMembersHeader);
  roster_test::write(more / "committees.csv", std::string(kCommitteesHeader) + "3,Budget,S,,,,\r\n");
  ASSERT_EQ(import(more.string()), 0) << err_.str();
  std::string now = roster_test::read("COMITEE.K02");
  // The next line swaps bytes at a fixed place, which makes sense only while both images have the
  // same size.
  ASSERT_EQ(now.size(), keys.size());
  // Puts back bytes 8192 to 12287, the third block of 4096, and leaves the rest new. Adding Budget
  // must have changed this block, or the old image would equal the new one and nothing would be
  // stale.
  now.replace(2 * 4096, 4096, keys.substr(2 * 4096, 4096));
  roster_test::write("COMITEE.K02", now);

  fs::path out = scratch("out");
  EXPECT_EQ(export_roster(out.string(), quiet(), out_, err_), 1);
  EXPECT_NE(err_.str().find("COMITEE.DAT: INVALID KEY FILE"), std::string::npos) << err_.str();
  EXPECT_NE(err_.str().find("the files are inconsistent: restore them from a backup"), std::string::npos)
      << err_.str();
  EXPECT_TRUE(fs::is_empty(out));
  err_.str("");
  // The same rows went in without trouble before the page was put back, but this time they must be
  // stopped by the state of the files and not by a fault of their own.
  EXPECT_EQ(import(more.string()), 1);
  EXPECT_NE(err_.str().find("the files are inconsistent"), std::string::npos) << err_.str();
  // The refused import must not have written to the key file it could not rely on, not even to
  // mend it.
  EXPECT_EQ(roster_test::read("COMITEE.K02"), now);
}

TEST_F(RosterTest, FilesInUseByAnotherCopyOfTheProgramAreLeftAlone) {
  fs::path base = scratch("base");
  write_base(base);
  ASSERT_EQ(import(base.string()), 0) << err_.str();
  const Contents before = contents();

  // A child process holds the files open, as a running program would.
  store::testing::reset();
  // The && makes the answer true only if all three files could be opened.
  OtherCopy other(
      [] { return store::open(store::MBR) && store::open(store::COM) && store::open(store::JOI); });
  // If the other process held nothing, the import below would go through and change the files, so
  // there is no point in going on.
  ASSERT_TRUE(other.succeeded());

  fs::path more = scratch("more");
  roster_test::write(more / "members.csv", std::string(kMembersHeader) + ",\"New, One\",R,TX,05,H,,,,\r\n");
  roster_test::write(more / "committees.csv", kCommitteesHeader);
  // Both say that another copy has the files open, not only "ACCESS DENIED".
  EXPECT_EQ(import(more.string()), 1);
  EXPECT_NE(err_.str().find("MEMBERS.DAT: ACCESS DENIED"), std::string::npos) << err_.str();
  EXPECT_NE(err_.str().find("in use by another copy of the program"), std::string::npos) << err_.str();
  err_.str("");
  // The export only reads the data files, yet it is refused in the same way while another process
  // has them open.
  EXPECT_EQ(export_roster(scratch("out").string(), quiet(), out_, err_), 1);
  EXPECT_NE(err_.str().find("MEMBERS.DAT: ACCESS DENIED"), std::string::npos) << err_.str();
  EXPECT_NE(err_.str().find("in use by another copy of the program"), std::string::npos) << err_.str();

  // The other process must let go first, because reading the contents opens the same files here.
  EXPECT_TRUE(other.let_go());
  EXPECT_EQ(contents(), before);
}

TEST_F(RosterTest, TruncateCutsLongTextToItsField) {
  fs::path dir = scratch("long");
  // 45 Ns and " Jr." make 49 characters, and the 50th is the first of three blanks. The cut at 50
  // thus leaves one blank at the end, which is dropped, so 49 characters are stored.
  roster_test::write(dir / "members.csv", std::string(kMembersHeader) + "," + std::string(45, 'N') +
                                              " Jr.   Tail,R,TX,05,H,,,,\r\n");
  // The name has 120 characters for a field of 100 and the e-mail 40 for a field of 30, so both
  // are cut.
  roster_test::write(dir / "committees.csv", std::string(kCommitteesHeader) + "," + std::string(120, 'C') +
                                                 ",H,,,," + std::string(40, 'e') + "\r\n");
  // Names the records by the numbers they will get in empty files, so the membership does not
  // depend on a name that is going to be cut.
  roster_test::write(dir / "memberships.csv", std::string(kMembershipsHeader) + "1,1,,\r\n");
  EXPECT_EQ(import(dir.string()), 1);  // refused without the option

  RosterOptions cut = quiet();
  // The refused run left nothing behind, so with this option the same folder is imported as if for
  // the first time.
  cut.truncate = true;
  ASSERT_EQ(import_roster(dir.string(), cut, out_, err_), 0) << err_.str();
  Contents c = contents();
  ASSERT_EQ(c.members.size(), 1u);
  EXPECT_EQ(c.members[0].name, std::string(45, 'N') + " Jr.");  // cut at 50, blanks after the cut dropped
  EXPECT_EQ(c.committees[0].name, std::string(100, 'C'));
  EXPECT_EQ(c.committees[0].email, std::string(30, 'e'));
  ASSERT_EQ(c.memberships.size(), 1u);
  // The copy is the first 50 characters of the committee name, which was itself cut from 120 to
  // 100.
  EXPECT_EQ(c.memberships[0].comm_name, std::string(50, 'C'));
  EXPECT_EQ(c.memberships[0].cong_name, std::string(45, 'N') + " Jr.");
}

TEST_F(RosterTest, LongRunsShowAProgressLineOnlyWhenAsked) {
  fs::path dir = scratch("many");
  std::string members = kMembersHeader;
  for (int i = 0; i < 6000; ++i) members += ",\"M" + std::to_string(i) + "\",D,NY,01,H,,,,\r\n";
  roster_test::write(dir / "members.csv", members);
  roster_test::write(dir / "committees.csv", kCommitteesHeader);

  // Streams of its own, and import_roster called directly, because the fixture's import switches
  // the progress line off.
  std::ostringstream out, err;
  RosterOptions loud;
  loud.progress = true;
  ASSERT_EQ(import_roster(dir.string(), loud, out, err), 0) << err.str();
  // The leading carriage return takes each new count back to the start of the line, so it
  // overwrites the one before. Only the final count ends with a newline.
  EXPECT_NE(err.str().find("\rImporting members: 6000 of 6000\n"), std::string::npos) << err.str();

  // The same roster goes into empty files again; where it was just imported it would be refused as
  // already held.
  enter_fresh_directory();
  std::ostringstream err2;
  ASSERT_EQ(import_roster(dir.string(), quiet(), out, err2), 0) << err2.str();
  // A quiet run that succeeds writes nothing at all to the error stream.
  EXPECT_EQ(err2.str(), "");
}

// The write reads members.csv again: a file changed after its check (here
// when the progress line first shows, a thousand rows into the write, in a
// part of the file not read yet) is refused whole, whatever changed, and
// nothing is written.
TEST_F(RosterTest, AFileChangedWhileItIsImportedIsRefused) {
  // A stream that calls `then` the first time something is written to it.
  class Tripwire : public std::stringbuf {
   public:
    explicit Tripwire(std::function<void()> then) : then_(std::move(then)) {}

   protected:
    // Strings reach the buffer here, and a single character that finds no room comes through
    // overflow. Both are watched, since either may carry the first output.
    std::streamsize xsputn(const char* s, std::streamsize n) override {
      trip();
      return std::stringbuf::xsputn(s, n);
    }
    int_type overflow(int_type c) override {
      trip();
      return std::stringbuf::overflow(c);
    }

   private:
    void trip() {
      // The exchange empties then_ before the call, so later output finds nothing to do and the
      // change is made once only.
      if (then_) std::exchange(then_, nullptr)();
    }
    std::function<void()> then_;
  };
  const fs::path dir = scratch("changing"), file = dir / "members.csv";
  std::string members = kMembersHeader;
  // Counting from 100000 gives each name the same length, and 20000 rows make the file long enough
  // that its end is still unread when the progress line first shows.
  for (int i = 0; i < 20000; ++i) members += ",\"M" + std::to_string(100000 + i) + "\",D,NY,01,H,,,,\r\n";
  // Three ways to change the file: its size stays, shrinks or grows. A check of the size alone
  // would miss the first.
  const std::map<std::string, std::function<void()>> changes = {
      {"a name, the size kept",
       [&] {
         // Drops the last 40 bytes and puts back an X and the last 39, so one byte differs and the
         // size is the same.
         roster_test::write(
             file, members.substr(0, members.size() - 40) + "X" + members.substr(members.size() - 39));
       }},
      {"cut short", [&] { fs::resize_file(file, members.size() / 2); }},
      {"a row added", [&] { roster_test::write(file, members + ",\"Added\",D,NY,01,H,,,,\r\n"); }},
  };
  for (const auto& [what, change] : changes) {
    SCOPED_TRACE(what);
    // Each change is tried on files that hold nothing yet, so a refusal cannot come from an
    // earlier round.
    enter_fresh_directory();
    // The round before changed or cut this file, so the good text is written anew.
    roster_test::write(file, members);
    roster_test::write(dir / "committees.csv", kCommitteesHeader);
    Tripwire tripwire(change);
    std::ostream err(&tripwire);
    std::ostringstream out;
    RosterOptions loud;
    // Progress has to be on: a quiet run that succeeds writes nothing to the error stream, and the
    // tripwire would not go off.
    loud.progress = true;
    EXPECT_EQ(import_roster(dir.string(), loud, out, err), 1);
    // The tripwire is also an ordinary string buffer, so it still holds what the import wrote, the
    // progress line and the refusal.
    EXPECT_NE(tripwire.str().find("members.csv: the file changed while it was imported; import it again"),
              std::string::npos)
        << tripwire.str();
    // Rows had been written when the file changed, so the data files existed for a while; the
    // refusal must have taken them away again.
    EXPECT_FALSE(fs::exists("MEMBERS.DAT"));
  }
}

}  // namespace
}  // namespace roster
