// The directory from the shell: --find, --show and the vCards, over a few
// records seeded into fresh files.

#include "roster/query.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "store/records.h"
#include "store/store.h"
#include "tests/support/files.h"

namespace roster {
namespace {

namespace fs = std::filesystem;

// Seeds a small directory for the tests below, which lean on its overlaps: two members named Dole,
// one committee whose name begins another's, and number 3 held by both a member and a committee.
// Each test gets a fresh fixture, so its files and streams start anew.
class Query_ : public InTempDir {
 protected:
  void SetUp() override {
    InTempDir::SetUp();
    create_files();
    // Names are code page 437 bytes in the files: 0xA0 is a-acute.
    ASSERT_TRUE(files::seed_files({
        .members = {{.number = 1, .name = "Dole, Robert J.", .party = "R", .state = "KS", .hs = "S"},
                    {.number = 2, .name = "Kassebaum, Nancy L.", .party = "R", .state = "KS", .hs = "S"},
                    {.number = 3,
                     .name = "Gingrich, Newt",
                     .party = "R",
                     .state = "GA",
                     .hs = "H",
                     .phone = "202-225-4501",
                     .district = "06"},
                    {.number = 4, .name = "Vel\xA0zquez, Nydia", .party = "D", .state = "NY", .hs = "H"},
                    {.number = 5, .name = "Dole, Ann", .party = "D", .state = "OR", .hs = "H"}},
        .committees = {{.number = 1, .name = "Ways and Means", .hsj = "H"},
                       {.number = 2, .name = "Ways and Means - Health", .hsj = "H"},
                       {.number = 3, .name = "Finance", .hsj = "S"},
                       {.number = 4, .name = "Economic", .hsj = "J"}},
        .memberships = {{.mbr_number = 3, .com_number = 1},
                        {.mbr_number = 4, .com_number = 1},
                        {.mbr_number = 1, .com_number = 3},
                        {.mbr_number = 1, .com_number = 4}},
    }));
    // The seeding is done with these files, so a query under test has to open them for itself.
    store::close(store::JOI);
    store::close(store::COM);
    store::close(store::MBR);
  }

  // Clears both streams first, so a check sees the output of the latest run only. Tests that call
  // `export_vcard` directly don't get this.
  int run_find(const Query& q) {
    out_.str("");
    err_.str("");
    return find(q, out_, err_);
  }
  int run_show(const std::string& what, const Query& q = {}) {
    out_.str("");
    err_.str("");
    return show(what, q, out_, err_);
  }
  std::ostringstream out_, err_;
};

// A member's line is name, chamber, party, state, district and phone; a committee's is chamber and
// name. Every word must occur, in any case and also as part of a name: `DOLE` and `rob` leave only
// Dole, Robert J. Lines come in name order, so member 5 (Ann) stands before member 1. A state
// filter drops committees, which is why S with KS does not list Finance. No match is status 1 with
// no output.
TEST_F(Query_, FindSelectsByEveryWordAndTheFilters) {
  struct Case {
    Query query;
    std::string lines;
    int status;
  };
  // clang-format off
  const std::vector<Case> cases = {
    {{.words = {"dole"}},                "Dole, Ann\tH\tD\tOR\t\t\nDole, Robert J.\tS\tR\tKS\t\t\n", 0},
    {{.words = {"DOLE", "rob"}},         "Dole, Robert J.\tS\tR\tKS\t\t\n", 0},
    {{.words = {"gingrich"}},            "Gingrich, Newt\tH\tR\tGA\t06\t202-225-4501\n", 0},
    {{.words = {"vel\xC3\xA1zquez"}},    "Vel\xC3\xA1zquez, Nydia\tH\tD\tNY\t\t\n", 0},
    {{.words = {"means"}},               "H\tWays and Means\nH\tWays and Means - Health\n", 0},
    {{.words = {"means"}, .members = false}, "H\tWays and Means\nH\tWays and Means - Health\n", 0},
    {{.chamber = "S", .state = "KS"},    "Dole, Robert J.\tS\tR\tKS\t\t\nKassebaum, Nancy L.\tS\tR\tKS\t\t\n", 0},
    {{.chamber = "J"},                   "J\tEconomic\n", 0},
    {{.words = {"dole"}, .committees = false, .state = "OR"}, "Dole, Ann\tH\tD\tOR\t\t\n", 0},
    {{.words = {"nobody"}},              "", 1},
    {{.words = {"\xE4\xB8\xAD"}},        "", 1},   // not in code page 437: matches nothing
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    EXPECT_EQ(run_find(c.query), c.status) << err_.str();
    EXPECT_EQ(out_.str(), c.lines);
  }
}

// CSV and TSV share eight columns for both kinds, so a committee leaves party, state, district and
// phone empty. JSON gives a member's fax, address and email as well.
TEST_F(Query_, FindFormatsAsCsvJsonAndTsv) {
  EXPECT_EQ(run_find({.words = {"gingrich"}, .format = Format::Csv}), 0);
  EXPECT_EQ(out_.str(),
            "kind,number,name,chamber,party,state,district,phone\r\n"
            "member,3,\"Gingrich, Newt\",H,R,GA,06,202-225-4501\r\n");
  EXPECT_EQ(run_find({.words = {"finance"}, .format = Format::Tsv}), 0);
  EXPECT_EQ(out_.str(),
            "kind\tnumber\tname\tchamber\tparty\tstate\tdistrict\tphone\ncommittee\t3\tFinance\tS\t\t\t\t\n");
  EXPECT_EQ(run_find({.words = {"vel"}, .format = Format::Json}), 0);
  EXPECT_EQ(
      out_.str(),
      "[\n  {\"kind\": \"member\", \"number\": 4, \"name\": \"Vel\xC3\xA1zquez, Nydia\", \"party\": \"D\", "
      "\"state\": \"NY\", \"district\": \"\", \"chamber\": \"H\", \"phone\": \"\", \"fax\": \"\", "
      "\"address\": \"\", \"email\": \"\"}\n]\n");
  // No match still prints a valid empty array; only the status tells it from a find.
  EXPECT_EQ(run_find({.words = {"nobody"}, .format = Format::Json}), 1);
  EXPECT_EQ(out_.str(), "[]\n");
  // On a terminal: columns as wide as their widest text, counted in
  // characters, not bytes.
  EXPECT_EQ(run_find({.members = true, .committees = false, .chamber = "H", .aligned = true}), 0);
  EXPECT_EQ(out_.str(),
            "Dole, Ann         H  D  OR\n"
            "Gingrich, Newt    H  R  GA  06  202-225-4501\n"
            "Vel\xC3\xA1zquez, Nydia  H  D  NY\n");
  EXPECT_EQ(run_find({.words = {"means"}, .aligned = true}), 0);
  EXPECT_EQ(out_.str(), "H  Ways and Means\nH  Ways and Means - Health\n");
}

TEST_F(Query_, ShowGivesOneRecordWithItsSeats) {
  // The words also occur in committee 2's name; a name that matches exactly wins over one that
  // merely contains them.
  EXPECT_EQ(run_show("Ways and Means"), 0) << err_.str();  // the very name, not its subcommittee too
  EXPECT_NE(out_.str().find("name:     Ways and Means\n"), std::string::npos) << out_.str();
  EXPECT_NE(out_.str().find(
                "members (2):\n  3  Gingrich, Newt    R  GA  06\n  4  Vel\xC3\xA1zquez, Nydia  D  NY\n"),
            std::string::npos)
      << out_.str();

  // Words match in any order, so this finds Dole, Robert J. His seats are not listed by number: 4
  // comes before 3.
  EXPECT_EQ(run_show("robert dole"), 0) << err_.str();
  EXPECT_NE(out_.str().find("committees (2):\n  4  J  Economic\n  3  S  Finance\n"), std::string::npos)
      << out_.str();

  // A number selects by record number. Without the filter this would also match committee 3, as
  // the next test shows.
  EXPECT_EQ(run_show("3", {.committees = false}), 0) << err_.str();
  EXPECT_NE(out_.str().find("name:     Gingrich, Newt\n"), std::string::npos) << out_.str();

  // One record is a bare object, not an array as `find` prints, with its seats nested inside.
  EXPECT_EQ(run_show("Finance", {.format = Format::Json}), 0);
  EXPECT_EQ(out_.str(),
            "{\"number\": 3, \"name\": \"Finance\", \"chamber\": \"S\", \"address\": \"\", \"phone\": \"\", "
            "\"fax\": \"\", \"email\": \"\", \"members\": [{\"number\": 1, \"name\": \"Dole, Robert J.\", "
            "\"party\": \"R\", \"state\": \"KS\", \"district\": \"\"}]}\n");
}

TEST_F(Query_, ShowListsSeveralAndRefusesNone) {
  // Several matches are a failure, yet they are listed on the output stream in the layout of
  // `find`, while the reason goes to the error stream.
  EXPECT_EQ(run_show("dole"), 1);
  EXPECT_EQ(out_.str(), "Dole, Ann\tH\tD\tOR\t\t\nDole, Robert J.\tS\tR\tKS\t\t\n");
  EXPECT_NE(err_.str().find("'dole' matches 2 records"), std::string::npos) << err_.str();
  EXPECT_EQ(run_show("3"), 1);  // member 3 and committee 3
  EXPECT_EQ(err_.str(), "lawdesk: '3' matches 2 records; add --members or --committees\n");
  EXPECT_EQ(run_show("3", {.members = false}), 0);
  EXPECT_TRUE(out_.str().starts_with("number:   3\nname:     Finance\n")) << out_.str();
  EXPECT_EQ(run_show("nobody"), 1);
  EXPECT_EQ(err_.str(), "lawdesk: no member or committee matches 'nobody'\n");
  EXPECT_EQ(out_.str(), "");
}

// The queries read the files and leave them as they were.
TEST_F(Query_, NothingIsWritten) {
  // Taken before `read_files`, so that the helper's own reading falls under the comparison too.
  std::vector<std::pair<fs::path, fs::file_time_type>> before;
  for (const auto& e : fs::directory_iterator(dir())) before.emplace_back(e.path(), e.last_write_time());
  const files::Contents contents = files::read_files();
  run_find({.words = {"dole"}});
  run_show("Finance");
  ASSERT_EQ(export_vcard("cards.vcf", {}, out_, err_), 0) << err_.str();
  // The card file is the one new file expected; left in place it would be an extra entry in the
  // second listing.
  fs::remove("cards.vcf");
  std::vector<std::pair<fs::path, fs::file_time_type>> after;
  for (const auto& e : fs::directory_iterator(dir())) after.emplace_back(e.path(), e.last_write_time());
  // Shows files added, removed or rewritten, a leftover temporary file included.
  EXPECT_EQ(after, before);
  EXPECT_EQ(files::read_files(), contents);
}

// The vCard file is written as the export writes its files: a file there
// already is replaced whole (never through a link put in its place), and one
// that cannot be written leaves nothing behind.
TEST_F(Query_, VcardFileReplacedWholeOrNotAtAll) {
  {
    // The unnamed streams close at the end of their statements, so both files are complete on disk
    // before the export runs.
    std::ofstream("cards.vcf") << "old cards, longer than the new ones will be: " << std::string(100000, 'x');
    std::ofstream("elsewhere") << "kept";
  }
  ASSERT_EQ(export_vcard("cards.vcf", {.words = {"gingrich"}}, out_, err_), 0) << err_.str();
  std::ifstream in("cards.vcf", std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  EXPECT_TRUE(text.starts_with("BEGIN:VCARD\r\n")) << text.substr(0, 80);
  // Searching from offset 1 skips the first card, so finding nothing means that only Gingrich was
  // written.
  EXPECT_EQ(text.find("BEGIN:VCARD", 1), std::string::npos);
  EXPECT_EQ(out_.str(), "Wrote 1 member to cards.vcf as vCards.\n");

  fs::remove("cards.vcf");
  fs::create_symlink("elsewhere", "cards.vcf");
  ASSERT_EQ(export_vcard("cards.vcf", {}, out_, err_), 0) << err_.str();
  // The link itself must give way to a regular file, and the file it pointed to must keep its
  // text.
  EXPECT_FALSE(fs::is_symlink("cards.vcf"));
  std::ifstream kept("elsewhere");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), std::istreambuf_iterator<char>()), "kept");

  // The first path lacks its folder and the second names a directory. Both must fail with a
  // message, and the missing folder must not be created.
  for (const char* bad : {"no-such-folder/cards.vcf", "./"}) {
    err_.str("");
    EXPECT_EQ(export_vcard(bad, {}, out_, err_), 1) << bad;
    EXPECT_NE(err_.str().find("no vCards were written"), std::string::npos) << err_.str();
  }
  EXPECT_FALSE(fs::exists("no-such-folder"));
  for (const auto& e : fs::directory_iterator(dir())) EXPECT_FALSE(e.path().string().ends_with(".part"));
}

TEST(VCard, FieldsEscapesAndFolding) {
  // A name with a suffix is split at its commas: `N` takes family, given and, in its fifth place,
  // suffix, while `FN` turns them round to Thomas P. O'Neill, Jr. Commas and semicolons inside a
  // value are escaped, those that part the components are not.
  const Member m = {.number = 7,
                    .name = "O'Neill, Thomas P., Jr.",
                    .party = "D",
                    .state = "MA",
                    .district = "08",
                    .chamber = "H",
                    .phone = "202-225-0001",
                    .fax = "202-225-0002",
                    .address = "2231 Rayburn House Office Building; Room 1, Wing B",
                    .email = "tip@example.org"};
  // The address line is cut after `Washin`, at exactly 75 octets counting the backslashes, and
  // goes on in a line that begins with a blank.
  EXPECT_EQ(vcard(m),
            "BEGIN:VCARD\r\n"
            "VERSION:4.0\r\n"
            "FN:Thomas P. O'Neill\\, Jr.\r\n"
            "N:O'Neill;Thomas P.;;;Jr.\r\n"
            "ORG:United States House of Representatives\r\n"
            "TITLE:Representative\r\n"
            "ADR;TYPE=work:;;2231 Rayburn House Office Building\\; Room 1\\, Wing B;Washin\r\n"
            " gton;DC;20515;USA\r\n"
            "TEL;TYPE=work,voice:202-225-0001\r\n"
            "TEL;TYPE=work,fax:202-225-0002\r\n"
            "EMAIL;TYPE=work:tip@example.org\r\n"
            "NOTE:State MA\\, district 08\\, party D\r\n"
            "END:VCARD\r\n");
  // A fold never splits a UTF-8 character, and no line passes 75 octets.
  const std::string card =
      vcard({.name = "Vel\xC3\xA1zquez, " + std::string(36, 'N') + "\xC3\xA1\xC3\xA1\xC3\xA1",
             .state = "PR",
             .chamber = "H"});
  // `getline` takes off the LF only, so each line must still end in CR, which is removed before
  // measuring: the limit of 75 leaves out the line break.
  std::istringstream lines(card);
  for (std::string line; std::getline(lines, line);) {
    ASSERT_FALSE(line.empty());
    ASSERT_EQ(line.back(), '\r');
    line.pop_back();
    EXPECT_LE(line.size(), 75u) << line;
    // Looks at the first byte of the text, past the blank of a continuation line. UTF-8
    // continuation bytes have 10 as their top bits: 0xA1 & 0xC0 is 0x80 and would mean a split
    // character, while the lead byte 0xC3 gives 0xC0.
    EXPECT_NE(static_cast<unsigned char>(line[line[0] == ' ' ? 1 : 0]) & 0xC0, 0x80) << line;
  }
  // The title depends on the state as well as the chamber: PR in the House gives Delegate, where
  // MA above gave Representative.
  EXPECT_NE(card.find("TITLE:Delegate\r\n"), std::string::npos);
  EXPECT_EQ(card.find("TEL"), std::string::npos);  // no number, no line
}

}  // namespace
}  // namespace roster
