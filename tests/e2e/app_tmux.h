#pragma once
// The real program in a real terminal: tmux on a socket of its own, 80x25,
// in a fresh temporary folder. Waits poll the pane and are bounded; none is a
// fixed pause.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace app_e2e {

namespace fs = std::filesystem;

inline std::string quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Runs a command line (our own fixed words and quoted paths only) and gives
// its output and status.
inline int shell(const std::string& command, std::string* output = nullptr) {
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (p == nullptr) return -1;
  std::string out;
  char buf[4096];
  std::size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  const int status = pclose(p);
  if (output != nullptr) *output = out;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class Session {
 public:
  explicit Session(std::string owner = "TESTER") : owner_(std::move(owner)) {
    std::string pattern = (fs::temp_directory_path() / "lawdesk-e2e-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "no temporary folder";
    dir_ = pattern;
    socket_ = "lawdesk-app-" + std::to_string(getpid()) + "-" + std::to_string(counter()++);
    std::ofstream conf(dir_ / "tmux.conf");
    conf << "set -g escape-time 0\nset -g status off\nset -g extended-keys always\n";
  }
  ~Session() {
    shell(tmux() + " kill-server");
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  const fs::path& dir() const { return dir_; }
  void set_owner(std::string owner) { owner_ = std::move(owner); }

  // Starts build/lawdesk in the folder; its exit status lands in a file.
  void start(const std::string& args = "") {
    // A server whose last session has just ended may still be going away.
    shell(tmux() + " kill-server");
    ASSERT_TRUE(poll([&] { return shell(tmux() + " has-session") != 0; }, std::chrono::seconds(5)));
    std::error_code ec;
    fs::remove(dir_ / "exit-status", ec);
    fs::remove(dir_ / "output", ec);
    // The shell waits for a line before it starts the program, so that the
    // pane's output is recorded from the program's first byte.
    const std::string program = "read go; cd " + quote(dir_.string()) + " && " + settings() + " " +
                                quote(LAWDESK_BINARY) + " " + args + "; echo $? > exit-status.tmp" +
                                " && mv exit-status.tmp exit-status";
    const std::string cmd = tmux() + " -f " + quote((dir_ / "tmux.conf").string()) +
                            " new-session -d -x 80 -y 25 " + quote("sh -c " + quote(program));
    ASSERT_EQ(shell(cmd), 0) << cmd;
    // Everything the program writes to the terminal, to count bells and to
    // find lines shown only for a moment.
    ASSERT_EQ(shell(tmux() + " pipe-pane -o " + quote("cat >> " + quote((dir_ / "output").string()))), 0);
    keys("Enter");
  }

  // Key names as tmux send-keys takes them ("Enter", "Escape", "Tab", "C-]").
  void keys(const std::string& names) { shell(tmux() + " send-keys " + names); }
  void literal(const std::string& text) { shell(tmux() + " send-keys -l " + quote(text)); }
  void hex(const std::string& bytes) { shell(tmux() + " send-keys -H " + bytes); }

  std::string screen() const {
    std::string out;
    shell(tmux() + " capture-pane -p", &out);
    return out;
  }
  std::string colors() const {
    std::string out;
    shell(tmux() + " capture-pane -p -e", &out);
    return out;
  }

  // Polls the pane until it shows the text; false after the time limit.
  bool wait_for(const std::string& text, std::chrono::milliseconds limit = std::chrono::seconds(10)) const {
    return poll([&] { return screen().find(text) != std::string::npos; }, limit);
  }
  // Polls until the pane has shown the text and then no longer shows it.
  bool wait_gone(const std::string& text, std::chrono::milliseconds limit = std::chrono::seconds(10)) const {
    return poll([&] { return screen().find(text) == std::string::npos; }, limit);
  }

  // The program's exit status once it has ended; -1 when it is still running
  // after the time limit.
  int wait_exit(std::chrono::milliseconds limit = std::chrono::seconds(10)) const {
    if (!poll([&] { return fs::exists(dir_ / "exit-status"); }, limit)) return -1;
    return std::atoi(read_all(dir_ / "exit-status").c_str());
  }
  bool ended() const { return fs::exists(dir_ / "exit-status"); }

  std::string output() const { return read_all(dir_ / "output"); }
  int bells() const {
    // BEL outside escape sequences (an OSC sequence may end in BEL).
    const std::string o = output();
    int n = 0;
    bool in_osc = false;
    for (std::size_t i = 0; i < o.size(); ++i) {
      if (o[i] == '\x1b' && i + 1 < o.size() && o[i + 1] == ']') in_osc = true;
      if (o[i] == '\a') {
        if (in_osc) {
          in_osc = false;
        } else {
          ++n;
        }
      }
    }
    return n;
  }
  // Waits until the bell count reaches n.
  bool wait_bells(int n, std::chrono::milliseconds limit = std::chrono::seconds(5)) const {
    return poll([&] { return bells() >= n; }, limit);
  }

  // Runs the program with options outside tmux, in the folder.
  int run(const std::string& args, std::string* output = nullptr) const {
    return shell(
        "cd " + quote(dir_.string()) + " && " + settings() + " " + quote(LAWDESK_BINARY) + " " + args,
        output);
  }

 private:
  template <class F>
  static bool poll(F done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
      if (done()) return true;
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  static int& counter() {
    static int n = 0;
    return n;
  }
  std::string tmux() const { return "tmux -L " + socket_; }
  // The owner identifier, and listings into a file of the folder (never a
  // real printer).
  std::string settings() const {
    return "LAWDESK_OWNER=" + quote(owner_) + " LAWDESK_PRINTER=" + quote((dir_ / "printer.out").string());
  }

  std::string owner_;
  fs::path dir_;
  std::string socket_;
};

}  // namespace app_e2e
