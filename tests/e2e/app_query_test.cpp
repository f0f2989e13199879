// The directory from the shell over the bundled roster: --find, --show and
// the vCards of the House, checked by a vCard parser; the folder's files are
// left as they were.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>

#include "tests/support/tmux.h"

namespace {

namespace fs = std::filesystem;

std::map<fs::path, fs::file_time_type> stamps(const fs::path& dir) {
  std::map<fs::path, fs::file_time_type> m;
  for (const auto& e : fs::directory_iterator(dir)) m[e.path()] = e.last_write_time();
  return m;
}

TEST(AppQuery, FindShowAndVcardsOverTheRoster) {
  tmux::Session s(tmux::lawdesk());
  std::string out;
  ASSERT_EQ(s.run("--import-roster", &out), 0) << out;
  const auto before = stamps(s.dir());

  EXPECT_EQ(s.run("--find gingrich", &out), 0) << out;
  EXPECT_EQ(out, "Gingrich, Newton L.\tH\tR\tGA\t06\t202-225-4501\n");
  EXPECT_EQ(s.run("--find --chamber S --state KS", &out), 0) << out;
  for (const char* name : {"Dole", "Kassebaum", "Frahm", "Brownback"})
    EXPECT_NE(out.find(name), std::string::npos) << name << "\n" << out;
  EXPECT_EQ(s.run("--find nobody-at-all", &out), 1) << out;
  EXPECT_EQ(s.run("--find --chamber X", &out), 2) << out;

  EXPECT_EQ(s.run("--show 'Ways and Means' --format json | /usr/bin/python3 -c 'import json,sys; "
                  "d=json.load(sys.stdin); "
                  "print(d[\"name\"], len(d[\"members\"]))'",
                  &out),
            0)
      << out;
  EXPECT_EQ(out, "Ways and Means 39\n");

  EXPECT_EQ(s.run("--export-vcard house.vcf --chamber H", &out), 0) << out;
  const std::string parse =
      "/usr/bin/python3 -c 'import vobject,sys; cards=list(vobject.readComponents(open(sys.argv[1], "
      "newline=\"\")));"
      " assert all(c.org.value == [\"United States House of Representatives\"] for c in cards);"
      " print(len(cards), sum(1 for c in cards if c.title.value == \"Delegate\"))' " +
      tmux::quote((s.dir() / "house.vcf").string());
  EXPECT_EQ(tmux::shell(parse, &out), 0) << out;
  EXPECT_EQ(out.substr(0, out.find(' ')), "446") << out;
  fs::remove(s.dir() / "house.vcf");
  EXPECT_EQ(stamps(s.dir()), before);
}

// On files and a folder that cannot be written (and, run as root, as a user
// who owns none of them, since root writes through any mode), the queries
// and the vCard export work as before and change nothing.
TEST(AppQuery, RunOnReadOnlyFiles) {
  tmux::Session s(tmux::lawdesk());
  std::string out;
  ASSERT_EQ(s.run("--import-roster", &out), 0) << out;
  const auto files = stamps(s.dir());
  const fs::path cards = s.dir() / "cards";  // where the vCards may go
  fs::create_directory(cards);
  fs::permissions(cards, fs::perms::all);
  for (const auto& [path, stamp] : files)
    fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const fs::perms folder = fs::status(s.dir()).permissions();
  fs::permissions(s.dir(), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                               fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  const std::string as = ::geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
  auto run = [&](const std::string& args) {
    return tmux::shell("cd " + tmux::quote(s.dir().string()) + " && LAWDESK_OWNER=TESTER " + as +
                           tmux::quote(LAWDESK_BINARY) + " " + args,
                       &out);
  };
  EXPECT_EQ(run("--find gingrich"), 0) << out;
  EXPECT_EQ(out, "Gingrich, Newton L.\tH\tR\tGA\t06\t202-225-4501\n");
  EXPECT_EQ(run("--show 'Ways and Means' --format csv"), 0) << out;
  EXPECT_NE(out.find("Archer, Bill"), std::string::npos) << out;
  EXPECT_EQ(run("--export-vcard cards/senate.vcf --chamber S"), 0) << out;
  EXPECT_EQ(out, "Wrote 103 members to cards/senate.vcf as vCards.\n");
  fs::permissions(s.dir(), folder);
  fs::remove_all(cards);
  EXPECT_EQ(stamps(s.dir()), files);
}

}  // namespace
