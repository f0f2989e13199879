// The directory from the shell over the bundled roster: --find, --show and
// the vCards of the House, checked by a vCard parser; the folder's files are
// left as they were.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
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
  // Python's vobject reads the file back: every card, and one card's fields.
  std::ofstream(s.dir() / "check.py") << R"(import sys, vobject
cards = list(vobject.readComponents(open(sys.argv[1], newline="")))
assert all(c.version.value == "4.0" for c in cards)
assert all(c.org.value == ["United States House of Representatives"] for c in cards)
print(len(cards), sum(1 for c in cards if c.title.value == "Delegate"))
g, = [c for c in cards if c.n.value.family == "Gingrich"]
a = g.adr.value
print(g.fn.value, "|", g.n.value.given, "|", g.title.value)
print(a.street, "|", a.city, a.region, a.code, a.country)
for t in g.contents["tel"]:
    print(",".join(t.params["TYPE"]), t.value)
print(g.email.value, "|", g.note.value)
)";
  EXPECT_EQ(tmux::shell("/usr/bin/python3 " + tmux::quote((s.dir() / "check.py").string()) + " " +
                            tmux::quote((s.dir() / "house.vcf").string()),
                        &out),
            0)
      << out;
  EXPECT_EQ(out,
            "446 5\n"
            "Newton L. Gingrich | Newton L. | Representative\n"
            "2428 Rayburn House Office Building | Washington DC 20515 USA\n"
            "work,voice 202-225-4501\n"
            "work,fax 202-225-4656\n"
            "georgia6@hr.house.gov | State GA, district 06, party R\n");
  fs::remove(s.dir() / "check.py");
  fs::remove(s.dir() / "house.vcf");
  EXPECT_EQ(stamps(s.dir()), before);
}

// On a terminal the lines come in columns.
TEST(AppQuery, ColumnsOnATerminal) {
  tmux::Session s(tmux::lawdesk());
  std::string out;
  ASSERT_EQ(s.run("--import-roster", &out), 0) << out;
  s.start("--find --chamber S --state KS");
  EXPECT_EQ(s.wait_exit(), 0);
  std::string written = s.output();
  std::erase(written, '\r');
  written.erase(0, written.find_first_not_of('\n'));  // the Enter that started it
  EXPECT_EQ(written,
            "Brownback, Samuel D.  S  R  KS\n"
            "Dole, Robert J.       S  R  KS\n"
            "Frahm, Sheila         S  R  KS\n"
            "Kassebaum, Nancy L.   S  R  KS\n");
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
