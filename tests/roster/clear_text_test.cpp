// What the roster files hold in the clear: names that only look blank are
// blank, and the exported files (CSV and vCards) are the user's alone.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "roster/query.h"
#include "roster/roster.h"
#include "tests/roster/roster_fixture.h"

namespace roster {
namespace {

namespace fs = std::filesystem;
using roster_test::RosterTest;

constexpr const char* kMembersHeader = "number,name,party,state,district,chamber,phone,fax,address,email\r\n";
constexpr const char* kCommitteesHeader = "number,name,chamber,address,phone,fax,email\r\n";

// A no-break space is code page 437's 0xFF and draws as a blank: a member's
// name of no-break spaces (with blanks or not) is a blank name.
TEST_F(RosterTest, NamesOfNoBreakSpacesAreBlank) {
  struct Case {
    const char* what;
    std::string members, committees, message;
  };
  const std::string nbsp = "\u00a0";
  const Case cases[] = {
      {"member", std::string(kMembersHeader) + ",\"" + nbsp + nbsp + "\",R,TX,05,H,,,,\r\n",
       kCommitteesHeader, "members.csv line 2, field name: is blank"},
      {"member, with blanks", std::string(kMembersHeader) + ", " + nbsp + " " + nbsp + ",R,TX,05,H,,,,\r\n",
       kCommitteesHeader, "members.csv line 2, field name: is blank"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path dir = scratch(std::string("in-") + c.what);
    roster_test::write(dir / "members.csv", c.members);
    roster_test::write(dir / "committees.csv", c.committees);
    err_.str("");
    EXPECT_EQ(import(dir.string()), 1);
    EXPECT_NE(err_.str().find(c.message), std::string::npos) << err_.str();
  }
  // A name that holds one beside a letter is a name.
  const fs::path dir = scratch("in-name");
  roster_test::write(dir / "members.csv",
                     std::string(kMembersHeader) + ",\"Doe," + nbsp + "Jo\",R,TX,05,H,,,,\r\n");
  roster_test::write(dir / "committees.csv", kCommitteesHeader);
  EXPECT_EQ(import(dir.string()), 0) << err_.str();
}

// The export is clear text: its files are made readable and writable by
// their owner only, whatever the umask, and so is a file it replaces or a
// part a run before left behind.
TEST_F(RosterTest, ExportedFilesAreTheOwnersAlone) {
  const fs::path in = scratch("in");
  roster_test::write(in / "members.csv", std::string(kMembersHeader) + ",\"Doe, Jane\",D,OR,03,H,,,,\r\n");
  roster_test::write(in / "committees.csv", std::string(kCommitteesHeader) + ",Agriculture,H,,,,\r\n");
  ASSERT_EQ(import(in.string()), 0) << err_.str();

  const fs::path out = scratch("out");
  roster_test::write(out / "members.csv", "old\r\n");
  fs::permissions(out / "members.csv", fs::perms(0644));
  roster_test::write(out / "committees.csv.part", "left over\r\n");
  fs::permissions(out / "committees.csv.part", fs::perms(0666));
  const mode_t old_mask = ::umask(0);
  const int status = export_roster(out.string(), quiet(), out_, err_);
  ::umask(old_mask);
  ASSERT_EQ(status, 0) << err_.str();
  for (const char* name : {"members.csv", "committees.csv", "memberships.csv"}) {
    SCOPED_TRACE(name);
    struct stat st {};
    ASSERT_EQ(::stat((out / name).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
  }
  EXPECT_FALSE(fs::exists(out / "committees.csv.part"));
}

// The vCards are clear text too: a new file and one they replace are the
// owner's alone.
TEST_F(RosterTest, VcardFilesAreTheOwnersAlone) {
  const fs::path in = scratch("in");
  roster_test::write(in / "members.csv", std::string(kMembersHeader) + ",\"Doe, Jane\",D,OR,03,H,,,,\r\n");
  roster_test::write(in / "committees.csv", kCommitteesHeader);
  ASSERT_EQ(import(in.string()), 0) << err_.str();
  const fs::path old_file = scratch("out") / "old.vcf";
  roster_test::write(old_file, "old\r\n");
  fs::permissions(old_file, fs::perms(0644));
  const mode_t old_mask = ::umask(0);
  for (const fs::path& file : {scratch("out") / "new.vcf", old_file}) {
    SCOPED_TRACE(file.string());
    ASSERT_EQ(export_vcard(file.string(), {}, out_, err_), 0) << err_.str();
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_NE(roster_test::read(file).find("Doe"), std::string::npos);
  }
  ::umask(old_mask);
}

}  // namespace
}  // namespace roster
