// A member list (all members by name) over 10^3, 10^4 and 10^6 members:
// the engine's own handling of
//   a  Down with the bar on the last row (the list scrolls by one)
//   b  PgDn
//   c  Ctrl+PgDn (the last page)
//   d  a locate (typed text, then the typing pause runs out)
// beside SQLite on the same records, in the same run, by keyset pagination
// with prepared statements (the name index, the row id as the tie-break):
// once as it comes, taking its file lock around every statement, and once
// holding it for the run, as ours does.
// Every run of the list starts at a random place, so that no run finds the
// pages of the one before it in the cache.
//
// Then the bytes the real terminal receives, through a pty, for one Down
// at the last row and for one PgDn, beside the bytes of drawing the list.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "bench/store_ours.h"
#include "bench/store_shape.h"
#include "browse/browses.h"
#include "screen/backend.h"
#include "screen/keys.h"
#include "screen/screen.h"

using namespace shape;

namespace {

using Clock = std::chrono::steady_clock;

// Keys from a script. An entry either starts the timing when it is read, or
// is a pause: no key comes, and the clock moves past the typing pause. The
// timing stops when the program next reads a key after a pause: the key
// before it, or the locate the pause lets go, has then been handled, the
// page drawn into the screen model and the next key asked for.
class Script : public screen::Backend {
 public:
  struct Entry {
    int key;  // 0: a pause
    bool timed;
  };
  explicit Script(std::vector<Entry> entries) : entries_(std::move(entries)) {}

  void present(const screen::Cells&, int, int, bool) override {}
  int read_key(int) override {
    if (timing_ && paused_) {
      total_ += Clock::now() - since_;
      timing_ = paused_ = false;
    }
    if (at_ == entries_.size()) return key::Esc;  // leave the list
    const Entry e = entries_[at_++];
    if (e.timed) {
      timing_ = true;
      paused_ = false;
      ++timed_;
      since_ = Clock::now();
    }
    if (e.key == 0) {
      clock_ += 60;
      paused_ = timing_;
    }
    return e.key;
  }
  void beep() override { ++beeps_; }
  long hundredths() override { return clock_; }

  double seconds() const { return std::chrono::duration<double>(total_).count(); }
  long timed() const { return timed_; }
  long beeps() const { return beeps_; }

 private:
  std::vector<Entry> entries_;
  std::size_t at_ = 0;
  long clock_ = 0;
  bool timing_ = false, paused_ = false;
  Clock::time_point since_;
  Clock::duration total_{};
  long timed_ = 0, beeps_ = 0;
};

void type(std::vector<Script::Entry>& s, const std::string& text) {
  for (char c : text) s.push_back({static_cast<unsigned char>(c), false});
}
void clear_typed(std::vector<Script::Entry>& s, const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) s.push_back({key::Backspace, false});
}

// Where a run starts: a member's name, typed and located (not timed).
void go_to(std::vector<Script::Entry>& s, const std::string& name) {
  type(s, name);
  s.push_back({0, false});
  clear_typed(s, name);
  s.push_back({0, false});
}

enum Move { kDown, kPgDn, kLastPage, kLocate };

// How many timed moves one run makes at n members.
long moves(Move m, long n) {
  switch (m) {
    case kDown:
      return std::min(1000L, n / 4);
    case kPgDn:
      return std::min(200L, n / 60);
    case kLastPage:
      return 100;
    case kLocate:
      return 200;
  }
  return 0;
}

// The first name of a run, drawn so that a whole run stays inside the list.
std::string start_name(std::mt19937& rng, long n) {
  return member_name(static_cast<long>(rng() % static_cast<unsigned>(n / 2)) + 1);
}

void ours_moves(benchmark::State& st, Move m) {
  const long n = st.range(0), k = moves(m, n);
  ours(n);
  std::mt19937 rng(static_cast<unsigned>(m) + 11);
  long beeps = 0;
  for (auto _ : st) {
    std::vector<Script::Entry> s;
    go_to(s, start_name(rng, n));
    if (m == kDown)
      for (int i = 1; i < 15; ++i) s.insert(s.end(), {{key::Down, false}, {0, false}});
    for (long i = 0; i < k; ++i) {
      switch (m) {
        case kDown:
          s.insert(s.end(), {{key::Down, true}, {0, false}});
          break;
        case kPgDn:
          s.insert(s.end(), {{key::PgDn, true}, {0, false}});
          break;
        case kLastPage:
          s.insert(s.end(), {{key::CtrlPgDn, true}, {0, false}, {key::CtrlPgUp, false}, {0, false}});
          break;
        case kLocate: {
          const std::string name = member_name(static_cast<long>(rng() % static_cast<unsigned>(n)) + 1);
          type(s, name);
          s.push_back({0, true});
          clear_typed(s, name);
          break;
        }
      }
    }
    Script script(std::move(s));
    screen::set_backend(&script);
    screen::run(A_NAME_TAB);
    screen::set_backend(nullptr);
    if (script.timed() != k) {
      st.SkipWithError("the list ended before its keys did");
      break;
    }
    beeps += script.beeps();
    st.SetIterationTime(script.seconds() / static_cast<double>(k));
  }
  if (beeps != 0) st.SkipWithError("a move beeped: it went past the end of the list");
  store::testing::reset();
}

// The SQL peer: a page is the rows after (or before) the last one shown.
constexpr const char* kColumns = "rowid, name, hs, party, state, district, phone, fax";

struct Peer {
  explicit Peer(long n)
      : after(n, (std::string("SELECT ") + kColumns +
                  " FROM members WHERE name >= ?1 COLLATE NOCASE AND (name COLLATE NOCASE > ?1 OR rowid > ?2)"
                  " ORDER BY name COLLATE NOCASE, rowid LIMIT ?3")
                     .c_str()),
        at(n, (std::string("SELECT ") + kColumns +
               " FROM members WHERE name >= ?1 COLLATE NOCASE ORDER BY name COLLATE NOCASE, rowid LIMIT ?2")
                  .c_str()),
        last(n, (std::string("SELECT ") + kColumns +
                 " FROM members ORDER BY name COLLATE NOCASE DESC, rowid DESC LIMIT 15")
                    .c_str()) {}
  Sql after, at, last;
  std::string name;  // of the last row read
  std::int64_t rowid = 0;
  int rows = 0;

  // Steps one statement, keeping the last row; the rows a page would show.
  void read(Sql& q) {
    rows = 0;
    while (sqlite3_step(q.q()) == SQLITE_ROW) {
      rowid = sqlite3_column_int64(q.q(), 0);
      name = reinterpret_cast<const char*>(sqlite3_column_text(q.q(), 1));
      for (int c = 2; c < 8; ++c) benchmark::DoNotOptimize(sqlite3_column_text(q.q(), c));
      ++rows;
    }
    sqlite3_reset(q.q());
  }
  void locate(const std::string& text, int limit) {
    sqlite3_bind_text(at.q(), 1, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int(at.q(), 2, limit);
    read(at);
  }
  void forward(int limit) {
    const std::string from = name;
    sqlite3_bind_text(after.q(), 1, from.c_str(), static_cast<int>(from.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(after.q(), 2, rowid);
    sqlite3_bind_int(after.q(), 3, limit);
    read(after);
  }
};

void sql_moves(benchmark::State& st, Move m, bool held) {
  const long n = st.range(0), k = moves(m, n);
  setup_sql(n);
  g_held = held;
  Peer p(n);
  g_held = false;
  std::mt19937 rng(static_cast<unsigned>(m) + 11);
  for (auto _ : st) {
    p.locate(start_name(rng, n), 15);  // the first page of the run
    Clock::duration total{};
    for (long i = 0; i < k; ++i) {
      std::string name;
      if (m == kLocate) name = member_name(static_cast<long>(rng() % static_cast<unsigned>(n)) + 1);
      const auto t0 = Clock::now();
      switch (m) {
        case kDown:
          p.forward(1);
          break;
        case kPgDn:
          p.forward(15);
          break;
        case kLastPage:
          p.read(p.last);
          break;
        case kLocate:
          p.locate(name, 15);
          break;
      }
      total += Clock::now() - t0;
      if (p.rows == 0) {
        st.SkipWithError("the peer read no rows");
        return;
      }
    }
    st.SetIterationTime(std::chrono::duration<double>(total).count() / static_cast<double>(k));
  }
}

template <Move M>
void ours_case(benchmark::State& st) {
  ours_moves(st, M);
}
template <Move M>
void sql_case(benchmark::State& st) {
  sql_moves(st, M, false);
}
template <Move M>
void held_case(benchmark::State& st) {
  sql_moves(st, M, true);
}

// ---------------------------------------------------------------------------
// The real terminal: the program on a pty of 25 rows by 80 columns.

class Pty {
 public:
  explicit Pty(const fs::path& dir) {
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    pid_ = forkpty(&fd_, nullptr, nullptr, &ws);
    if (pid_ == 0) {
      if (chdir(dir.c_str()) != 0) _exit(127);
      setenv("TERM", "xterm-256color", 1);
      setenv("LAWDESK_OWNER", kOwner, 1);
      unsetenv("NO_COLOR");
      execl(LAWDESK_BINARY, LAWDESK_BINARY, static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~Pty() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    if (fd_ >= 0) close(fd_);
  }
  bool started() const { return pid_ > 0; }

  // Sends keys, then counts what arrives until the terminal has been quiet
  // for the given time (well past the typing pause).
  long send(const std::string& keys, int quiet_ms = 900) {
    if (!keys.empty() && write(fd_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) return -1;
    long bytes = 0;
    char buf[4096];
    for (;;) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, quiet_ms) <= 0) return bytes;
      const ssize_t got = read(fd_, buf, sizeof buf);
      if (got <= 0) return bytes;
      bytes += got;
      screen_.append(buf, static_cast<std::size_t>(got));
    }
  }
  const std::string& output() const { return screen_; }

 private:
  pid_t pid_ = -1;
  int fd_ = -1;
  std::string screen_;
};

// The bundled roster in a folder of its own, imported by the program.
fs::path roster_dir() {
  const fs::path dir = g_root / "roster";
  fs::create_directories(dir);
  const std::string cmd = "cd '" + dir.string() + "' && LAWDESK_OWNER=" + kOwner +
                          " '" LAWDESK_BINARY "' --import-roster >/dev/null 2>&1";
  if (std::system(cmd.c_str()) != 0) return {};
  return dir;
}

long g_down = -1, g_page = -1, g_list = -1;

void terminal_bytes(benchmark::State& st) {
  const fs::path dir = roster_dir();
  if (dir.empty()) {
    st.SkipWithError("the roster import failed");
    return;
  }
  long down = 0, page = 0, list = 0;
  for (auto _ : st) {
    Pty t(dir);
    if (!t.started()) {
      st.SkipWithError("no pty");
      return;
    }
    t.send("");                                          // the main menu
    t.send("\r");                                        // the members menu
    list = t.send("\r");                                 // the senators' list, drawn whole
    for (int i = 1; i < 15; ++i) t.send("\x1b[B", 120);  // the bar to the last row
    t.send("", 900);
    down = t.send("\x1b[B");   // Down at the last row
    page = t.send("\x1b[6~");  // PgDn
    if (t.output().find("U.S. Senators") == std::string::npos) {
      st.SkipWithError("the senators' list did not show");
      return;
    }
  }
  g_down = down;
  g_page = page;
  g_list = list;
  st.counters["down_at_last_row_bytes"] = static_cast<double>(down);
  st.counters["pgdn_bytes"] = static_cast<double>(page);
  st.counters["list_drawn_bytes"] = static_cast<double>(list);
}

}  // namespace

int main(int argc, char** argv) {
  const char* figures = take_figures_path(argc, argv);
  store::testing::fast_keys();
  if (!make_root()) return 1;
  const fs::path start = fs::current_path();

  struct Case {
    const char* name;
    void (*ours)(benchmark::State&);
    void (*sql)(benchmark::State&);
    void (*held)(benchmark::State&);
  };
  // clang-format off
  const Case cases[] = {
    {"a_down_at_last_row", ours_case<kDown>,     sql_case<kDown>, held_case<kDown>},
    {"b_pgdn",             ours_case<kPgDn>,     sql_case<kPgDn>, held_case<kPgDn>},
    {"c_ctrl_pgdn",        ours_case<kLastPage>, sql_case<kLastPage>, held_case<kLastPage>},
    {"d_locate",           ours_case<kLocate>,   sql_case<kLocate>, held_case<kLocate>},
  };
  // clang-format on
  for (long n : kSizes) {
    for (const Case& c : cases) {
      const std::pair<const char*, void (*)(benchmark::State&)> sides[] = {
          {"/ours", c.ours}, {"/sqlite", c.sql}, {"/sqlite_held", c.held}};
      for (const auto& [side, fn] : sides) {
        auto* b = benchmark::RegisterBenchmark((std::string(c.name) + side).c_str(), fn);
        // Each iteration is one run of the list, its time that of one move.
        b->Arg(n)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(5)->Repetitions(3);
      }
    }
  }
  benchmark::RegisterBenchmark("e_terminal_bytes", terminal_bytes)
      ->Iterations(1)
      ->Unit(benchmark::kMillisecond);

  benchmark::Initialize(&argc, argv);
  Collector reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  fs::current_path(start);
  store::testing::reset();
  fs::remove_all(g_root);
  if (figures && !reporter.write(figures)) return 1;

  // SQLite as it comes, and holding its file lock for the run as ours does.
  std::printf("\n%-20s %8s %12s %12s %12s %12s %12s\n", "figure (one move)", "members", "ours", "SQLite",
              "SQLite held", "ours/SQLite", "ours/held");
  auto find = [&](const Collector::Figure& f, const char* side) -> const Collector::Figure* {
    for (const auto& g : reporter.figures)
      if (g.side == side && g.what == f.what && g.members == f.members) return &g;
    return nullptr;
  };
  for (const auto& f : reporter.figures) {
    if (f.side != "ours") continue;
    const auto* plain = find(f, "sqlite");
    const auto* held = find(f, "sqlite_held");
    if (!plain || !held) continue;
    std::printf("%-20s %8ld %9.3f %-2s %9.3f %-2s %9.3f %-2s %12.3f %12.3f\n", f.what.c_str(), f.members,
                f.value, f.unit.c_str(), plain->value, plain->unit.c_str(), held->value, held->unit.c_str(),
                f.value / plain->value, f.value / held->value);
  }
  if (g_list >= 0)
    std::printf("\nbytes to the terminal: Down at the last row %ld, PgDn %ld, the list drawn whole %ld\n",
                g_down, g_page, g_list);
  return 0;
}
