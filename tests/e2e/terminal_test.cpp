// The terminal backend end to end: termcheck in tmux. Keys (alternates
// included) arrive decoded, colours and box characters show right, a larger
// terminal shows the screen centred, a smaller one says what it needs, and
// every way out gives the terminal back.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/tmux.h"

namespace {

using tmux::parse_sgr;

// build/termcheck, asked to leave its process id in "pid" (and what it
// wrote on its way out in "pid.end"), with the terminal mode recorded before
// and after so that tests can see the terminal given back.
tmux::Options termcheck() {
  return {.name = "term",
          .program = tmux::quote(LAWDESK_BUILD_DIR "/termcheck") + " pid",
          .env = {"LANG=C.UTF-8"},
          .remain_on_exit = true,
          .default_terminal = "tmux-256color",
          .record_modes = true};
}

// termcheck started, its screen up.
class Pane : public tmux::Session {
 public:
  explicit Pane(const tmux::Options& o = termcheck()) : Session(o) {
    start();
    EXPECT_TRUE(wait_for("keys read:")) << screen();
  }

  // Sends a signal to termcheck.
  void signal(const std::string& name) const {
    tmux::shell("kill -" + name + " " + tmux::read_all(dir() / "pid"));
  }
  // termcheck's count of keys read.
  int count() const {
    const std::string s = screen();
    const std::size_t p = s.find("keys read: ");
    return p == std::string::npos ? -1 : std::atoi(s.c_str() + p + 11);
  }
  // Sends one key (by tmux's name, or with hex bytes) and gives the line
  // termcheck shows for it ("257 Enter"), "" when it read nothing.
  std::string press(const std::string& names, bool as_hex = false) const {
    const int before = count();
    if (as_hex) {
      hex(names);
    } else {
      keys(names);
    }
    if (!tmux::poll_until([&] { return count() > before; }, std::chrono::seconds(2))) return "";
    return last_key();
  }
  std::string last_key() const {
    const std::vector<std::string> l = lines();
    std::string last;
    // The list stands at rows 4..15 from column 3 inside the frame.
    for (std::size_t r = 3; r < l.size() && r < 15; ++r) {
      std::string cell = l[r];
      const std::size_t a = cell.find_first_of("0123456789", 0);
      if (a == std::string::npos || a > 8) continue;
      std::string text = cell.substr(a, cell.find("  ", a) - a);
      last = text;
    }
    return last;
  }
  // What termcheck wrote on its way out ("ended", "ended by signal 2").
  std::string ending() const {
    std::string s = tmux::read_all(dir() / "pid.end");
    while (!s.empty() && s.back() == '\n') s.pop_back();
    return s;
  }
};

TEST(TerminalKeys, EveryKeyAndItsAlternatesArriveDecoded) {
  Pane p;
  struct Case {
    const char* send;  // tmux send-keys names, or hex bytes
    bool hex;
    const char* shown;  // termcheck's "code name"
  };
  // clang-format off
  const Case cases[] = {
      {"Enter", false, "257 Enter"},
      {"Escape", false, "256 Esc"},
      {"C-Enter", false, "280 C-Enter"},
      {"C-j", false, "280 C-Enter"},
      {"M-Enter", false, "280 C-Enter"},
      {"1b 5b 32 37 3b 35 3b 31 33 7e", true, "280 C-Enter"},  // CSI 27;5;13~
      {"1b 5b 31 33 3b 35 75", true, "280 C-Enter"},           // CSI 13;5u
      {"C-Escape", false, "279 C-Esc"},
      {"C-]", false, "279 C-Esc"},
      {"M-Escape", false, "279 C-Esc"},
      {"1b 5b 32 37 3b 35 3b 32 37 7e", true, "279 C-Esc"},    // CSI 27;5;27~
      {"1b 5b 32 37 3b 35 75", true, "279 C-Esc"},             // CSI 27;5u
      {"Tab", false, "259 Tab"},
      {"BTab", false, "273 S-Tab"},
      {"BSpace", false, "258 Backspace"},
      {"C-h", false, "258 Backspace"},
      {"Up", false, "262 Up"},
      {"Down", false, "269 Down"},
      {"Left", false, "265 Left"},
      {"Right", false, "266 Right"},
      {"Home", false, "261 Home"},
      {"End", false, "268 End"},
      {"IC", false, "271 Ins"},
      {"DC", false, "272 Del"},
      {"PPage", false, "263 PgUp"},
      {"NPage", false, "270 PgDn"},
      {"C-PPage", false, "284 C-PgUp"},
      {"C-NPage", false, "288 C-PgDn"},
      {"F1", false, "2049 F1"},
      {"1b 5b 5b 41", true, "2049 F1"},                        // Linux console F1
      {"S-F1", false, "3585 S-F1"},
      {"F12", false, "2060 F12"},
      {"C-F12", false, "2572 C-F12"},
      {"C-q", false, "593 C-Q"},
      {"C-s", false, "595 C-S"},
      {"C-a", false, "577 C-A"},
      {"M-a", false, "1089 M-A"},
      {"M-7", false, "1079 M-7"},
      {"a", false, "97 a"},
      {"Z", false, "90 Z"},
  };
  // clang-format on
  for (const Case& c : cases) EXPECT_EQ(p.press(c.send, c.hex), c.shown) << c.send;

  // Typed text outside ASCII arrives as code page 437 bytes.
  const int before = p.count();
  p.literal("\xC3\xA9");  // e acute, byte 0x82
  ASSERT_TRUE(tmux::poll_until([&] { return p.count() > before; }));
  EXPECT_EQ(p.last_key(), "130 130");

  // An unknown sequence is dropped whole: the next key is the next entry.
  const int n = p.count();
  p.hex("1b 5b 39 39 7e");  // CSI 99~
  EXPECT_EQ(p.press("b"), "98 b");
  EXPECT_EQ(p.count(), n + 1);
}

// The PC colour byte of each cell of termcheck's colour rows and labels.
TEST(TerminalScreen, ColoursAndBoxCharactersShowRight) {
  Pane p;
  const std::vector<std::string> l = p.lines();
  ASSERT_GE(l.size(), 25u);
  EXPECT_EQ(l[0].substr(0, 6), "\xE2\x95\x94\xE2\x95\x90");  // double corner and line
  EXPECT_NE(l[2].find("\xE2\x94\x8C\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80\xE2\x94\xAC"), std::string::npos);
  EXPECT_NE(l[5].find("\xE2\x98\xBA\xE2\x98\xBB\xE2\x99\xA5"), std::string::npos);  // PC glyphs of 1, 2, 3
  EXPECT_NE(l[6].find("\xE2\x96\x91\xE2\x96\x92\xE2\x96\x93\xE2\x96\x88"),
            std::string::npos);  // shades, block

  const auto rows = parse_sgr(p.colors());
  ASSERT_GE(rows.size(), 19u);
  for (int bg = 0; bg < 8; ++bg) {
    for (int fg = 0; fg < 16; ++fg) {
      const auto& cell =
          rows[static_cast<std::size_t>(17 + bg / 4)][static_cast<std::size_t>(2 + (bg % 4) * 16 + fg)];
      EXPECT_EQ(cell.ch, "X");
      EXPECT_EQ(cell.pc(), bg << 4 | fg) << "bg " << bg << " fg " << fg;
      EXPECT_FALSE(cell.bold);  // bright colours are colours, not bold
    }
  }
  EXPECT_EQ(rows[1][13].pc(), 0x70);  // the bar
  EXPECT_EQ(rows[1][19].pc(), 0x4F);
  EXPECT_TRUE(rows[1][27].blink);
  EXPECT_EQ(rows[1][27].pc(), 0x8E);
  EXPECT_EQ(rows[0][0].pc(), 0x1F);
}

TEST(TerminalScreen, EightColourTerminalShowsBrightAsBold) {
  tmux::Options o = termcheck();
  o.env.push_back("TERM=xterm");  // 8 colours
  Pane p(o);
  const auto rows = parse_sgr(p.colors());
  ASSERT_GE(rows.size(), 19u);
  for (int fg = 0; fg < 16; ++fg) {
    const auto& cell = rows[18][static_cast<std::size_t>(2 + fg)];  // background 4 (red)
    EXPECT_EQ(cell.fg, fg & 7) << fg;
    EXPECT_EQ(cell.bg, 4);
    EXPECT_EQ(cell.bold, (fg & 8) != 0) << fg;
  }
  EXPECT_EQ(p.press("C-Enter"), "280 C-Enter");
}

TEST(TerminalScreen, NoColorKeepsBarsVisibleInReverseVideo) {
  tmux::Options o = termcheck();
  o.env.push_back("NO_COLOR=1");
  Pane p(o);
  const auto rows = parse_sgr(p.colors());
  ASSERT_GE(rows.size(), 19u);
  EXPECT_TRUE(rows[1][13].reverse);   // " bar " black on white
  EXPECT_FALSE(rows[1][19].reverse);  // bright white on red
  EXPECT_TRUE(rows[1][19].bold);
  EXPECT_FALSE(rows[3][2].reverse);  // grey on blue text
  for (const auto& row : rows) {
    for (const auto& cell : row) {
      EXPECT_EQ(cell.fg, -1);
      EXPECT_EQ(cell.bg, -1);
    }
  }
}

TEST(TerminalScreen, WithoutUtf8LineDrawingFallsBackToTheAlternateSet) {
  tmux::Options o = termcheck();
  // TERM=xterm: tmux's own entry asks for UTF-8 line drawing.
  o.env = {"LANG=C", "LC_ALL=C", "TERM=xterm"};
  Pane p(o);
  // tmux marks cells of the alternate set with SO before their letters
  // (l corner, q line, w tee, x side, k corner). It has single lines only:
  // double lines become single.
  const std::string c = p.colors();
  EXPECT_NE(c.find("\x0Elqqqqqqqq"), std::string::npos) << c;
  EXPECT_NE(c.find("lqqqwqqqk"), std::string::npos);
  EXPECT_NE(c.find("\x0Ex"), std::string::npos);
  EXPECT_EQ(c.find("\xE2\x95"), std::string::npos);  // no UTF-8 box characters
  EXPECT_EQ(p.press("a"), "97 a");
}

TEST(TerminalScreen, CentredInALargerTerminalAndAMessageInASmallerOne) {
  tmux::Options o = termcheck();
  o.width = 100;
  o.height = 31;
  Pane p(o);
  std::vector<std::string> l = p.lines();
  ASSERT_GE(l.size(), 31u);
  EXPECT_EQ(l[3].substr(0, 13), std::string(10, ' ') + "\xE2\x95\x94");  // row 4, column 11
  EXPECT_NE(l[4].find("TERMCHECK"), std::string::npos);

  p.resize(60, 20);
  ASSERT_TRUE(p.wait_for("needs 80 columns and 24 rows")) << p.screen();
  p.keys("x");  // typed blind: kept until the screen shows again
  p.resize(80, 25);
  ASSERT_TRUE(p.wait_for("TERMCHECK")) << p.screen();
  EXPECT_TRUE(p.wait_for("120 x")) << p.screen();
  EXPECT_EQ(p.press("b"), "98 b");
  EXPECT_EQ(p.count(), 2);
  l = p.lines();
  EXPECT_EQ(l[0].substr(0, 3), "\xE2\x95\x94");
}

// Each way out gives the terminal back: its mode as before, the program's
// screen gone.
TEST(TerminalRestore, EveryWayOutGivesTheTerminalBack) {
  struct Case {
    const char* how;
    const char* keys;    // keys to send, or
    const char* signal;  // a signal to send
    const char* says;    // what termcheck prints after
    int status;
  };
  // clang-format off
  const Case cases[] = {
      {"normal end", "C-x", nullptr, "ended", 0},
      {"Ctrl+C", "C-c", nullptr, "ended by signal 2", 0},
      {"SIGTERM", nullptr, "TERM", "ended by signal 15", 0},
      {"SIGHUP", nullptr, "HUP", "ended by signal 1", 0},
      {"crash", "C-k", nullptr, nullptr, 128 + 6},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    Pane p;
    if (c.keys) {
      p.keys(c.keys);
    }
    if (c.signal) {
      p.signal(c.signal);
    }
    EXPECT_EQ(p.wait_exit(), c.status);
    EXPECT_TRUE(p.mode_restored()) << p.modes();
    if (c.says) {
      EXPECT_EQ(p.ending(), c.says);
    }
    EXPECT_TRUE(p.wait_gone("TERMCHECK")) << p.screen();
  }
}

TEST(TerminalRestore, CtrlZSuspendsAndResumingDrawsAgain) {
  tmux::Options o = termcheck();
  o.job_control = true;
  Pane p(o);
  EXPECT_EQ(p.press("a"), "97 a");
  p.keys("C-z");
  ASSERT_TRUE(p.wait_gone("TERMCHECK")) << p.screen();
  p.keys("Enter");  // the shell's read, then fg
  ASSERT_TRUE(p.wait_for("TERMCHECK")) << p.screen();
  EXPECT_TRUE(p.wait_for("97 a"));
  EXPECT_EQ(p.press("C-Enter"), "280 C-Enter");  // keys still decoded as before
  p.keys("C-x");
  EXPECT_EQ(p.wait_exit(), 0);
  EXPECT_TRUE(p.mode_restored()) << p.modes();
}

}  // namespace
