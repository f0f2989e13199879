// A member list's own handling of its keys beside SQLite doing the same
// reads, on the same members (added in a permuted order), at 10^3, 10^4 and
// 10^6 members, each with a 16 MiB cache:
//   down      Down on the last row: the page scrolls by one member
//   pgdn      PgDn: the next page
//   ctrlpgdn  Ctrl+PgDn: the last page
//   locate    a typed name: the page at the first name not below it
// Ours is the real list of all members by name (A_NAME_TAB) on the screen
// service, with a backend that types the keys; the screen is drawn into the
// model as always, only the terminal is left out. SQLite is keyset
// pagination with prepared statements: WHERE (key, rowid) > (?, ?) ORDER BY
// key, rowid LIMIT n, and the mirror image for the last page. (The row value
// alone makes SQLite scan the whole index; "key >= ?" beside it lets it
// search, so the peer is measured at its best.)
//
// Then the bytes the real terminal receives, through a pseudo-terminal, for
// one Down on the last row and one PgDn, beside those of the whole list
// drawn anew.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "bench/store_members.h"
#include "bench/store_shape.h"
#include "screen/backend.h"
#include "screen/keys.h"
#include "screen/screen.h"
#include "store/records.h"
#include "store/testing.h"
#include "tables/tables.h"

using namespace shape;

namespace {

void setup_ours(long n) { setup_members(n, /*all_files=*/true); }

void open_ours(long n) {
  setup_ours(n);
  fs::current_path(dir_for(n));
  store::testing::reset();
  store::set_cache_bytes(kCacheKiB * 1024);
  if (!store::open(store::MBR)) std::exit(1);
}

// ---------------------------------------------------------------------------
// Ours: the keys of a case, typed into the list by a backend. An iteration
// is a group of keys that the benchmark times; between iterations the
// backend may type keys that are not timed (to go back to the first page
// before the end of the list is reached, or to empty the locator).

struct Script {
  std::vector<int> setup;                       // once, untimed
  std::vector<int> (*timed)(long k, long n);    // the keys of iteration k
  std::vector<int> (*between)(long k, long n);  // untimed keys after iteration k
};

class Typist : public screen::Backend {
 public:
  Typist(benchmark::State& st, const Script& s, long n) : st_(st), s_(s), n_(n) {
    pending_.assign(s.setup.begin(), s.setup.end());  // before the timing starts
  }
  void present(const screen::Cells&, int, int, bool) override {}
  void beep() override {}
  long hundredths() override { return clock_; }
  int read_key(int timeout_ms) override {
    if (timeout_ms >= 0) {  // a peek: the rest of a quickly typed group is waiting
      // (the screen service keeps a key it peeked at for the next read)
      if (!timed_.empty()) return take(timed_);
      if (!pending_.empty()) return take(pending_);
      clock_ += 60;  // the typing pause runs out at once
      return 0;
    }
    if (!timed_.empty()) return take(timed_);
    if (!pending_.empty()) return take(pending_);
    if (paused_) {
      st_.ResumeTiming();
      paused_ = false;
    } else if (k_ > 0 && s_.between != nullptr) {
      const std::vector<int> b = s_.between(k_ - 1, n_);
      if (!b.empty()) {
        st_.PauseTiming();
        paused_ = true;
        pending_.assign(b.begin(), b.end());
        return take(pending_);
      }
    }
    if (!st_.KeepRunning()) return key::CtrlEsc;
    const std::vector<int> t = s_.timed(k_++, n_);
    timed_.assign(t.begin(), t.end());
    return take(timed_);
  }

 private:
  static int take(std::deque<int>& q) {
    const int k = q.front();
    q.pop_front();
    return k;
  }
  benchmark::State& st_;
  const Script& s_;
  long n_;
  std::deque<int> pending_, timed_;
  bool paused_ = false;
  long k_ = 0;
  long clock_ = 0;
};

std::vector<int> one(int k) { return {k}; }

// Down on the last row; back to the top, untimed, before the end.
const Script kDown{{key::Down, key::Down, key::Down, key::Down, key::Down, key::Down, key::Down, key::Down,
                    key::Down, key::Down, key::Down, key::Down, key::Down, key::Down},
                   [](long, long) { return one(key::Down); },
                   [](long k, long n) {
                     if ((k + 1) % (n - 40) != 0) return std::vector<int>{};
                     std::vector<int> back{key::CtrlPgUp};
                     for (int i = 0; i < 14; ++i) back.push_back(key::Down);
                     return back;
                   }};
const Script kPgDn{
    {},
    [](long, long) { return one(key::PgDn); },
    [](long k, long n) { return (k + 1) % (n / 15 - 3) == 0 ? one(key::CtrlPgUp) : std::vector<int>{}; }};
const Script kCtrlPgDn{{}, [](long, long) { return one(key::CtrlPgDn); }, nullptr};
// A locate: the first 14 characters of a member's name ("Member00012345")
// typed quickly, located once, on the last of them (the typing pause sees
// the others waiting); then, untimed, Ctrl+PgUp empties the locator. The
// whole typed text is timed: a locate typed after a shorter one would find
// its pages already read.
constexpr std::size_t kTyped = 14;
std::string typed(long k, long n) { return member_name((k * 7919) % n + 1).substr(0, kTyped); }
const Script kLocate{{},
                     [](long k, long n) {
                       std::vector<int> keys;
                       for (unsigned char c : typed(k, n)) keys.push_back(c);
                       return keys;
                     },
                     [](long, long) { return one(key::CtrlPgUp); }};

void ours_case(benchmark::State& st, const Script& s) {
  const long n = st.range(0);
  open_ours(n);
  Typist t(st, s, n);
  screen::set_backend(&t);
  screen::run(A_NAME_TAB);
  screen::set_backend(nullptr);
  store::testing::reset();
}

void down_ours(benchmark::State& st) { ours_case(st, kDown); }
void pgdn_ours(benchmark::State& st) { ours_case(st, kPgDn); }
void ctrlpgdn_ours(benchmark::State& st) { ours_case(st, kCtrlPgDn); }
void locate_ours(benchmark::State& st) { ours_case(st, kLocate); }

// ---------------------------------------------------------------------------
// SQLite: the same reads, row by row into the columns a list row shows.

struct Sql {
  sqlite3* db = nullptr;
  sqlite3_stmt *after = nullptr, *last = nullptr, *at = nullptr;
  std::string key;  // the last row read
  sqlite3_int64 rowid = 0;
  explicit Sql(long n) {
    setup_sql(n);
    db = open_sql(dir_for(n));
    const char* cols = "SELECT rowid, name, hs, party, state, district, phone, fax FROM members ";
    sqlite3_prepare_v2(
        db,
        (std::string(cols) + "WHERE name COLLATE NOCASE >= ?1 AND (name COLLATE NOCASE, rowid) > (?1, ?2)"
                             " ORDER BY name COLLATE NOCASE, rowid LIMIT ?3")
            .c_str(),
        -1, &after, nullptr);
    sqlite3_prepare_v2(db,
                       (std::string(cols) + "ORDER BY name COLLATE NOCASE DESC, rowid DESC LIMIT 15").c_str(),
                       -1, &last, nullptr);
    sqlite3_prepare_v2(
        db,
        (std::string(cols) + "WHERE name COLLATE NOCASE >= ?1 ORDER BY name COLLATE NOCASE, rowid LIMIT 15")
            .c_str(),
        -1, &at, nullptr);
  }
  ~Sql() {
    sqlite3_finalize(after);
    sqlite3_finalize(last);
    sqlite3_finalize(at);
    sqlite3_close(db);
  }
  // Steps a statement to its end, keeping the last row's key; the rows read.
  int rows(sqlite3_stmt* s) {
    int got = 0;
    while (sqlite3_step(s) == SQLITE_ROW) {
      ++got;
      rowid = sqlite3_column_int64(s, 0);
      key = reinterpret_cast<const char*>(sqlite3_column_text(s, 1));
      for (int c = 2; c < 8; ++c) benchmark::DoNotOptimize(sqlite3_column_text(s, c));
    }
    sqlite3_reset(s);
    return got;
  }
  int page_after(int limit) {
    sqlite3_bind_text(after, 1, key.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(after, 2, rowid);
    sqlite3_bind_int(after, 3, limit);
    return rows(after);
  }
  void first_page() {
    key.clear();
    rowid = 0;
    page_after(15);
  }
};

void down_sql(benchmark::State& st) {
  Sql q(st.range(0));
  q.first_page();
  for (auto _ : st)
    if (q.page_after(1) == 0) {
      st.PauseTiming();
      q.first_page();
      st.ResumeTiming();
    }
}
void pgdn_sql(benchmark::State& st) {
  Sql q(st.range(0));
  q.first_page();
  for (auto _ : st)
    if (q.page_after(15) < 15) {
      st.PauseTiming();
      q.first_page();
      st.ResumeTiming();
    }
}
void ctrlpgdn_sql(benchmark::State& st) {
  Sql q(st.range(0));
  for (auto _ : st) q.rows(q.last);
}
void locate_sql(benchmark::State& st) {
  const long n = st.range(0);
  Sql q(n);
  long k = 0;
  for (auto _ : st) {
    const std::string name = typed(k++, n);
    sqlite3_bind_text(q.at, 1, name.c_str(), -1, SQLITE_TRANSIENT);
    q.rows(q.at);
  }
}

// ---------------------------------------------------------------------------
// Bytes through a pseudo-terminal.

struct Pty {
  int fd = -1;
  pid_t pid = -1;
  std::string drain(int quiet_ms = 300) {
    std::string out;
    char buf[4096];
    for (;;) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, quiet_ms) <= 0) return out;
      const ssize_t got = read(fd, buf, sizeof buf);
      if (got <= 0) return out;
      out.append(buf, static_cast<std::size_t>(got));
    }
  }
  std::size_t send(const std::string& keys, int quiet_ms = 300) {
    if (write(fd, keys.data(), keys.size()) < 0) return 0;
    return drain(quiet_ms).size();
  }
};

// The program on the 10^3 files in a pty of 80x25: the bytes for one Down
// on the last row, one PgDn, and the list drawn anew (Esc and Enter).
void terminal_bytes(const std::string& program) {
  setup_ours(1000);
  store::testing::reset();
  winsize ws{25, 80, 0, 0};
  Pty t;
  t.pid = forkpty(&t.fd, nullptr, nullptr, &ws);
  if (t.pid == 0) {
    fs::current_path(dir_for(1000));
    setenv("TERM", "xterm-256color", 1);
    setenv("LAWDESK_OWNER", kOwner, 1);
    setenv("ESCDELAY", "25", 1);
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  t.drain(1500);
  t.send("\r");              // Members
  t.send("\x1b[B\x1b[B\r");  // " Both ", all members by name
  for (int i = 0; i < 14; ++i) t.send("\x1b[B", 60);
  t.drain();
  const std::size_t down = t.send("\x1b[B", 700);
  const std::size_t pgdn = t.send("\x1b[6~", 700);
  const std::size_t redraw = t.send("\x1b", 700) + t.send("\r", 700);  // out to the menu and in again
  t.send("\x1d");                                                      // Ctrl+]: leave at once
  t.send("\x1d");
  t.send("\x1d");
  kill(t.pid, SIGTERM);
  waitpid(t.pid, nullptr, 0);
  close(t.fd);
  std::printf("\nbytes the terminal receives (all members by name, 80x25, xterm-256color):\n");
  std::printf("  Down on the last row (one-row scroll)   %6zu\n", down);
  std::printf("  PgDn (the next page)                    %6zu\n", pgdn);
  std::printf("  the list left and drawn anew            %6zu\n", redraw);
}

}  // namespace

int main(int argc, char** argv) {
  store::testing::fast_keys();
  store::set_owner(kOwner);
  if (!make_root()) return 1;
  const fs::path start = fs::current_path();
  // The program beside this one (scripts/bench builds it too).
  const std::string self = fs::absolute(argv[0]).string();
  const std::string program = self.substr(0, self.rfind('/') + 1) + "lawdesk";
  const bool bytes = access(program.c_str(), X_OK) == 0;

  struct Pair {
    const char* name;
    void (*ours)(benchmark::State&);
    void (*sql)(benchmark::State&);
  };
  const Pair pairs[] = {{"down", down_ours, down_sql},
                        {"pgdn", pgdn_ours, pgdn_sql},
                        {"ctrlpgdn", ctrlpgdn_ours, ctrlpgdn_sql},
                        {"locate", locate_ours, locate_sql}};
  for (long n : kSizes)
    for (const Pair& p : pairs) {
      benchmark::RegisterBenchmark((std::string(p.name) + "/ours").c_str(), p.ours)
          ->Arg(n)
          ->Unit(benchmark::kMicrosecond);
      benchmark::RegisterBenchmark((std::string(p.name) + "/sqlite").c_str(), p.sql)
          ->Arg(n)
          ->Unit(benchmark::kMicrosecond);
    }
  benchmark::Initialize(&argc, argv);
  Collector reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  std::printf("\n%-10s %9s %14s %14s %12s\n", "figure", "members", "ours", "SQLite", "ours/SQLite");
  for (const auto& f : reporter.figures) {
    if (f.side != "ours") continue;
    for (const auto& g : reporter.figures)
      if (g.side == "sqlite" && g.what == f.what && g.members == f.members)
        std::printf("%-10s %9ld %11.3f %-2s %11.3f %-2s %12.3f\n", f.what.c_str(), f.members, f.value,
                    f.unit.c_str(), g.value, g.unit.c_str(), f.value / g.value);
  }
  if (bytes) terminal_bytes(program);
  fs::current_path(start);
  store::testing::reset();
  fs::remove_all(g_root);
  return 0;
}
