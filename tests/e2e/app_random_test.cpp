// Long runs of random keys over every screen of the real program on the
// bundled roster: menus, lists, forms, lookups and pages. Whenever the
// program ends it must have ended normally, and it is started again; it
// never shows the stop box, never spins without reading keys, and afterwards
// the files are sound and no "TRANSACT" is left. Each fixed seed is a run of
// its own in a folder of its own, so that the runs go side by side.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/tmux.h"

namespace {

constexpr const char* kMenuTitle = "M A I N    M E N U";

// CPU time (clock ticks) the program in the pane has used, -1 when it is not
// running.
long cpu_ticks(const tmux::Session& s) {
  std::string out;
  if (tmux::shell(s.tmux() + " display -p '#{pane_pid}'", &out) != 0) return -1;
  std::string children;
  if (tmux::shell("pgrep -P " + std::to_string(std::atol(out.c_str())), &children) != 0) return -1;
  long total = -1;
  std::istringstream pids(children);
  for (long pid; pids >> pid;) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
      if (i == 14) utime = std::atol(field.c_str());
      if (i == 15) stime = std::atol(field.c_str());
    }
    total = std::max(total, 0L) + utime + stime;
  }
  return total;
}

// The screens, by a text that only each shows.
const std::vector<std::string> kScreens = {kMenuTitle,
                                           "Select View",
                                           "U.S. Senators",
                                           "Senators by State",
                                           "U. S. Representatives",
                                           "Representatives by State",
                                           "All Congressmen",
                                           "Record will be",
                                           "Press Enter to Delete",
                                           "Which Committee?",
                                           "Committee On:",
                                           "Senate Committee on:",
                                           "Committees for",
                                           "Locate who?",
                                           "[ Print ]",
                                           "Press Enter",
                                           "Match Committee to Congressman:",
                                           "Congressman's Name:",
                                           "House/Senate/Joint"};

class AppRandom : public ::testing::TestWithParam<unsigned> {};

// Batches of keys in a run, and how often every screen is left with Ctrl+Esc
// for a new run of the program.
constexpr int kBatches = 40;
constexpr int kRestartEvery = 10;

TEST_P(AppRandom, RandomKeysOverEveryScreenEndWithoutACrashOrAHang) {
  const std::vector<std::string> keys = {
      "Enter",  "Enter", "Enter", "Enter", "Enter", "Tab",   "BTab",    "Up",      "Down",  "Down",
      "Left",   "Right", "Home",  "End",   "PPage", "NPage", "C-PPage", "C-NPage", "IC",    "DC",
      "BSpace", "F1",    "C-j",   "C-F12", "a",     "m",     "s",       "h",       "j",     "S",
      "H",      "7",     "Space", "M-x",   "Tab",   "Down",  "Enter",   "y",       "Escape"};
  std::mt19937 random(GetParam());
  std::uniform_int_distribution<std::size_t> pick(0, keys.size() - 1);
  std::uniform_int_distribution<int> length(1, 12);
  tmux::Options o = tmux::lawdesk();
  tmux::Session s(o);
  ASSERT_EQ(s.run("--import-roster"), 0);
  int starts = 0;
  std::set<std::string> seen;
  auto start = [&] {
    ++starts;
    s.start();
    ASSERT_TRUE(s.wait_for(kMenuTitle)) << s.screen();
  };
  auto settle = [&] {
    std::string before = s.settle();
    for (const std::string& t : kScreens)
      if (before.find(t) != std::string::npos) seen.insert(t);
    return before;
  };
  start();
  for (int batch = 0; batch < kBatches; ++batch) {
    std::string line;
    for (int i = length(random); i > 0; --i) line += keys[pick(random)] + " ";
    s.keys(line);
    const std::string screen = settle();
    ASSERT_EQ(screen.find("Program Stop"), std::string::npos) << "batch " << batch << ": " << line << "\n"
                                                              << screen;
    if (!s.ended()) {
      // Waiting for a key, it uses no CPU.
      const long before = cpu_ticks(s);
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      const long after = cpu_ticks(s);
      if (before >= 0 && after >= 0) {
        EXPECT_LT(after - before, 15) << "busy without a key, batch " << batch;
      }
      if (batch % 7 == 6) {
        s.hex("1b 5b 32 37 3b 35 3b 32 37 7e");  // Ctrl+Esc
      } else if (batch % 3 == 2) {
        s.keys("Escape");
      }
      settle();
    }
    // Now and then out of every screen with Ctrl+Esc, and a new run.
    for (int i = 0; batch % kRestartEvery == kRestartEvery - 1 && i < 20 && !s.ended(); ++i) {
      s.hex("1b 5b 32 37 3b 35 3b 32 37 7e");
      settle();
    }
    if (s.ended()) {
      ASSERT_EQ(s.wait_exit(), 0) << "batch " << batch << ": " << line;
      start();
    }
  }
  for (int i = 0; i < 16 && !s.ended(); ++i) {
    s.keys("Escape");
    settle();
  }
  ASSERT_EQ(s.wait_exit(), 0) << s.screen();
  EXPECT_GT(starts, 3) << "the runs ended now and then";
  EXPECT_GE(seen.size(), 8u) << "the keys reached many screens";
  std::string report;
  EXPECT_EQ(s.run("--check", &report), 0) << report;
  EXPECT_FALSE(std::filesystem::exists(s.dir() / "TRANSACT"));
  std::string all;
  for (const std::string& t : seen) all += t + "; ";
  RecordProperty("screens_seen", all);
  RecordProperty("starts", starts);
}

INSTANTIATE_TEST_SUITE_P(Seeds, AppRandom, ::testing::Values(20261222u, 20261223u, 20261224u, 20261225u),
                         [](const ::testing::TestParamInfo<unsigned>& seed) {
                           return "Seed" + std::to_string(seed.param);
                         });

}  // namespace
