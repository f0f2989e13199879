// The real program in tmux: the first run, the ways out of the main menu, a
// key file rebuilt, another owner's file refused, and --check afterwards.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/tmux.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kMenuTitle = "M A I N    M E N U";

void first_run(tmux::Session& s) {
  s.start();
  ASSERT_TRUE(s.wait_for(kMenuTitle)) << s.screen();
  s.keys("Escape");
  ASSERT_EQ(s.wait_exit(), 0) << s.screen();
}

TEST(AppStartup, FirstRunCreatesTheThreeFilesAndShowsTheMenu) {
  tmux::Session s(tmux::lawdesk());
  s.start();
  ASSERT_TRUE(s.wait_for(kMenuTitle)) << s.screen();
  for (const char* name : {"MEMBERS.DAT", "COMITEE.DAT", "JOIN.DAT"})
    EXPECT_TRUE(fs::exists(s.dir() / name)) << name;
  const std::string screen = s.screen();
  EXPECT_EQ(screen.find("Program Stop"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("OPENING FILE"), std::string::npos) << "the status line is gone";
  EXPECT_NE(screen.find(" Members "), std::string::npos);
  EXPECT_NE(screen.find("In GOD We Trust"), std::string::npos);
  // The status lines went to the terminal; the terminal is sent only the
  // cells that change from one line to the next.
  const std::string out = s.output();
  EXPECT_NE(out.find("OPENING FILE: MEMBERS.DAT"), std::string::npos);
  EXPECT_NE(out.find("COMITEE"), std::string::npos);
  EXPECT_NE(out.find("JOIN"), std::string::npos);
  s.keys("Escape");
  EXPECT_EQ(s.wait_exit(), 0);
  EXPECT_EQ(s.run("--check"), 0);
}

TEST(AppStartup, EachWayOutOfTheMenuEndsTheProgram) {
  struct Way {
    const char* name;
    const char* keys;  // tmux key names; empty: hex bytes below
    const char* hex;
  };
  const Way ways[] = {
      {"Esc", "Escape", ""},
      {"Ctrl+Esc", "", "1b 5b 32 37 3b 35 3b 32 37 7e"},  // CSI 27;5;27~
      {"Ctrl+] for Ctrl+Esc", "C-]", ""},
      {"Alt+Esc for Ctrl+Esc", "", "1b 1b"},
      {"Quit", "Tab Tab Tab Tab Enter", ""},
  };
  tmux::Session s(tmux::lawdesk());
  for (const Way& w : ways) {
    SCOPED_TRACE(w.name);
    s.start();
    ASSERT_TRUE(s.wait_for(kMenuTitle)) << s.screen();
    if (*w.keys != '\0') {
      s.keys(w.keys);
    } else {
      s.hex(w.hex);
    }
    EXPECT_EQ(s.wait_exit(), 0) << s.screen();
    EXPECT_EQ(s.bells(), 0);
  }
}

TEST(AppStartup, ARemovedKeyFileIsRebuilt) {
  tmux::Session s(tmux::lawdesk());
  first_run(s);
  // Every file of the member file except its data file is a key file.
  int removed = 0;
  for (const auto& e : fs::directory_iterator(s.dir())) {
    const std::string name = e.path().filename().string();
    if (name.starts_with("MEMBERS.") && name != "MEMBERS.DAT") {
      fs::remove(e.path());
      ++removed;
    }
  }
  ASSERT_GT(removed, 0);
  s.start();
  ASSERT_TRUE(s.wait_for(kMenuTitle)) << s.screen();
  EXPECT_NE(s.output().find("REBUILDING KEY FILES FOR MEMBERS.DAT"), std::string::npos);
  EXPECT_EQ(s.screen().find("REBUILDING"), std::string::npos) << "row 25 is blank again";
  s.keys("Escape");
  EXPECT_EQ(s.wait_exit(), 0);
  std::string report;
  EXPECT_EQ(s.run("--check", &report), 0) << report;
}

TEST(AppStartup, AnotherOwnersFileCannotBeOpened) {
  tmux::Session s(tmux::lawdesk("OTHER1"));
  first_run(s);
  s.set_env("LAWDESK_OWNER", "TESTER");
  s.start();
  ASSERT_TRUE(s.wait_for("Program Stop")) << s.screen();
  EXPECT_TRUE(s.wait_for("Cannot Open MEMBERS.DAT - Error: ")) << s.screen();
  s.keys("Enter");
  // The same box comes back: nothing else is tried.
  EXPECT_TRUE(s.wait_for("Press Esc to quit program, Enter to continue")) << s.screen();
  EXPECT_TRUE(s.wait_for("Cannot Open MEMBERS.DAT - Error: ")) << s.screen();
  EXPECT_FALSE(s.ended());
  s.keys("Escape");
  EXPECT_EQ(s.wait_exit(), 1) << s.screen();
  EXPECT_EQ(s.screen().find(kMenuTitle), std::string::npos);
  // Nothing was written over the other owner's files.
  s.set_env("LAWDESK_OWNER", "OTHER1");
  std::string report;
  EXPECT_EQ(s.run("--check", &report), 0) << report;
}

TEST(AppStartup, ABadOwnerSettingStopsBeforeTheScreenOpens) {
  tmux::Session s(tmux::lawdesk("SHORT"));
  std::string out;
  EXPECT_EQ(s.run("", &out), 3);
  EXPECT_NE(out.find("LAWDESK_OWNER must be exactly 6 printable characters (it has 5 characters)"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("SHORT"), std::string::npos) << "the identifier itself is never shown";
  EXPECT_FALSE(fs::exists(s.dir() / "MEMBERS.DAT"));
}

// Without cursor addressing every cell would land on one line: such a
// terminal is refused as a missing TERM is, before any file is opened.
TEST(AppStartup, ATerminalThatCannotPlaceTheCursorIsRefused) {
  struct Case {
    const char* term;
    const char* message;
  };
  const Case cases[] = {
      {"", "lawdesk: TERM is not set"},
      {"dumb", "lawdesk: the terminal type 'dumb' cannot move the cursor"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.term);
    tmux::Session s(tmux::lawdesk());
    s.set_env("TERM", c.term);
    s.start();
    EXPECT_EQ(s.wait_exit(), 3) << s.screen();
    EXPECT_NE(s.output().find(c.message), std::string::npos) << s.output();
    EXPECT_EQ(s.output().find(kMenuTitle), std::string::npos);
    EXPECT_FALSE(fs::exists(s.dir() / "MEMBERS.DAT"));
  }
}

// Abort in the printer-error prompt gives the program up: it ends at once,
// and its exit status says it did not end normally.
TEST(AppStartup, AbortInThePrinterPromptEndsWithStatusOne) {
  tmux::Session s(tmux::lawdesk());
  s.set_env("LAWDESK_PRINTER", "missing/printer.out");
  s.start();
  ASSERT_TRUE(s.wait_for(kMenuTitle)) << s.screen();
  s.keys("Tab Tab Enter");  // " Print Menu "
  ASSERT_TRUE(s.wait_for("All Senators")) << s.screen();
  s.keys("Enter");
  ASSERT_TRUE(s.wait_for("Printer Error")) << s.screen();
  s.keys("A");
  EXPECT_EQ(s.wait_exit(), 1) << s.screen();
  EXPECT_FALSE(fs::exists(s.dir() / "missing"));
}

TEST(AppCommandLine, HelpVersionAndUnknownOptions) {
  tmux::Session s(tmux::lawdesk());
  std::string out;
  EXPECT_EQ(s.run("--help", &out), 0);
  for (const char* word :
       {"--check", "--import", "--export", "LAWDESK_OWNER", "LAWDESK_PRINTER", "NO_COLOR", "Exit status"}) {
    EXPECT_NE(out.find(word), std::string::npos) << word;
  }
  EXPECT_EQ(s.run("--version", &out), 0);
  EXPECT_EQ(out, "lawdesk (LAWMAKER DESK) 1.1.0\n");
  EXPECT_EQ(s.run("--frobnicate", &out), 2);
  EXPECT_EQ(out, "lawdesk: unrecognized option '--frobnicate'\nTry 'lawdesk --help' for more information.\n");
  EXPECT_FALSE(fs::exists(s.dir() / "MEMBERS.DAT"));
}

// -C DIR works on the files of DIR, for the options and for the screen; the
// folder the program was started in is left alone.
TEST(AppCommandLine, DirectoryOptionWorksOnTheFilesThere) {
  tmux::Session s(tmux::lawdesk());
  fs::create_directory(s.dir() / "desk");
  std::string out;
  EXPECT_EQ(s.run("-C desk --import-roster", &out), 0) << out;
  EXPECT_TRUE(fs::exists(s.dir() / "desk" / "MEMBERS.DAT"));
  EXPECT_FALSE(fs::exists(s.dir() / "MEMBERS.DAT"));
  EXPECT_EQ(s.run("--directory=desk --che", &out), 0) << out;
  EXPECT_NE(out.find("MEMBERS.DAT: sound, 549 records"), std::string::npos) << out;
  EXPECT_EQ(s.run("-C missing --check", &out), 1);
  EXPECT_NE(out.find("lawdesk: cannot change to directory 'missing'"), std::string::npos) << out;

  s.start("-C desk");
  ASSERT_TRUE(s.wait_for(kMenuTitle)) << s.screen();
  s.keys("Enter");  // " Members "
  ASSERT_TRUE(s.wait_for("Select View")) << s.screen();
  s.keys("Enter");  // the senators by name
  ASSERT_TRUE(s.wait_for("Abraham, Spencer")) << s.screen();
  EXPECT_FALSE(fs::exists(s.dir() / "MEMBERS.DAT"));
}

// A copy of the binary finds the roster and the help file in share/lawdesk
// of the prefix it stands in, as installed, and nowhere through the build:
// alone it finds no roster, and says where it looked.
TEST(AppCommandLine, CopiedBinaryFindsItsFilesBelowItsPrefix) {
  tmux::Session s(tmux::lawdesk());
  const fs::path prefix = s.dir() / "prefix";
  fs::create_directories(prefix / "bin");
  fs::create_directories(s.dir() / "desk");
  fs::copy_file(LAWDESK_BINARY, prefix / "bin" / "lawdesk");
  const std::string run = "cd " + tmux::quote((s.dir() / "desk").string()) + " && " +
                          tmux::quote((prefix / "bin" / "lawdesk").string()) + " --import-roster";
  std::string out;
  EXPECT_EQ(tmux::shell(run, &out), 1) << out;
  EXPECT_NE(out.find((prefix / "share" / "lawdesk" / "congress104" / "members.csv").string()),
            std::string::npos)
      << out;
  EXPECT_FALSE(fs::exists(s.dir() / "desk" / "MEMBERS.DAT"));

  fs::create_directories(prefix / "share" / "lawdesk");
  fs::copy(fs::path(LAWDESK_SOURCE_DIR) / "data" / "congress104",
           prefix / "share" / "lawdesk" / "congress104");
  EXPECT_EQ(tmux::shell(run, &out), 0) << out;
  EXPECT_NE(out.find("Imported 549 members"), std::string::npos) << out;
}

TEST(AppCommandLine, RosterImportExportAndCheck) {
  tmux::Session s(tmux::lawdesk());
  std::string out;
  EXPECT_EQ(s.run("--import-roster", &out), 0) << out;
  EXPECT_EQ(s.run("--check", &out), 0) << out;
  EXPECT_NE(out.find("MEMBERS.DAT: sound, 549 records"), std::string::npos) << out;
  EXPECT_NE(out.find("COMITEE.DAT: sound, 173 records"), std::string::npos) << out;
  EXPECT_NE(out.find("JOIN.DAT: sound, 1271 records"), std::string::npos) << out;
  // A second import into the same files is refused with one line.
  EXPECT_EQ(s.run("--import-roster", &out), 1) << out;
  EXPECT_NE(out.find("already hold this roster"), std::string::npos) << out;
  fs::create_directory(s.dir() / "out");
  EXPECT_EQ(s.run("--export out", &out), 0) << out;
  EXPECT_TRUE(fs::exists(s.dir() / "out" / "members.csv"));
  // A folder without the files: refused, nothing written.
  EXPECT_EQ(s.run("--import missing", &out), 1) << out;
  EXPECT_EQ(s.run("--import", &out), 2) << out;
  // The program opens on the imported files.
  s.start();
  ASSERT_TRUE(s.wait_for(kMenuTitle)) << s.screen();
  s.keys("Escape");
  EXPECT_EQ(s.wait_exit(), 0);
  EXPECT_EQ(s.run("--check", &out), 0) << out;
}

}  // namespace
