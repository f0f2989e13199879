// The directory from the shell over the bundled roster: --find, --show and
// the vCards of the House, checked by a vCard parser; the folder's files are
// left as they were.

#include <gtest/gtest.h>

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

}  // namespace
