// The import reads a large file a piece at a time, in memory that does not
// grow with its size, and a failed allocation ends it with a message and status 1 (nothing
// written), never with an abort. Each import runs in a child process under
// an address-space limit (as `ulimit -v` sets one).

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "store/store.h"
#include "store/testing.h"
#include "tests/roster/roster_fixture.h"

namespace {

namespace fs = std::filesystem;
using roster_test::RosterTest;

constexpr std::size_t kMiB = 1024 * 1024;

// The address space in use now, in bytes.
std::size_t address_space() {
  std::ifstream in("/proc/self/statm");
  std::size_t pages = 0;
  in >> pages;
  return pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// A file of `bytes` made of one header and one row over and over.
void write_repeated(const fs::path& path, const std::string& header, const std::string& row,
                    std::size_t bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << header;
  std::string block;
  for (int i = 0; i < 4096; ++i) block += row;
  for (std::size_t n = header.size(); n < bytes; n += block.size()) out << block;
  ASSERT_TRUE(out.good());
}

struct Outcome {
  int status = -1;  // exit status, or 128 + signal
  std::string err;
};

// Imports dir in a child whose address space may grow by `headroom` bytes
// over what it holds when it starts (and, if given, whose store caches up to
// cache_bytes). The child is this program run afresh for the test
// ImportMemoryChild.Imports alone, so that its heap holds none of the room
// that the tests before it left free.
Outcome import_limited(const fs::path& dir, std::size_t headroom, const fs::path& messages,
                       std::uint64_t cache_bytes = 0) {
  Outcome run;
  const std::string job = dir.string() + "\n" + fs::current_path().string() + "\n" + messages.string() +
                          "\n" + std::to_string(headroom) + " " + std::to_string(cache_bytes);
  const pid_t pid = fork();
  if (pid == 0) {
    setenv("LAWDESK_IMPORT_CHILD", job.c_str(), 1);
    execl("/proc/self/exe", "test_roster", "--gtest_filter=ImportMemoryChild.Imports",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.err = roster_test::read(messages);
  return run;
}

// The child of import_limited (it does nothing unless run as that child):
// imports as told, writes the messages and ends with the import's status.
// The store is set up as the parent's fixture sets it up.
TEST(ImportMemoryChild, Imports) {
  const char* job = std::getenv("LAWDESK_IMPORT_CHILD");
  if (job == nullptr) GTEST_SKIP() << "run as the child of an ImportMemory test only";
  store::testing::fast_keys();
  setenv("LAWDESK_OWNER", "ROSTER", 1);
  ASSERT_TRUE(store::set_owner("ROSTER"));
  std::istringstream in(job);
  std::string dir, work, messages;
  std::size_t headroom = 0;
  std::uint64_t cache_bytes = 0;
  std::getline(in, dir);
  std::getline(in, work);
  std::getline(in, messages);
  in >> headroom >> cache_bytes;
  if (cache_bytes != 0) store::set_cache_bytes(cache_bytes);
  fs::current_path(work);
  rlimit limit{};
  limit.rlim_cur = limit.rlim_max = address_space() + headroom;
  setrlimit(RLIMIT_AS, &limit);
  std::ostringstream out, err;
  roster::RosterOptions quiet;
  quiet.progress = false;
  const int rc = roster::import_roster(dir, quiet, out, err);
  if (FILE* f = std::fopen(messages.c_str(), "w")) {
    std::fputs(err.str().c_str(), f);
    std::fclose(f);
  }
  _exit(rc);
}

class ImportMemory : public RosterTest {
 protected:
  void SetUp() override {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizers reserve more address space than any limit here allows";
#endif
    RosterTest::SetUp();
  }
};

constexpr const char* kMembersHeader = "number,name,party,state,district,chamber\r\n";
constexpr const char* kMemberRow = ",\"Name, Some\",R,TX,05,H\r\n";

// 48 MiB of members (two million rows, far more than there are numbers)
// under a limit of 8 MiB, and 48 MiB of memberships under a limit of its
// size (the store's key derivation and cache take 32 MiB of it).
TEST_F(ImportMemory, LargeFilesAreRefusedInBoundedMemory) {
  const std::size_t size = 48 * kMiB;
  const fs::path members = scratch("many-members");
  write_repeated(members / "members.csv", kMembersHeader, kMemberRow, size);
  roster_test::write(members / "committees.csv", "name,chamber\r\n");
  Outcome run = import_limited(members, 8 * kMiB, dir() / "members.err");
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.err.find("members.csv line 100001: more than 99999 members"), std::string::npos) << run.err;
  EXPECT_FALSE(fs::exists("MEMBERS.DAT"));

  const fs::path seats = scratch("many-seats");
  roster_test::write(seats / "members.csv", std::string(kMembersHeader) + "1,\"A, B\",R,TX,05,H\r\n");
  roster_test::write(seats / "committees.csv", "number,name,chamber\r\n1,Budget,H\r\n");
  write_repeated(seats / "memberships.csv", "member_number,committee_number\r\n", "1,1\r\n", size);
  run = import_limited(seats, size, dir() / "seats.err");
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.err.find("memberships.csv line 3: committee 1 (Budget) already has a member"),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("nothing was imported"), std::string::npos) << run.err;
  EXPECT_FALSE(fs::exists("MEMBERS.DAT"));
}

// Too little memory for the pages of the import (80,000 members, 20 MiB of
// records, a cache large enough to hold them all, and a limit of 1 MiB): a
// message, status 1, and no data file left behind.
TEST_F(ImportMemory, AnAllocationThatFailsEndsWithAMessage) {
  const fs::path members = scratch("members");
  write_repeated(members / "members.csv", kMembersHeader, kMemberRow, 2 * kMiB);
  roster_test::write(members / "committees.csv", "name,chamber\r\n");
  const Outcome run = import_limited(members, kMiB, dir() / "err", 256 * kMiB);
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.err.find("lawdesk: there is not enough memory to import"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("nothing was imported"), std::string::npos) << run.err;
  EXPECT_FALSE(fs::exists("MEMBERS.DAT"));
}

}  // namespace
