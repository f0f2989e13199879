/*
 * Checks the help window that F1 opens over a running screen: which topic it shows, how it
 * scrolls, what it says when there is nothing to show, and that the screen beneath carries on
 * untouched. A test writes a help file, puts its path in g_help_file and calls start(), which
 * picks a screen by topic and runs cycle::run_cycle on it. The help file is set from inside the
 * running procedure by way of g_before. Both globals must therefore hold their values before the
 * Harness starts.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "screen/keys.h"
#include "screen/screen.h"
#include "tests/screen/cycle_fixture.h"
#include "tests/support/harness.h"

namespace {

std::string g_help_file;
// Only a view, so the topic passed to start() must outlive the run; the tests pass literals.
std::string_view g_topic = "HELLO";

// The unnamed stream is destroyed at the end of its statement, which flushes and closes the file
// before the path is returned.
std::string write_help(const std::string& name, const std::string& text) {
  std::string path = ::testing::TempDir() + name;
  std::ofstream(path) << text;
  return path;
}

char g_var[6];

// Chooses between two screens that differ only in their help topic. Every g_topic other than
// "HELLO" gives the one named NOSUCH, for which the tests write no topic.
const screen::Screen& screen_with_topic() {
  // clang-format off
  static const screen::Screen s = {25, 80, 0x07, 0, 0, {
    screen::text  (1, 1, 0x0E, "THE SCREEN BELOW"),
    screen::hidden(2, 2),
    screen::entry (2, 2, 5, std::span<char>(g_var, 5), 0x70),
  }, "HELLO"};
  static const screen::Screen untitled = {25, 80, 0x07, 0, 0, {
    screen::text  (1, 1, 0x0E, "THE SCREEN BELOW"),
    screen::hidden(2, 2),
    screen::entry (2, 2, 5, std::span<char>(g_var, 5), 0x70),
  }, "NOSUCH"};
  // clang-format on
  return g_topic == "HELLO" ? s : untitled;
}

// The topic is stored before screen_with_topic() reads it, and g_before is set after
// cycle::reset(), which would clear it.
void start(Harness& h, std::string_view topic) {
  g_topic = topic;
  cycle::reset(screen_with_topic());
  cycle::g_before = [] { screen::set_help_file(g_help_file); };
  h.start(cycle::run_cycle);
}

// HELLO stands between two other topics, so both where it starts and where it ends can be checked.
// One of its lines ends in \r\n and the next holds characters beyond ASCII.
const char* kHelp =
    "# a comment before the first topic\n"
    "[OTHER]\n"
    "Not this one.\n"
    "[HELLO]\n"
    "Hello, this is the help for the screen.\r\n"
    "It has two lines; ümlaut ═ box.\n"
    "\n"
    "[KEYS]\n"
    "Esc  back\n";

TEST(Help, F1ShowsTheTopicOverTheScreenAndEscClosesIt) {
  g_help_file = write_help("lawdesk_help_a.hlp", kHelp);
  for (const char* opener : {"F1", "S-F1"}) {
    Harness h;
    start(h, "HELLO");
    // The whole picture is kept, so that closing the help must bring back every character and not
    // just the title line.
    const std::string before = h.picture();
    h.keys(opener);
    EXPECT_TRUE(h.contains("Help: HELLO")) << h.dump();
    EXPECT_TRUE(h.contains("Hello, this is the help for the screen."));
    EXPECT_TRUE(h.contains("It has two lines; ümlaut ═ box."));
    EXPECT_FALSE(h.contains("Not this one."));
    EXPECT_FALSE(h.contains("Esc  back")) << "the topic ends at the next topic line";
    EXPECT_TRUE(h.contains("THE SCREEN BELOW")) << "help is a window over the screen";
    EXPECT_EQ(cycle::g_log.size(), 1u) << "the key never reaches the field";
    h.keys("Esc");
    EXPECT_EQ(h.picture(), before);
    EXPECT_FALSE(h.finished());
    h.type("ab");
    h.keys("Enter");
    ASSERT_GE(cycle::g_log.size(), 2u);
    // Next field is 1 because field 2 is the last on this screen and the count wraps round.
    EXPECT_EQ(cycle::g_log[1], (cycle::Step{2, key::Enter, 0, 1})) << "the field goes on as before";
    EXPECT_EQ(std::string(g_var, 5), "ab   ");
  }
}

TEST(Help, MissingFileOrTopicSaysSo) {
  g_help_file = ::testing::TempDir() + "no_such_help_file.hlp";
  {
    Harness h;
    start(h, "HELLO");
    h.keys("F1");
    EXPECT_TRUE(h.contains("cannot be found")) << h.dump();
    h.keys("Esc");
    EXPECT_FALSE(h.contains("cannot be found"));
  }
  g_help_file = write_help("lawdesk_help_b.hlp", kHelp);
  {
    Harness h;
    start(h, "NOSUCH");
    h.keys("F1");
    EXPECT_TRUE(h.contains("There is no help on NOSUCH.")) << h.dump();
    h.keys("Esc");
    EXPECT_FALSE(h.finished());
  }
}

TEST(Help, LongTopicsScroll) {
  std::string text = "[HELLO]\n";
  for (int i = 1; i <= 40; ++i) text += "line " + std::to_string(i) + "\n";
  g_help_file = write_help("lawdesk_help_c.hlp", text);
  Harness h;
  start(h, "HELLO");
  h.keys("F1");
  // The window shows 19 lines at once: 1 to 19 at first, 2 to 20 after one Down.
  EXPECT_TRUE(h.contains("line 19"));
  EXPECT_FALSE(h.contains("line 20"));
  h.keys("Down");
  EXPECT_TRUE(h.contains("line 20"));
  EXPECT_FALSE(h.contains("line 1 "));
  h.keys("End");
  EXPECT_TRUE(h.contains("line 40"));
  h.keys("PgUp PgUp Home");
  EXPECT_TRUE(h.contains("line 1 "));
  h.keys("Up Esc");
  EXPECT_FALSE(h.contains("line 1 "));
}

TEST(Help, KeyListComesFromTheKeyTable) {
  // The line {KEYS} stands for the list of keys and must itself not appear on the screen.
  g_help_file = write_help("lawdesk_help_d.hlp", "[HELLO]\nKeys:\n{KEYS}\nend\n");
  Harness h;
  start(h, "HELLO");
  h.keys("F1");
  EXPECT_TRUE(h.contains("Keys:"));
  EXPECT_TRUE(h.contains("  C-Esc      leave the screen at once, saving nothing")) << h.dump();
  EXPECT_TRUE(h.contains("  Esc        Escape: back one field, or leave"));
  EXPECT_FALSE(h.contains("{KEYS}"));
}

TEST(Help, FoundInTheCurrentDirectoryFirst) {
  char old[4096];
  ASSERT_NE(getcwd(old, sizeof old), nullptr);
  std::string dir = ::testing::TempDir() + "lawdesk_help_cwd";
  ::mkdir(dir.c_str(), 0755);
  // A bare file name is looked up from the process's current directory, so the test moves there
  // and has to move back for the tests that follow.
  ASSERT_EQ(chdir(dir.c_str()), 0);
  std::ofstream("HERE.HLP") << "[HELLO]\nfrom the current directory\n";
  g_help_file = "HERE.HLP";
  {
    Harness h;
    start(h, "HELLO");
    h.keys("F1");
    EXPECT_TRUE(h.contains("from the current directory")) << h.dump();
  }
  ASSERT_EQ(chdir(old), 0);
  std::remove((dir + "/HERE.HLP").c_str());
}

// Something by the help file's name that is not a regular file (a FIFO
// nobody writes, a folder) is not read: the window says so at once and the
// screen goes on.
TEST(Help, SomethingByItsNameThatIsNotARegularFileIsNotRead) {
  char old[4096];
  ASSERT_NE(getcwd(old, sizeof old), nullptr);
  const std::string dir = ::testing::TempDir() + "lawdesk_help_odd";
  ::mkdir(dir.c_str(), 0755);
  ASSERT_EQ(chdir(dir.c_str()), 0);
  // mkfifo() fails if the name already exists, and the ASSERT below would then end the test.
  std::remove("FIFO.HLP");  // left by a run that was cut off
  ASSERT_EQ(::mkfifo("FIFO.HLP", 0600), 0);
  ::mkdir("FOLDER.HLP", 0755);
  for (const char* name : {"FIFO.HLP", "FOLDER.HLP"}) {
    SCOPED_TRACE(name);
    g_help_file = name;
    Harness h;
    start(h, "HELLO");
    h.keys("F1");
    // Opening a FIFO for reading normally blocks until something opens it for writing. Waiting for
    // a key shows that the program did not get stuck there.
    ASSERT_TRUE(h.waiting());
    EXPECT_TRUE(h.contains("The help file " + std::string(name) + " is not a regular file,")) << h.dump();
    h.keys("Esc");
    EXPECT_FALSE(h.contains("is not a regular file"));
    EXPECT_FALSE(h.finished());
  }
  ASSERT_EQ(chdir(old), 0);
  std::remove((dir + "/FIFO.HLP").c_str());
  ::rmdir((dir + "/FOLDER.HLP").c_str());
}

}  // namespace

namespace {

// From every help window F1 (or Shift+F1) shows the keys; Esc there goes
// back to the screen's topic. Without a KEYS topic, or without a help file,
// the list of keys with their alternates stands in.
TEST(Help, F1InAHelpWindowShowsTheKeysAndEscGoesBack) {
  const std::string with_keys = write_help("lawdesk_help_keys.hlp", kHelp);
  const std::string without = write_help("lawdesk_help_nokeys.hlp", "[HELLO]\nHello.\n");
  // The three files cover a KEYS topic of its own, a file without one, and no file at all. The
  // last two must both show the built-in list.
  for (const std::string& file : {with_keys, without, std::string("/nonexistent/LAWDESK.HLP")}) {
    SCOPED_TRACE(file);
    g_help_file = file;
    for (const char* again : {"F1", "S-F1"}) {
      Harness h;
      start(h, "HELLO");
      h.keys("F1");
      // Holds for the missing file too: the window carries the screen's topic in its title even
      // when there is no text for it.
      EXPECT_TRUE(h.contains("Help: HELLO")) << h.dump();
      EXPECT_TRUE(h.contains("F1: keys"));
      h.keys(again);
      EXPECT_TRUE(h.contains("Help: KEYS")) << h.dump();
      EXPECT_FALSE(h.contains("Help: HELLO"));
      if (file == with_keys) {
        EXPECT_TRUE(h.contains("Esc  back"));
      } else {
        EXPECT_TRUE(h.contains("C-Enter    complete every remaining field (or F2)")) << h.dump();
        EXPECT_TRUE(h.contains("C-Esc      leave the screen at once, saving nothing (or F3)"));
      }
      // The first Esc goes from the keys back to HELLO and the second closes the help. Only then
      // does C-Esc reach the screen and end run_cycle.
      h.keys("Esc");
      EXPECT_TRUE(h.contains("Help: HELLO")) << h.dump();
      h.keys("Esc");
      EXPECT_TRUE(h.contains("THE SCREEN BELOW"));
      EXPECT_FALSE(h.contains("Help:"));
      h.keys("C-Esc");
      EXPECT_TRUE(h.finished());
    }
  }
}

}  // namespace
