// The help viewer.
//
// Help file format: UTF-8 text. A line "[TOPIC]" starts a topic (TOPIC is a
// procedure name such as MAIN, or KEYS for the key list); its text runs to
// the next topic line. Lines starting with '#' before the first topic are
// comments. A line "{KEYS}" stands for the list of named keys (the key
// table of screen/keys.cpp, with what each does and its alternate). F1 or
// Shift+F1 in any help window shows the KEYS topic (the list alone when the
// file has none); Esc there goes back to the screen's topic. A file named without a
// folder is looked up in the current directory, then in the folders the
// program gave with its name.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <sstream>
#include <string>
#include <vector>

#include "screen/keys.h"
#include "screen/model.h"

namespace screen {
namespace {

constexpr int kHeight = 21, kWidth = 72;  // the help window
constexpr int kTextRows = kHeight - 2, kTextCols = kWidth - 4;

// How a look for the help file in one place came out.
enum class Found { Yes, No, NotAFile };

// Opened without waiting and looked at before it is read: a FIFO or a
// device by the help file's name would hold the program, so only a regular
// file is read.
Found read_whole(const std::string& path, std::string& out) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) ? Found::NotAFile : Found::No;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return Found::NotAFile;
  }
  out.clear();
  char buf[8192];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return Found::Yes;
}

// The help file's text, from the first place that has something by its
// name; `where` is that place.
Found load(const std::string& name, const std::vector<std::string>& folders, std::string& text,
           std::string& where) {
  if (name.empty()) return Found::No;
  std::vector<std::string> places = {name};
  if (name.find('/') == std::string::npos) {
    for (const std::string& folder : folders) places.push_back(folder + "/" + name);
  }
  for (const std::string& p : places) {
    where = p;
    if (const Found f = read_whole(p, text); f != Found::No) return f;
  }
  return Found::No;
}

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string strip_end(std::string s) {
  while (!s.empty() && (s.back() == '\r' || s.back() == ' ' || s.back() == '\t')) s.pop_back();
  return s;
}

// The lines of a topic; false when the file has no such topic.
bool topic_lines(const std::string& text, const std::string& topic, std::vector<std::string>& lines) {
  std::istringstream in(text);
  std::string line;
  bool inside = false, found = false;
  const std::string want = upper(topic);
  while (std::getline(in, line)) {
    line = strip_end(line);
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      if (inside) break;
      if (upper(line.substr(1, line.size() - 2)) == want) inside = found = true;
      continue;
    }
    if (inside) lines.push_back(line);
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return found;
}

std::string expand_tabs(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '\t')
      out.append(8 - out.size() % 8, ' ');
    else
      out.push_back(c);
  }
  return out;
}

// The topic of the innermost window that names one.
std::string current_topic() {
  auto& ws = detail::state().windows;
  for (auto it = ws.rbegin(); it != ws.rend(); ++it)
    if (!(*it)->screen->help.empty()) return std::string((*it)->screen->help);
  return {};
}

// The title in the top border, the keys in the bottom one.
void title_and_hint(const detail::Window& w, const std::string& title) {
  const int top = w.top, left = w.left, bottom = w.top + kHeight - 1;
  std::string t = " " + title + " ";
  detail::put(top, left + (kWidth - static_cast<int>(t.size())) / 2, t, 0x1E);
  std::string hint = " Esc: close   F1: keys   Up Down PgUp PgDn Home End: scroll ";
  detail::put(bottom, left + (kWidth - static_cast<int>(hint.size())) / 2, hint, kNoColor);
}

}  // namespace

void set_help_file(std::string_view name, std::vector<std::string> folders) {
  detail::state().help_file = std::string(name);
  detail::state().help_folders = std::move(folders);
}

namespace detail {

namespace {

constexpr std::string_view kKeysTopic = "KEYS";

// The lines of a topic as the help window shows them (code page 437).
std::vector<std::string> topic_text(const std::string& topic) {
  State& st = state();
  std::vector<std::string> lines;
  std::string text;
  std::string where;
  const Found found = load(st.help_file, st.help_folders, text, where);
  if (found == Found::No) {
    lines = {"The help file " + (st.help_file.empty() ? std::string("(none named)") : st.help_file) +
                 " cannot be found.",
             "", "It is looked for in the current directory and beside the program."};
  } else if (found == Found::NotAFile) {
    lines = {"The help file " + where + " is not a regular file,", "so it is not read."};
  } else if (topic.empty() || !topic_lines(text, topic, lines)) {
    lines = {topic == kKeysTopic
                 ? std::string("{KEYS}")
                 : "There is no help on " + (topic.empty() ? std::string("this screen") : topic) + "."};
  }
  // The keys need no file.
  if (topic == kKeysTopic && found != Found::Yes) lines = {"{KEYS}"};
  std::vector<std::string> shown;
  for (const std::string& l : lines) {
    if (l != "{KEYS}") {
      shown.push_back(to_cp437(expand_tabs(l)));
      continue;
    }
    for (const key::KeyName& k : key::named_keys()) {
      if (k.what.empty()) continue;
      std::string name(k.name);
      std::string line =
          "  " + name + std::string(name.size() < 11 ? 11 - name.size() : 1, ' ') + std::string(k.what);
      if (const std::string alt = key::alternate_name(k.code); !alt.empty()) line += " (or " + alt + ")";
      shown.push_back(line);
    }
  }
  return shown;
}

}  // namespace

void open_help() {
  // clang-format off
  static const Screen help_box = {kHeight, kWidth, 0x1F, 3, 5, {
    box(1, 1, kHeight, kWidth, kNoColor, Line::kDouble),
  }, {}};
  // clang-format on
  State& st = state();
  const std::string screen_topic = current_topic();
  std::string topic = screen_topic;
  std::vector<std::string> lines = topic_text(topic);

  struct Guard {
    State& s;
    bool cursor_visible;
    ~Guard() {
      s.in_help = false;
      s.cursor_visible = cursor_visible;
    }
  } guard{st, st.cursor_visible};
  st.in_help = true;
  screen::Window win(help_box);
  const detail::Window& w = *top_window();
  st.cursor_visible = false;
  int count = 0, last_top = 0, first = 0;
  auto show_topic = [&](const std::string& t) {
    topic = t;
    lines = topic_text(topic);
    count = static_cast<int>(lines.size());
    last_top = std::max(0, count - kTextRows);
    first = 0;
    fill(w.top, w.left + 1, 1, kWidth - 2, 0xCD, help_box.fill);  // the old title off the border
    title_and_hint(w, "Help" + (topic.empty() ? std::string() : ": " + topic));
  };
  show_topic(screen_topic);
  for (;;) {
    fill(w.top + 1, w.left + 1, kTextRows, kWidth - 2, ' ', kNoColor);
    for (int i = 0; i < kTextRows && first + i < count; ++i) {
      std::string l = lines[static_cast<std::size_t>(first + i)];
      if (l.size() > static_cast<std::size_t>(kTextCols)) l.resize(static_cast<std::size_t>(kTextCols));
      put(w.top + 1 + i, w.left + 2, l, kNoColor);
    }
    int k = read_key(-1);
    switch (k) {
      case key::Esc:
        if (topic == kKeysTopic && screen_topic != kKeysTopic) {
          show_topic(screen_topic);
          break;
        }
        return;
      case key::CtrlEsc:
        return;
      case key::F1:
      case key::ShiftF1:
        if (topic != kKeysTopic) show_topic(std::string(kKeysTopic));
        break;
      case key::Up:
        first = std::max(first - 1, 0);
        break;
      case key::Down:
        first = std::min(first + 1, last_top);
        break;
      case key::PgUp:
        first = std::max(first - kTextRows, 0);
        break;
      case key::PgDn:
        first = std::min(first + kTextRows, last_top);
        break;
      case key::Home:
        first = 0;
        break;
      case key::End:
        first = last_top;
        break;
      default:
        break;
    }
  }
}

}  // namespace detail
}  // namespace screen
