/*
 * Runs a program under a private tmux server by composing shell command lines, then judges it from
 * captured pane text and from files. The constructor makes a temporary folder with a tmux.conf,
 * start() launches the nested shell line, and the key senders and polling waits act on the live
 * pane. That folder is the shared state: the pane's shell leaves status, output, before and after
 * there, and the readers load them afresh on each call. So start() comes before keys and waits,
 * and set_env() reaches only program lines built after it.
 */
#include "tests/support/tmux.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace tmux {

// A single quote cannot stand inside single quotes, so each one closes the word, adds an escaped
// quote and reopens it: it's becomes 'it'\''s'. Quoted text can be quoted again, one level for
// each shell that will read it, as start() does.
std::string quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

int shell(const std::string& command, std::string* output) {
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (p == nullptr) return -1;
  std::string out;
  char buf[4096];
  std::size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  // The pipe is drained to its end first; closing it early could end the command with SIGPIPE and
  // change the status.
  const int status = pclose(p);
  if (output != nullptr) *output = out;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A file that cannot be opened reads as an empty string, so output() and bells() may be polled
// before there is a file.
std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool poll_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    // The condition is tested before the clock, so even a zero limit gives it one look.
    if (done()) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

Session::Session(Options options) : options_(std::move(options)) {
  std::string pattern = (fs::temp_directory_path() / ("lawdesk-" + options_.name + "-XXXXXX")).string();
  if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "no temporary folder";
  dir_ = pattern;
  std::ofstream conf(dir_ / "tmux.conf");
  // With no escape-time tmux passes a lone Escape on at once instead of waiting for a sequence to
  // follow. Without the status line the pane has the full height asked for.
  conf << "set -g escape-time 0\nset -g status off\nset -g extended-keys always\n";
  if (!options_.default_terminal.empty())
    conf << "set -g default-terminal " << options_.default_terminal << "\n";
  if (options_.remain_on_exit) conf << "set -g remain-on-exit on\n";
}

// The socket lives in the folder, so that it goes with it.
std::vector<std::vector<std::string>> read_csv(const fs::path& path) {
  const std::string csv = read_all(path);
  std::vector<std::vector<std::string>> records(1);
  std::string field;
  bool quoted = false;
  for (std::size_t i = 0; i < csv.size(); ++i) {
    const char c = csv[i];
    if (quoted) {
      // Inside quotes a doubled quote is one literal quote, so "a""b" reads as a"b; the second is
      // skipped lest it close the field. Commas and line ends in here belong to the field.
      if (c == '"' && i + 1 < csv.size() && csv[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      records.back().push_back(field);
      field.clear();
    } else if (c == '\n') {
      records.back().push_back(field);
      field.clear();
      records.emplace_back();
    } else if (c != '\r') {
      // A CR outside quotes is dropped, so CRLF and LF end a record alike.
      field += c;
    }
  }
  // The newline that ends the last record has already opened another, which is dropped here; an
  // empty file gives no records.
  if (records.back().empty()) records.pop_back();
  return records;
}

std::string Session::settle() const {
  std::string before = screen();
  for (int tries = 0, same = 0; tries < 200 && same < 3 && !ended(); ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const std::string now = screen();
    // One differing capture sets the count back to 0, so three matches in a row are needed.
    // Running out of tries is not reported: the latest capture is returned either way.
    same = now == before ? same + 1 : 0;
    before = now;
  }
  return before;
}

std::string Session::tmux() const { return "tmux -S " + quote((dir_ / "tmux.socket").string()); }

Session::~Session() {
  // The server goes first, so that a program still running in the pane does not write into the
  // folder while it is removed.
  shell(tmux() + " kill-server");
  std::error_code ec;
  fs::remove_all(dir_, ec);
}

void Session::set_env(const std::string& name, const std::string& value) {
  const std::string entry = name + "=" + value;
  for (std::string& e : options_.env) {
    // The equals sign is part of the comparison, so that setting FOO leaves an entry FOOBAR=1
    // alone.
    if (e.starts_with(name + "=")) {
      e = entry;
      return;
    }
  }
  options_.env.push_back(entry);
}

// The settings, each value quoted, before the program and its arguments.
std::string Session::program_line(const std::string& args) const {
  std::string line;
  for (const std::string& e : options_.env) {
    // The split is at the first equals sign, as a value may hold more of them. The name stays
    // outside the quotes, or the shell would not take the word as an assignment.
    const std::size_t eq = e.find('=');
    line += e.substr(0, eq + 1) + quote(e.substr(eq + 1)) + " ";
  }
  line += options_.program;
  if (!args.empty()) line += " " + args;
  return line;
}

// The exit status is written aside and moved into place last, so that a
// status file is always whole and everything recorded before it is there.
std::string Session::shell_line(const std::string& args) const {
  // The trap lets the shell outlive Ctrl+C and still write the status; being a handler and not an
  // ignored signal, it falls back to the default in the program. With set -m the program has its
  // own process group, so Ctrl+Z stops it and not the shell.
  std::string line = options_.job_control ? "set -m; " : "trap : INT; ";
  if (options_.record_output) line += "read go; ";
  line += "cd " + quote(dir_.string()) + " || exit 1; ";
  if (options_.record_modes) line += "stty -g > before; ";
  line += program_line(args) + "; ";
  if (options_.job_control) line += "read x; fg; ";
  // This must directly follow the program, or fg, since any command between, such as stty, would
  // replace $?.
  line += "echo $? > status.tmp; ";
  if (options_.record_modes) line += "stty -g > after; ";
  return line + "mv status.tmp status";
}

void Session::start(const std::string& args) {
  // A server whose last session has just ended may still be going away.
  shell(tmux() + " kill-server");
  ASSERT_TRUE(poll_until([&] { return shell(tmux() + " has-session") != 0; }, std::chrono::seconds(5)));
  std::error_code ec;
  // A status file left from the former run would make ended() true at once and wait_exit() return
  // the old code.
  for (const char* name : {"status", "output", "before", "after"}) fs::remove(dir_ / name, ec);
  // The inner quotes make the shell line one argument of sh -c, the outer ones make the whole
  // command one argument of tmux.
  const std::string cmd = tmux() + " -f " + quote((dir_ / "tmux.conf").string()) + " new-session -d -x " +
                          std::to_string(options_.width) + " -y " + std::to_string(options_.height) + " " +
                          quote("sh -c " + quote(shell_line(args)));
  std::string out;
  ASSERT_EQ(shell(cmd, &out), 0) << cmd << "\n" << out;
  if (options_.record_output) {
    // The shell waits for a line before it starts the program, so that the
    // output is recorded from the program's first byte.
    ASSERT_EQ(shell(tmux() + " pipe-pane -o " + quote("cat >> " + quote((dir_ / "output").string()))), 0);
    keys("Enter");
  }
}

// Here the output goes to a pipe, not a terminal, and the exit status comes back directly, without
// a status file.
int Session::run(const std::string& args, std::string* output) const {
  return shell("cd " + quote(dir_.string()) + " && " + program_line(args), output);
}

// The names are left unquoted so that the shell splits "Tab Enter" into two keys. By contrast
// literal("Enter") types five letters.
void Session::keys(const std::string& names) const { shell(tmux() + " send-keys " + names); }
void Session::literal(const std::string& text) const { shell(tmux() + " send-keys -l " + quote(text)); }
void Session::hex(const std::string& bytes) const { shell(tmux() + " send-keys -H " + bytes); }
void Session::resize(int width, int height) const {
  shell(tmux() + " resize-window -x " + std::to_string(width) + " -y " + std::to_string(height));
}

std::string Session::screen() const {
  std::string out;
  shell(tmux() + " capture-pane -p", &out);
  return out;
}

std::string Session::colors() const {
  std::string out;
  shell(tmux() + " capture-pane -p -e", &out);
  return out;
}

std::vector<std::string> Session::lines() const {
  std::vector<std::string> v;
  std::istringstream in(screen());
  for (std::string l; std::getline(in, l);) v.push_back(l);
  return v;
}

// The capture has a newline after each row, so a text that runs over two rows is not found as one
// piece.
bool Session::wait_for(const std::string& text, std::chrono::milliseconds limit) const {
  return poll_until([&] { return screen().find(text) != std::string::npos; }, limit);
}

bool Session::wait_gone(const std::string& text, std::chrono::milliseconds limit) const {
  return poll_until([&] { return screen().find(text) == std::string::npos; }, limit);
}

int Session::wait_exit(std::chrono::milliseconds limit) const {
  // An exit status is 0 to 255, so -1 can only mean that the time ran out.
  if (!poll_until([&] { return ended(); }, limit)) return -1;
  return std::atoi(read_all(dir_ / "status").c_str());
}

// Each screen is awaited before the next Escape, because two arriving together can be read as one
// Alt+Esc.
int Session::back_out(std::initializer_list<std::string> screens) const {
  for (const std::string& text : screens) {
    keys("Escape");
    if (!wait_for(text)) return -1;
  }
  keys("Escape");
  return wait_exit();
}

bool Session::ended() const { return fs::exists(dir_ / "status"); }

std::string Session::output() const { return read_all(dir_ / "output"); }

int Session::bells() const {
  // BEL outside escape sequences (an OSC sequence may end in BEL).
  const std::string o = output();
  int n = 0;
  bool in_osc = false;
  for (std::size_t i = 0; i < o.size(); ++i) {
    // The BEL that closes an OSC sequence is not counted: a title sequence ending in BEL and then
    // a second BEL give 1.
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

bool Session::wait_bells(int n, std::chrono::milliseconds limit) const {
  // The count runs from the start of the recording, so n is a total, not the number of new bells.
  return poll_until([&] { return bells() >= n; }, limit);
}

std::string Session::modes() const {
  return "before " + read_all(dir_ / "before") + "after  " + read_all(dir_ / "after");
}

// Two absent files read as equal empty strings, so the answer means something only with
// record_modes and after the run has ended.
bool Session::mode_restored() const { return read_all(dir_ / "before") == read_all(dir_ / "after"); }

int ansi_to_pc(int ansi) {
  static const int back[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  if (ansi == 130) return 6;  // brown on a 256-colour terminal
  // ANSI has red in bit 0 and blue in bit 2, the PC the reverse; the table swaps them and bit 3,
  // brightness, is carried over. Bright red 9 gives 4 | 8 = 12.
  if (ansi >= 0 && ansi < 16) return back[ansi & 7] | (ansi & 8);
  return -1;
}

std::vector<std::vector<Cell>> parse_sgr(const std::string& text) {
  std::vector<std::vector<Cell>> rows(1);
  // The pen outlives the newline, as colours stay in force until a later code changes them.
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
        // A bare ESC [ m has no parameters and means reset, the same as 0.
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
            // The 5 and the colour number are used up here; read as codes of their own, the 5 in
            // 38;5;130 would turn on blink.
            k += 2;
          }
        }
      }
      // For a sequence cut short j is the text's size, so this steps past the end and the loop
      // stops.
      i = j + 1;
      continue;
    }
    // The lead byte tells the length of the UTF-8 character: 0xC3 starts two bytes, 0xE2 three.
    std::size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    Cell cell = pen;
    cell.ch = text.substr(i, len);
    rows.back().push_back(cell);
    i += len;
  }
  return rows;
}

}  // namespace tmux
