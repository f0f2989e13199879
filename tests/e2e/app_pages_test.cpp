// The real program in tmux: the about page, the chain of message pages and
// the restart of the main menu from the last one, and a long run of random
// keys after which the files are still sound.

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/tmux.h"

namespace {

constexpr const char* kMenuTitle = "M A I N    M E N U";

struct Page {
  const char* heading;  // a text only this page shows
};
const std::vector<Page> kChain = {
    {"To Learn More About Finding Peace With God,"},
    {"HOW TO HAVE PEACE WITH GOD"},
    {"Our Problem - Separation"},
    {"God's Remedy - The Cross"},
    {"Our Response - Receive Christ"},
    {"How To Receive Christ"},
    {"Prayer of Salvation"},
};

TEST(AppPages, AboutAndBack) {
  tmux::Session s(tmux::lawdesk());
  s.start();
  ASSERT_TRUE(s.wait_for(kMenuTitle)) << s.screen();
  s.keys("Tab Tab Tab Enter");
  ASSERT_TRUE(s.wait_for("104th U.S. Congress")) << s.screen();
  EXPECT_TRUE(s.wait_for("Free Software"));
  s.keys("Escape");
  ASSERT_TRUE(s.wait_for(kMenuTitle)) << s.screen();
  EXPECT_FALSE(s.ended());
  s.keys("Escape");
  EXPECT_EQ(s.wait_exit(), 0);
}

TEST(AppPages, TheChainForwardBackABeepAndTheRestart) {
  tmux::Session s(tmux::lawdesk());
  s.start();
  ASSERT_TRUE(s.wait_for(kMenuTitle)) << s.screen();
  s.keys("End Enter");
  for (std::size_t i = 0; i < kChain.size(); ++i) {
    ASSERT_TRUE(s.wait_for(kChain[i].heading)) << i << "\n" << s.screen();
    if (i + 1 < kChain.size()) s.keys("Enter");
  }
  // Back with Esc: the previous page, its prompt waiting.
  s.keys("Escape");
  ASSERT_TRUE(s.wait_for(kChain[5].heading)) << s.screen();
  s.keys("Escape");
  ASSERT_TRUE(s.wait_for(kChain[4].heading)) << s.screen();
  // A letter only beeps.
  s.literal("x");
  EXPECT_TRUE(s.wait_bells(1)) << s.screen();
  EXPECT_NE(s.screen().find(kChain[4].heading), std::string::npos);
  s.keys("Enter");
  ASSERT_TRUE(s.wait_for(kChain[5].heading)) << s.screen();
  s.keys("Enter");
  ASSERT_TRUE(s.wait_for("End - Press Enter")) << s.screen();
  s.keys("Enter");
  ASSERT_TRUE(s.wait_for(kMenuTitle)) << s.screen();
  // A fresh main menu: leaving it ends the program, nothing else comes back.
  s.keys("Escape");
  EXPECT_EQ(s.wait_exit(), 0) << s.screen();
  EXPECT_EQ(s.bells(), 1);
}

// Random keys over the menu and the pages (fixed seed). Whenever the program
// ends, it must have ended normally; it is started again until all keys are
// sent. Afterwards the files are sound.
TEST(AppPages, RandomKeysEndWithoutACrashAndLeaveSoundFiles) {
  const std::vector<std::string> keys = {
      "Enter", "Enter", "Enter", "Enter", "Tab",  "BTab", "Up",     "Down", "Left", "Right",
      "Home",  "End",   "PPage", "NPage", "IC",   "DC",   "BSpace", "F1",   "C-j",  "a",
      "Z",     "7",     "Space", "M-x",   "S-F1", "F5",   "Tab",    "Down", "End",  "Enter"};
  std::mt19937 random(20260104);
  std::uniform_int_distribution<std::size_t> pick(0, keys.size() - 1);
  std::uniform_int_distribution<int> length(1, 10);
  tmux::Session s(tmux::lawdesk());
  int starts = 0;
  int pages_seen = 0;
  auto start = [&] {
    ++starts;
    s.start();
    ASSERT_TRUE(s.wait_for(kMenuTitle)) << s.screen();
  };
  auto settle = [&] { return s.settle(); };
  start();
  for (int batch = 0; batch < 50; ++batch) {
    // A batch of keys, then Esc (or Ctrl+Esc) alone, so that it is not
    // taken together with the key after it for an Alt key.
    std::string line;
    for (int i = length(random); i > 0; --i) line += keys[pick(random)] + " ";
    s.keys(line);
    if (settle().find("Press Enter") != std::string::npos) ++pages_seen;
    if (!s.ended()) {
      if (batch % 5 == 4) {
        s.hex("1b 5b 32 37 3b 35 3b 32 37 7e");
      } else {
        s.keys("Escape");
      }
      settle();
    }
    if (s.ended()) {
      ASSERT_EQ(s.wait_exit(), 0) << "batch " << batch << ": " << line;
      start();
    }
  }
  for (int i = 0; i < 40 && !s.ended(); ++i) {  // a form takes one Esc a field
    s.keys("Escape");
    settle();
  }
  ASSERT_EQ(s.wait_exit(), 0) << s.screen();
  EXPECT_GT(starts, 3) << "the runs ended now and then";
  EXPECT_GT(pages_seen, 3) << "the keys reached the pages";
  std::string report;
  EXPECT_EQ(s.run("--check", &report), 0) << report;
  RecordProperty("starts", starts);
  RecordProperty("pages_seen", pages_seen);
}

}  // namespace
