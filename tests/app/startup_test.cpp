// Start-up through the headless terminal: files created on the first run, a
// key file rebuilt, and the stop boxes that only let the user quit.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "app/lawdesk.h"
#include "screen/screen.h"
#include "store/records.h"
#include "store/testing.h"
#include "tests/support/files.h"
#include "tests/support/harness.h"
#include "tests/support/other_copy.h"
#include "tests/support/screen_checks.h"

namespace {

namespace fs = std::filesystem;

class StartUp : public InTempDir {
 protected:
  void create_all() {
    create_files();
    close_all();
  }
  static void close_all() {
    store::close(store::JOI);
    store::close(store::COM);
    store::close(store::MBR);
  }
  // The key files of a data file: every other file named after it.
  std::vector<fs::path> key_files(const std::string& stem) const {
    std::vector<fs::path> found;
    for (const auto& e : fs::directory_iterator(dir())) {
      const std::string name = e.path().filename().string();
      if (name.starts_with(stem + ".") && name != stem + ".DAT") found.push_back(e.path());
    }
    return found;
  }
};

TEST_F(StartUp, FirstRunCreatesTheThreeFilesAndOpensTheMenuOnABlankScreen) {
  Harness h;
  h.start(LAWDESK);
  ASSERT_TRUE(h.waiting());
  expect_spot(h, {2, 33, "M A I N    M E N U", 0x0E});
  EXPECT_TRUE(app::files_opened());
  for (const char* name : {"MEMBERS.DAT", "COMITEE.DAT", "JOIN.DAT"}) EXPECT_TRUE(fs::exists(name)) << name;
  EXPECT_FALSE(h.contains("OPENING FILE"));
  EXPECT_EQ(h.text(25, 14, 67), std::string(67, ' '));
  EXPECT_EQ(h.color(25, 14), 0x07);
  h.keys("Esc");
  EXPECT_TRUE(h.finished());
}

TEST_F(StartUp, AMissingKeyFileIsRebuiltAndTheRunGoesOn) {
  create_all();
  const auto keys = key_files("MEMBERS");
  ASSERT_FALSE(keys.empty());
  fs::remove(keys.front());
  Harness h;
  h.start(LAWDESK);
  ASSERT_TRUE(h.waiting());
  expect_spot(h, {2, 33, "M A I N    M E N U", 0x0E});
  EXPECT_FALSE(h.contains("REBUILDING"));
  EXPECT_TRUE(fs::exists(keys.front()));
  EXPECT_EQ(h.color(25, 14), 0x07) << "the colours are light grey on black again";
  h.keys("Esc");
  EXPECT_TRUE(h.finished());
  close_all();
  std::string report;
  EXPECT_TRUE(store::check_files(report)) << report;
}

// An 80x24 terminal shows the start-up line on row 25 while it stands there.
TEST_F(StartUp, TheStartUpLineIsInViewAt80x24) {
  create_all();
  const auto keys = key_files("MEMBERS");
  ASSERT_FALSE(keys.empty());
  fs::remove(keys.front());
  Harness h;
  h.start(LAWDESK);
  ASSERT_TRUE(h.waiting());
  for (const char* line :
       {"OPENING FILE: MEMBERS.DAT", "REBUILDING KEY FILES FOR MEMBERS.DAT", "OPENING FILE: JOIN.DAT"}) {
    EXPECT_TRUE(h.ever_in_view(line)) << line;
    EXPECT_FALSE(h.ever_out_of_view(line)) << line;
  }
  EXPECT_EQ(h.view_top(), 1) << "the main menu shows rows 1-24";
  h.keys("Esc");
  EXPECT_TRUE(h.finished());
}

TEST_F(StartUp, AFileOfAnotherOwnerStopsInACannotOpenBox) {
  ASSERT_TRUE(store::set_owner("OTHER1"));
  ASSERT_TRUE(store::create(store::COM)) << store::error();
  close_all();
  ASSERT_TRUE(store::set_owner("TESTER"));

  Harness h;
  h.start(LAWDESK);
  ASSERT_TRUE(h.waiting());
  EXPECT_TRUE(h.contains("Program Stop"));
  EXPECT_TRUE(h.contains("Cannot Open COMITEE.DAT - Error: "));
  // The status line of the file stays, centred on row 25.
  expect_spot(h, {25, 29, "OPENING FILE: COMITEE.DAT", 0x07});
  EXPECT_TRUE(fs::exists("MEMBERS.DAT")) << "the member file was opened first";
  EXPECT_FALSE(fs::exists("JOIN.DAT")) << "nothing after the committee file is tried";
  const std::string box = h.picture();
  h.keys("Enter");
  EXPECT_EQ(h.picture(), box);
  h.keys("C-Enter");
  EXPECT_EQ(h.picture(), box);
  EXPECT_FALSE(h.finished());
  h.keys("Esc");
  EXPECT_TRUE(h.finished());
  EXPECT_FALSE(app::files_opened());
  EXPECT_FALSE(fs::exists("JOIN.DAT"));
}

TEST_F(StartUp, EachWayOutOfTheStopBoxEndsTheProgram) {
  ASSERT_TRUE(store::set_owner("OTHER1"));
  ASSERT_TRUE(store::create(store::MBR)) << store::error();
  close_all();
  ASSERT_TRUE(store::set_owner("TESTER"));
  for (const char* keys : {"Esc", "C-Esc", "C-Q"}) {
    SCOPED_TRACE(keys);
    Harness h;
    h.start(LAWDESK);
    ASSERT_TRUE(h.contains("Cannot Open MEMBERS.DAT - Error: "));
    h.keys(keys);
    EXPECT_TRUE(h.finished());
    EXPECT_FALSE(app::files_opened());
  }
}

// While another copy of the program has the member file open, start-up
// stops in the "Cannot Open" box and writes nothing.
TEST_F(StartUp, ASecondCopyIsRefused) {
  create_all();
  store::testing::reset();  // this run ends; the other copy starts
  OtherCopy other([] { return store::open(store::MBR); });
  ASSERT_TRUE(other.succeeded());
  {
    Harness h;
    h.start(LAWDESK);
    EXPECT_TRUE(h.contains("Cannot Open MEMBERS.DAT - Error: ACCESS DENI"));
    h.keys("Esc");
    EXPECT_TRUE(h.finished());
  }
  EXPECT_FALSE(app::files_opened());
  EXPECT_TRUE(other.let_go());
}

// A key file that cannot be written (a folder stands in its place) makes the
// rebuild of a member file, or the creation of a missing membership file,
// fail: the stop box comes back on every continue, over the status line.
TEST_F(StartUp, AFailedRebuildOrCreateStopsInItsBox) {
  struct Case {
    const char* name;
    const char* stem;
    bool remove_data_file;
    const char* message;
    Spot status;
  };
  // clang-format off
  const Case cases[] = {
    {"rebuild", "MEMBERS", false, "'Cannot Build MEMBERS.DAT - Error: ",
                                   {25, 23, "REBUILDING KEY FILES FOR MEMBERS.DAT", 0x70}},
    {"create",  "JOIN",    true,  "'Cannot Create JOIN.DAT - Error: ",
                                   {25, 30, "OPENING FILE: JOIN.DAT", 0x07}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    create_all();
    const auto keys = key_files(c.stem);
    ASSERT_FALSE(keys.empty());
    if (c.remove_data_file) fs::remove(std::string(c.stem) + ".DAT");
    for (const auto& k : keys) fs::remove(k);
    fs::create_directory(keys.front());

    Harness h;
    h.start(LAWDESK);
    ASSERT_TRUE(h.waiting());
    EXPECT_TRUE(h.contains("Program Stop"));
    EXPECT_TRUE(h.contains(c.message));
    expect_spot(h, c.status);
    EXPECT_EQ(h.color(25, 1), c.status.color) << "the whole row in the line's colours";
    const std::string box = h.picture();
    h.keys("Enter");
    EXPECT_EQ(h.picture(), box);
    h.keys("Esc");
    EXPECT_TRUE(h.finished());
    EXPECT_FALSE(app::files_opened());

    fs::remove(keys.front());
    for (const char* name : {"MEMBERS.DAT", "COMITEE.DAT", "JOIN.DAT"}) fs::remove(name);
    for (const char* stem : {"MEMBERS", "COMITEE", "JOIN"}) {
      for (const auto& k : key_files(stem)) fs::remove(k);
    }
    store::testing::reset();
  }
}

}  // namespace

namespace {

// Data files that may be read but not written (held in memory, so that the
// test means the same under root): start-up stops at the first such file in
// its "Cannot Open" box, before any form could write, and the whole
// message, with the system's reason the box has no room for, is kept for
// standard error.
TEST_F(StartUp, AFileThatMayNotBeWrittenStopsInACannotOpenBox) {
  store::MemEnv mem;
  store::set_env(&mem);
  create_all();
  store::testing::reset();
  mem.set_read_only("COMITEE.K02", true);
  {
    Harness h;
    h.start(LAWDESK);
    ASSERT_TRUE(h.waiting());
    EXPECT_TRUE(h.contains("'Cannot Open COMITEE.DAT - Error: ACCESS DENIED'"));
    EXPECT_THAT(screen::stop_reports(),
                testing::Contains("Cannot Open COMITEE.DAT - Error: ACCESS DENIED (COMITEE.K02 cannot be "
                                  "written: Permission denied)"));
    h.keys("Esc");
    EXPECT_TRUE(h.finished());
  }
  EXPECT_FALSE(app::files_opened());
  EXPECT_FALSE(mem.exists("TRANSACT"));
  close_all();
  store::testing::reset();
  store::set_env(nullptr);
}

}  // namespace
