// What the store guarantees against other copies of the program, logs that
// do not belong to the files, damaged logs, stale pages and failing disks.

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "fixture.h"
#include "store/io.h"

using namespace store;
namespace fs = std::filesystem;

namespace {

class Reliability : public StoreTest {
 protected:
  // Opens a file as the program does: created when missing, its keys
  // rebuilt when they must be.
  static bool open_or_create(File& f) {
    if (open(f)) return true;
    if (errorcode() == kFileNotFound) return create(f);
    if (errorcode() == kKeyFileMustBeRebuilt) return build(f);
    return false;
  }
  static void add_member(int number) {
    clear(MBR);
    MBR.NAME = "Member " + std::to_string(number);
    MBR.NUMBER = number;
    MBR.HS = "H";
    add(MBR);
  }
  static std::uint32_t count_members() {
    std::uint32_t n = 0;
    set(MBR.BY_NUMBER);
    for (next(MBR); errorcode() == 0; next(MBR)) ++n;
    return n;
  }
  static std::vector<char> bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  static void put_bytes(const fs::path& p, const std::vector<char>& b) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(b.data(), static_cast<std::streamsize>(b.size()));
  }
};

// Copies forked at one moment in an empty folder: each opens or creates the
// three files and adds five members in a transaction. Every
// copy either does all of that or is refused as "in use" before it writes;
// the files end with exactly the members of the copies that succeeded.
TEST_F(Reliability, CopiesStartedTogetherRunOneAtATime) {
  constexpr int kCopies = 8, kRounds = 6;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    fs::path folder = dir_ / ("round" + std::to_string(round));
    fs::create_directory(folder);
    fs::current_path(folder);
    store::testing::reset();
    int gate[2];
    ASSERT_EQ(pipe(gate), 0);
    std::vector<pid_t> children;
    for (int copy = 0; copy < kCopies; ++copy) {
      pid_t pid = fork();
      if (pid == 0) {
        close(gate[1]);
        char c;
        (void)!read(gate[0], &c, 1);  // every copy starts when the gate closes
        int status = 0;
        if (open_or_create(MBR) && open_or_create(COM) && open_or_create(JOI)) {
          begin_transaction();
          for (int i = 1; i <= 5 && errorcode() == 0; ++i) add_member(copy * 100 + i);
          if (errorcode() == 0) commit();
        }
        if (errorcode() != 0) {
          bool in_use = errorcode() == kAccessDenied &&
                        store::testing::detail().find("in use by another copy") != std::string::npos;
          status = in_use ? 1 : 2;
        }
        _exit(status);
      }
      children.push_back(pid);
    }
    close(gate[0]);
    close(gate[1]);
    int succeeded = 0;
    for (pid_t pid : children) {
      int status = 0;
      waitpid(pid, &status, 0);
      ASSERT_TRUE(WIFEXITED(status));
      EXPECT_NE(WEXITSTATUS(status), 2) << "a copy failed other than by being refused";
      succeeded += WEXITSTATUS(status) == 0;
    }
    EXPECT_GE(succeeded, 1);
    ASSERT_TRUE(open(MBR)) << last();
    EXPECT_EQ(count_members(), 5u * static_cast<std::uint32_t>(succeeded));
    std::string report;
    EXPECT_TRUE(check_files(report)) << report;
    store::testing::reset();
  }
}

// The lock is the folder's: a copy that finds the folder held is refused
// before it creates a single file, and the one holding it keeps it after it
// has closed its files, for the rest of its run.
TEST_F(Reliability, TheFolderStaysLockedForTheWholeRun) {
  ASSERT_TRUE(create(MBR)) << last();
  close(MBR);
  pid_t pid = fork();
  if (pid == 0) {
    store::testing::reset();
    bool refused = !create(COM) && errorcode() == kAccessDenied && !fs::exists("COMITEE.DAT");
    bool check_refused = true;
    std::string report;
    check_refused = !check_files(report) && report.find("in use by another copy") != std::string::npos;
    _exit(refused && check_refused ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
