#pragma once
// build/termcheck in a real terminal: tmux on a socket of its own, in a
// fresh temporary folder. The pane runs a small shell line that records the
// terminal mode (stty -g) before and after termcheck and termcheck's exit
// status, so tests can see the terminal given back. Every wait polls the
// pane and is bounded.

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

namespace terminal_e2e {

namespace fs = std::filesystem;

inline std::string quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Our own fixed words and quoted paths only.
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

template <class F>
bool poll_until(F done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
  }
}

struct Options {
  int width = 80, height = 25;
  std::vector<std::string> env = {"LANG=C.UTF-8"};
  // Run termcheck as a job of a shell with job control, as an interactive
  // shell would: Ctrl+Z stops it and Enter brings it back (read; fg).
  bool job_control = false;
  std::string term;  // TERM for termcheck (tmux sets its own for the pane)
};

class Pane {
 public:
  explicit Pane(const Options& o = {}) {
    std::string pattern = (fs::temp_directory_path() / "lawdesk-term-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "no temporary folder";
    dir_ = pattern;
    static int counter = 0;
    socket_ = "lawdesk-term-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
    std::ofstream(dir_ / "tmux.conf") << "set -g escape-time 0\n"
                                         "set -g status off\n"
                                         "set -g extended-keys always\n"
                                         "set -g default-terminal tmux-256color\n"
                                         "set -g remain-on-exit on\n";
    const std::string d = quote(dir_.string());
    // The shell keeps out of the way of Ctrl+C, which goes to all of the
    // pane's foreground processes.
    const std::string program = (o.term.empty() ? "" : "TERM=" + quote(o.term) + " ") +
                                quote(LAWDESK_BUILD_DIR "/termcheck") + " pid; ";
    const std::string line = std::string(o.job_control ? "set -m; " : "trap : INT; ") + "cd " + d +
                             " && stty -g > before; " + program + (o.job_control ? "read x; fg; " : "") +
                             "echo $? > status; stty -g > after.tmp; mv after.tmp after";
    std::string cmd = tmux() + " -f " + quote((dir_ / "tmux.conf").string()) + " new-session -d -x " +
                      std::to_string(o.width) + " -y " + std::to_string(o.height);
    for (const std::string& e : o.env) cmd += " -e " + quote(e);
    cmd += " " + quote("sh -c " + quote(line));
    std::string out;
    EXPECT_EQ(shell(cmd, &out), 0) << cmd << "\n" << out;
    EXPECT_TRUE(wait_for("keys read:")) << screen();
  }
  ~Pane() {
    shell(tmux() + " kill-server");
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  Pane(const Pane&) = delete;
  Pane& operator=(const Pane&) = delete;

  std::string tmux() const { return "tmux -L " + socket_; }
  const fs::path& dir() const { return dir_; }

  void keys(const std::string& names) { shell(tmux() + " send-keys " + names); }
  void literal(const std::string& text) { shell(tmux() + " send-keys -l " + quote(text)); }
  void hex(const std::string& bytes) { shell(tmux() + " send-keys -H " + bytes); }
  void resize(int w, int h) {
    shell(tmux() + " resize-window -x " + std::to_string(w) + " -y " + std::to_string(h));
  }
  // Sends a signal to termcheck.
  void signal(const std::string& name) { shell("kill -" + name + " " + read_all(dir_ / "pid")); }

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
  std::vector<std::string> lines() const {
    std::vector<std::string> v;
    std::istringstream in(screen());
    for (std::string l; std::getline(in, l);) v.push_back(l);
    return v;
  }

  bool wait_for(const std::string& text) const {
    return poll_until([&] { return screen().find(text) != std::string::npos; });
  }
  bool wait_gone(const std::string& text) const {
    return poll_until([&] { return screen().find(text) == std::string::npos; });
  }
  // termcheck's count of keys read.
  int count() const {
    const std::string s = screen();
    const std::size_t p = s.find("keys read: ");
    return p == std::string::npos ? -1 : std::atoi(s.c_str() + p + 11);
  }
  // Sends one key (by tmux's name, or with hex bytes) and gives the line
  // termcheck shows for it ("257 Enter"), "" when it read nothing.
  std::string press(const std::string& names, bool as_hex = false) {
    const int before = count();
    if (as_hex) {
      hex(names);
    } else {
      keys(names);
    }
    if (!poll_until([&] { return count() > before; }, std::chrono::seconds(2))) return "";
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

  // termcheck's exit status once the pane's shell line has ended.
  int wait_status() const {
    if (!poll_until([&] { return fs::exists(dir_ / "after"); })) return -1;
    return std::atoi(read_all(dir_ / "status").c_str());
  }
  // What termcheck wrote on its way out ("ended", "ended by signal 2").
  std::string ending() const {
    std::string s = read_all(dir_ / "pid.end");
    while (!s.empty() && s.back() == '\n') s.pop_back();
    return s;
  }
  std::string modes() const {
    return "before " + read_all(dir_ / "before") + "after  " + read_all(dir_ / "after");
  }
  bool mode_restored() const { return read_all(dir_ / "before") == read_all(dir_ / "after"); }

 private:
  fs::path dir_;
  std::string socket_;
};

// One captured cell: its character and the PC colour byte the SGR codes
// give back (-1 parts when the pane reported no colour).
struct Cell {
  std::string ch;
  int fg = -1, bg = -1;
  bool bold = false, blink = false, reverse = false;
  int pc() const { return ((blink ? 8 : 0) | (bg & 7)) << 4 | (fg & 15); }
};

inline int ansi_to_pc(int ansi) {
  static const int back[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  if (ansi == 130) return 6;  // brown on a 256-colour terminal
  if (ansi >= 0 && ansi < 16) return back[ansi & 7] | (ansi & 8);
  return -1;
}

// Parses capture-pane -e output into rows of cells.
inline std::vector<std::vector<Cell>> parse_sgr(const std::string& text) {
  std::vector<std::vector<Cell>> rows(1);
  Cell pen;
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\n') {
      rows.emplace_back();
      ++i;
      continue;
    }
    if (c == 0x1B && i + 1 < text.size() && text[i + 1] == '[') {
      std::size_t j = i + 2;
      while (j < text.size() && !(text[j] >= 0x40 && text[j] <= 0x7E)) ++j;
      if (j < text.size() && text[j] == 'm') {
        std::vector<int> p;
        std::istringstream in(text.substr(i + 2, j - i - 2));
        for (std::string n; std::getline(in, n, ';');) p.push_back(n.empty() ? 0 : std::atoi(n.c_str()));
        if (p.empty()) p.push_back(0);
        for (std::size_t k = 0; k < p.size(); ++k) {
          const int v = p[k];
          if (v == 0)
            pen = Cell{};
          else if (v == 1)
            pen.bold = true;
          else if (v == 5)
            pen.blink = true;
          else if (v == 7)
            pen.reverse = true;
          else if (v == 22)
            pen.bold = false;
          else if (v == 25)
            pen.blink = false;
          else if (v == 27)
            pen.reverse = false;
          else if (v >= 30 && v <= 37)
            pen.fg = ansi_to_pc(v - 30);
          else if (v >= 90 && v <= 97)
            pen.fg = ansi_to_pc(v - 90 + 8);
          else if (v >= 40 && v <= 47)
            pen.bg = ansi_to_pc(v - 40);
          else if (v >= 100 && v <= 107)
            pen.bg = ansi_to_pc(v - 100 + 8);
          else if (v == 39)
            pen.fg = -1;
          else if (v == 49)
            pen.bg = -1;
          else if ((v == 38 || v == 48) && k + 2 < p.size() && p[k + 1] == 5) {
            (v == 38 ? pen.fg : pen.bg) = ansi_to_pc(p[k + 2]);
            k += 2;
          }
        }
      }
      i = j + 1;
      continue;
    }
    std::size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    Cell cell = pen;
    cell.ch = text.substr(i, len);
    rows.back().push_back(cell);
    i += len;
  }
  return rows;
}

}  // namespace terminal_e2e
