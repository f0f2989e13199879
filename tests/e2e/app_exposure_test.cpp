// The real program keeps the owner identifier to itself: a crash writes no
// core file (which would hold it and deciphered pages in the clear), even
// where the user allows core files, and what the system shows of its
// environment no longer holds the identifier.

#include <gtest/gtest.h>
#include <sys/types.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/tmux.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kMenuTitle = "M A I N    M E N U";
constexpr const char* kOwner = "QZXJVK";

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The program's process: the one running the binary in the session's folder.
pid_t program_pid(const fs::path& dir) {
  const fs::path binary = fs::canonical(LAWDESK_BINARY);
  for (const auto& e : fs::directory_iterator("/proc")) {
    const std::string name = e.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code ec;
    if (fs::read_symlink(e.path() / "exe", ec) != binary || ec) continue;
    if (fs::read_symlink(e.path() / "cwd", ec) != fs::canonical(dir) || ec) continue;
    return static_cast<pid_t>(std::stol(name));
  }
  return 0;
}

// The soft and hard limits on core files of a process, as "0 0 bytes".
std::string core_limit(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/limits");
  std::string line;
  while (std::getline(in, line)) {
    if (!line.starts_with("Max core file size")) continue;
    std::istringstream words(line.substr(18));
    std::string word, out;
    while (words >> word) out += (out.empty() ? "" : " ") + word;
    return out;
  }
  return "(not found)";
}

// The user allows core files of any size, as `ulimit -c unlimited` does.
tmux::Options with_core_files() {
  tmux::Options o = tmux::lawdesk(kOwner);
  o.program = "ulimit -c unlimited && LAWDESK_OWNER=" + std::string(kOwner) +
              " LAWDESK_PRINTER=printer.out " + tmux::quote(LAWDESK_BINARY);
  o.env.clear();
  return o;
}

TEST(AppExposure, ACrashWritesNoCoreFile) {
  tmux::Session s(with_core_files());
  for (int sig : {SIGSEGV, SIGABRT, SIGQUIT, SIGBUS}) {
    SCOPED_TRACE(sig);
    s.start();
    ASSERT_TRUE(s.wait_for(kMenuTitle)) << s.screen();
    const pid_t pid = program_pid(s.dir());
    ASSERT_NE(pid, 0);
    EXPECT_EQ(core_limit(pid), "0 0 bytes");
    ASSERT_EQ(::kill(pid, sig), 0);
    EXPECT_EQ(s.wait_exit(), 128 + sig);
    for (const auto& e : fs::directory_iterator(s.dir()))
      EXPECT_FALSE(e.path().filename().string().starts_with("core")) << e.path();
  }
}

TEST(AppExposure, TheEnvironmentShownOfTheProgramHoldsNoOwnerIdentifier) {
  tmux::Session s(with_core_files());
  s.start();
  ASSERT_TRUE(s.wait_for(kMenuTitle)) << s.screen();
  const pid_t pid = program_pid(s.dir());
  ASSERT_NE(pid, 0);
  const std::string environ = slurp("/proc/" + std::to_string(pid) + "/environ");
  EXPECT_NE(environ.find("LAWDESK_PRINTER=printer.out"), std::string::npos) << "the environment was read";
  EXPECT_EQ(environ.find(kOwner), std::string::npos);
  s.keys("Escape");
  EXPECT_EQ(s.wait_exit(), 0);
  std::string report;
  EXPECT_EQ(s.run("--check", &report), 0) << report;
}

}  // namespace
