#pragma once
// A program in a real terminal for the end-to-end tests: tmux on a socket of
// its own in a fresh temporary folder. The pane runs a small shell line that
// starts the program in the folder and leaves its exit status in a file;
// options add what a test set needs besides (the terminal mode before and
// after, everything the program writes, job control). Every wait polls the
// pane or the folder and is bounded; none is a fixed pause.
//
//   tmux::Session s(options);
//   s.start("--flag");              // the program line, then these arguments
//   ASSERT_TRUE(s.wait_for("MENU")) << s.screen();
//   s.keys("Tab Enter");            // tmux send-keys names
//   EXPECT_EQ(s.wait_exit(), 0);

#include <chrono>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace tmux {

namespace fs = std::filesystem;

// One shell word holding s as it is.
std::string quote(const std::string& s);
// Runs a command line (our own fixed words and quoted paths only) and gives
// its output (standard error included) and its exit status (-1 when it did
// not exit).
int shell(const std::string& command, std::string* output = nullptr);
std::string read_all(const fs::path& path);
// The records of a CSV file as the export writes it (RFC 4180), its header
// row first.
std::vector<std::vector<std::string>> read_csv(const fs::path& path);
// Polls until done() holds; false once the time limit has passed.
bool poll_until(const std::function<bool()>& done,
                std::chrono::milliseconds limit = std::chrono::seconds(10));

struct Options {
  std::string name = "e2e";        // names the temporary folder
  std::string program{};           // the program line: a quoted path and fixed arguments
  std::vector<std::string> env{};  // NAME=value settings for the program
  int width = 80, height = 25;
  // Runs the program as a job of a shell with job control, as an interactive
  // shell would: Ctrl+Z stops it and Enter brings it back (read; fg). Without
  // it the shell keeps out of the way of Ctrl+C, which goes to all of the
  // pane's foreground processes.
  bool job_control = false;
  bool remain_on_exit = false;     // the pane stays once the program has ended
  std::string default_terminal{};  // the TERM tmux gives the pane; empty: its own
  bool record_modes = false;       // the terminal mode (stty -g) before and after
  // Everything the program writes to the terminal, from its first byte.
  bool record_output = false;
};

class Session {
 public:
  explicit Session(Options options);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  const fs::path& dir() const { return dir_; }
  std::string tmux() const;  // the tmux command line for this session's server
  // Sets (or adds) one of the program's settings for the runs after.
  void set_env(const std::string& name, const std::string& value);

  // Starts the program line with these arguments in a new pane, after the
  // program's last run in this session has ended.
  void start(const std::string& args = "");
  // Runs the program line with these arguments outside tmux, in the folder.
  int run(const std::string& args, std::string* output = nullptr) const;

  // Key names as tmux send-keys takes them ("Enter", "Escape", "Tab", "C-]").
  void keys(const std::string& names) const;
  void literal(const std::string& text) const;
  void hex(const std::string& bytes) const;  // "1b 5b 41"
  void resize(int width, int height) const;

  std::string screen() const;  // capture-pane -p
  std::string colors() const;  // capture-pane -p -e
  std::vector<std::string> lines() const;

  // Polls until three looks at the pane, 20 ms apart, agree (at most 4 s),
  // or the program has ended; the pane as it then is.
  std::string settle() const;
  // Polls the pane until it shows the text.
  bool wait_for(const std::string& text, std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
  // Polls until the pane no longer shows the text.
  bool wait_gone(const std::string& text, std::chrono::milliseconds limit = std::chrono::seconds(10)) const;

  // The program's exit status once the shell line has ended; -1 when it is
  // still running after the time limit.
  int wait_exit(std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
  bool ended() const;
  // Backs out with Esc through the screens whose texts are given, each
  // awaited in turn, then once more to leave the program from the main
  // menu: its exit status, or -1 when a screen did not come or it did not
  // end.
  int back_out(std::initializer_list<std::string> screens) const;

  // With record_output: what the program wrote, and the bells in it.
  std::string output() const;
  int bells() const;
  bool wait_bells(int n, std::chrono::milliseconds limit = std::chrono::seconds(5)) const;

  // With record_modes.
  std::string modes() const;
  bool mode_restored() const;

 private:
  std::string program_line(const std::string& args) const;
  std::string shell_line(const std::string& args) const;

  Options options_;
  fs::path dir_;
};

// One captured cell: its character and the PC colour byte the SGR codes
// give back (-1 parts when the pane reported no colour).
struct Cell {
  std::string ch;
  int fg = -1, bg = -1;
  bool bold = false, blink = false, reverse = false;
  int pc() const { return ((blink ? 8 : 0) | (bg & 7)) << 4 | (fg & 15); }
};

// The PC colour of an ANSI colour number (0..15, or brown's 130 on a
// 256-colour terminal); -1 for any other.
int ansi_to_pc(int ansi);
// Parses capture-pane -e output into rows of cells.
std::vector<std::vector<Cell>> parse_sgr(const std::string& text);

#ifdef LAWDESK_BINARY
// build/lawdesk for an owner identifier, its listings into a file of the
// folder (never a real printer), everything it writes recorded.
inline Options lawdesk(const std::string& owner = "TESTER") {
  return {.name = "app",
          .program = quote(LAWDESK_BINARY),
          .env = {"LAWDESK_OWNER=" + owner, "LAWDESK_PRINTER=printer.out"},
          .record_output = true};
}
#endif

}  // namespace tmux
