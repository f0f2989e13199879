// Copies of the program started at one moment in an empty folder: one at a
// time does its work, every other is refused as "in use" or for what the
// first one wrote, and no copy says "Imported" without its data.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace {

std::string read_text(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs the program with one option, its output into the file `out`; the pid.
// It starts once the write end of the gate is closed everywhere (nullptr:
// at once).
pid_t start(const char* option, const std::string& out, const int* gate) {
  pid_t pid = fork();
  if (pid == 0) {
    int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, 1);
    dup2(fd, 2);
    char c;
    if (gate != nullptr) {
      close(gate[1]);
      (void)!read(gate[0], &c, 1);
      close(gate[0]);
    }
    execl(LAWDESK_BINARY, "lawdesk", option, static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

int wait_for(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(Copies, ImportsStartedTogetherRunOneAtATime) {
  constexpr int kCopies = 6, kRounds = 3;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    TempDir folder("lawdesk-copies");
    int gate[2];
    ASSERT_EQ(pipe(gate), 0);
    std::vector<pid_t> pids;
    for (int i = 0; i < kCopies; ++i)
      pids.push_back(start("--import-roster", "out" + std::to_string(i) + ".txt", gate));
    close(gate[0]);
    close(gate[1]);  // all start now
    int imported = 0;
    for (int i = 0; i < kCopies; ++i) {
      const int status = wait_for(pids[static_cast<std::size_t>(i)]);
      const std::string out = read_text("out" + std::to_string(i) + ".txt");
      EXPECT_TRUE(status == 0 || status == 1) << status << ": " << out;
      if (status == 0) {
        EXPECT_NE(out.find("Imported 549 members"), std::string::npos) << out;
        ++imported;
      } else {
        EXPECT_NE(out.find("nothing was imported"), std::string::npos) << out;
      }
    }
    // The roster gives its members and committees numbers: a second import
    // after the first is refused, so exactly one copy imports.
    std::string outputs;
    for (int i = 0; i < kCopies; ++i) outputs += read_text("out" + std::to_string(i) + ".txt");
    EXPECT_EQ(imported, 1) << outputs;
    const int check = wait_for(start("--check", "check.txt", nullptr));
    const std::string report = read_text("check.txt");
    EXPECT_EQ(check, 0) << report;
    EXPECT_NE(report.find("MEMBERS.DAT: sound, 549 records"), std::string::npos) << report;
    EXPECT_NE(report.find("COMITEE.DAT: sound, 173 records"), std::string::npos) << report;
    EXPECT_NE(report.find("JOIN.DAT: sound, 1271 records"), std::string::npos) << report;
  }
}

}  // namespace
