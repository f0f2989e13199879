// What the terminal backend writes to the terminal at its start and at each
// way out: termcheck on a pseudo-terminal of its own (TERM=xterm-256color),
// every byte it writes read back. The modes it changes are saved before
// curses starts and put back after curses has left the alternate screen;
// the kitty keyboard flags, pushed once the terminal has answered the query,
// are popped before that.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <string_view>

namespace {

constexpr std::string_view kSave = "\x1b[?1;25;1036s";
constexpr std::string_view kKeysOn = "\x1b[>4;2m\x1b[?1036h";
constexpr std::string_view kQuery = "\x1b[?u";
constexpr std::string_view kPush = "\x1b[>1u";
constexpr std::string_view kPop = "\x1b[<u";
constexpr std::string_view kRestore = "\x1b[>4m\x1b[?1;25;1036r";
constexpr std::string_view kAltOn = "\x1b[?1049h";
constexpr std::string_view kAltOff = "\x1b[?1049l";

std::string printable(std::string_view s) {
  std::string out;
  for (unsigned char c : s) {
    if (c == 0x1B) {
      out += "\\e";
    } else if (c < 0x20 || c >= 0x7F) {
      out += "\\x" + std::string(1, "0123456789abcdef"[c >> 4]) + "0123456789abcdef"[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// termcheck on a pseudo-terminal; out() is all it has written.
class Pty {
 public:
  Pty() {
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    pid_ = forkpty(&master_, nullptr, nullptr, &ws);
    if (pid_ == 0) {
      setenv("TERM", "xterm-256color", 1);
      setenv("LANG", "C.UTF-8", 1);
      unsetenv("ESCDELAY");
      execl(LAWDESK_BUILD_DIR "/termcheck", "termcheck", static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~Pty() {
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
  }
  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }

  // Reads until `what` has been written after `from` (or the time is up).
  bool wait_for(std::string_view what, std::size_t from = 0) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (out_.find(what, from) == std::string::npos) {
      if (std::chrono::steady_clock::now() > end || !read_some(100)) {
        if (std::chrono::steady_clock::now() > end) return false;
      }
    }
    return true;
  }
  void send(std::string_view bytes) const {
    [[maybe_unused]] auto n = write(master_, bytes.data(), bytes.size());
  }
  // Waits for the end, reading everything; the exit status (128 + signal).
  int wait_exit() {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int status = 0;
    while (std::chrono::steady_clock::now() < end) {
      read_some(50);
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        reaped_ = true;
        while (read_some(50)) {
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
    }
    return -1;
  }
  const std::string& out() const { return out_; }

 private:
  bool read_some(int timeout_ms) {
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, timeout_ms) <= 0) return false;
    char buf[4096];
    const ssize_t n = read(master_, buf, sizeof buf);
    if (n <= 0) return false;
    out_.append(buf, static_cast<std::size_t>(n));
    return true;
  }

  pid_t pid_ = -1;
  int master_ = -1;
  bool reaped_ = false;
  std::string out_;
};

// The start: modes saved before curses changes any (before the alternate
// screen), then keys asked for and the kitty protocol queried.
void expect_start(const std::string& out, std::size_t from = 0) {
  const std::size_t save = out.find(kSave, from), alt = out.find(kAltOn, from);
  const std::size_t on = out.find(kKeysOn, from);
  ASSERT_NE(save, std::string::npos) << printable(out.substr(from));
  ASSERT_NE(alt, std::string::npos) << printable(out.substr(from));
  ASSERT_NE(on, std::string::npos) << printable(out.substr(from));
  EXPECT_LT(save, alt);
  EXPECT_GT(on, alt);
}

// The end: the alternate screen left, then the modes put back, nothing
// of the program's modes after.
void expect_end(const std::string& out, bool kitty, std::size_t from = 0) {
  const std::size_t off = out.rfind(kAltOff), restore = out.rfind(kRestore);
  ASSERT_NE(off, std::string::npos) << printable(out.substr(from));
  ASSERT_NE(restore, std::string::npos) << printable(out.substr(from));
  EXPECT_GT(off, from);
  EXPECT_GT(restore, off);
  EXPECT_EQ(out.find(kKeysOn, restore), std::string::npos);
  EXPECT_EQ(out.find(kPush, restore), std::string::npos);
  if (kitty) {
    const std::size_t pop = out.rfind(kPop, off);
    ASSERT_NE(pop, std::string::npos) << printable(out.substr(from));
    EXPECT_GT(pop, out.rfind(kPush, off));
  } else {
    EXPECT_EQ(out.find(kPush), std::string::npos);
  }
}

TEST(TerminalModes, SavedAtStartAndPutBackAtEveryWayOut) {
  struct Case {
    const char* how;
    std::string_view keys;  // sent to the terminal, or
    int signal;             // sent to the program
    int status;
    bool kitty;  // the terminal answers the kitty query first
  };
  // clang-format off
  const Case cases[] = {
      {"normal end",                 "\x18",           0,       0,       false},
      {"Ctrl+C",                     "\x03",           0,       0,       false},
      {"Ctrl+C as a modified key",   "\x1b[27;5;99~",  0,       0,       false},
      {"Ctrl+C in the kitty protocol", "\x1b[99;5u",   0,       0,       true},
      {"SIGTERM",                    "",               SIGTERM, 0,       false},
      {"SIGHUP",                     "",               SIGHUP,  0,       true},
      {"crash",                      "\x0b",           0,       128 + 6, false},
      {"crash in the kitty protocol", "\x0b",          0,       128 + 6, true},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    Pty t;
    ASSERT_TRUE(t.started());
    ASSERT_TRUE(t.wait_for("keys read:"));
    ASSERT_TRUE(t.wait_for(kQuery));
    expect_start(t.out());
    if (c.kitty) {
      t.send("\x1b[?0u");
      ASSERT_TRUE(t.wait_for(kPush));
    }
    if (!c.keys.empty()) t.send(c.keys);
    if (c.signal != 0) kill(t.pid(), c.signal);
    EXPECT_EQ(t.wait_exit(), c.status);
    expect_end(t.out(), c.kitty);
  }
}

// Ctrl+Z: the modes are put back before the program stops and saved and set
// again when it runs on. (On this terminal, with no shell to take it, the
// stop does not hold: the process group is orphaned; the program goes on at
// once.)
TEST(TerminalModes, SuspendPutsBackAndResumingSetsAgain) {
  for (std::string_view ctrl_z : {std::string_view("\x1a"), std::string_view("\x1b[122;5u")}) {
    SCOPED_TRACE(printable(ctrl_z));
    Pty t;
    ASSERT_TRUE(t.wait_for("keys read:"));
    ASSERT_TRUE(t.wait_for(kQuery));
    t.send("\x1b[?1u");
    ASSERT_TRUE(t.wait_for(kPush));
    const std::size_t before = t.out().size();
    t.send(ctrl_z);
    ASSERT_TRUE(t.wait_for(kRestore, before)) << printable(t.out().substr(before));
    const std::size_t stopped = t.out().find(kRestore, before);
    expect_end(t.out().substr(0, stopped + kRestore.size()), true, before);
    // Running again: saved, then the alternate screen, the keys and the flags.
    ASSERT_TRUE(t.wait_for(kPush, stopped)) << printable(t.out().substr(stopped));
    expect_start(t.out(), stopped);
    t.send("a");
    ASSERT_TRUE(t.wait_for("97 a", stopped));
    t.send("\x18");
    EXPECT_EQ(t.wait_exit(), 0);
    expect_end(t.out(), true, stopped);
  }
}

}  // namespace
