// The committee side's two lists beside SQLite doing the same reads, on the
// same records, at 10^3 and 10^6 members with about four seats a member:
//   chamber   SEN_COM_TAB opened on a committee of 50 members and paged
//             through (the first page, PgDn, PgDn, Esc), the committee's
//             name read for the title at every pass
//   member    VIEW_COMMS for a member on 10 committees: the member lookup
//             opens on the member and Enter picks it, the first page of 9
//             seats with each seat's committee read by its number, PgDn to
//             the tenth, Esc
// Ours is the real procedures on the screen service, with a backend that
// types the keys; SQLite has an index on (committee, member name) and one
// on (member, committee name), and joins the committees for their names. The
// peer runs twice: as it locks by default ("sqlite": its file lock taken and
// given back around every statement) and holding its lock for the run as
// ours does ("sqlite_held").
//
// A membership holds a five-digit member number, so only the first 99,999
// members can hold seats: at 10^6 members the seats are those of members 1
// to 99,999, four each (the committee of 50 and the member of 10 apart).

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "bench/store_members.h"
#include "bench/store_shape.h"
#include "screen/backend.h"
#include "screen/keys.h"
#include "screen/screen.h"
#include "state/globals.h"
#include "store/records.h"
#include "store/testing.h"
#include "tables/tables.h"

using namespace shape;

namespace {

constexpr long kViewSizes[] = {1000, 1000000};
constexpr int kCommittees = 500;
constexpr int kBigCommittee = 1;    // 50 members: members 2..51
constexpr long kBusyMember = 1;     // 10 committees: 2..11
constexpr long kMaxSeated = 99999;  // the largest member number a seat can hold

std::string committee_name(int c) {
  char b[64];
  std::snprintf(b, sizeof b, "Committee %03d on Subjects of Interest", (c * 337) % 1000);
  return b;
}

// The committees of member m (m > 1): four, distinct, none of them the
// committee of 50 unless m is one of its members.
std::vector<int> seats_of(long m) {
  if (m == kBusyMember) return {2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  std::vector<int> s;
  if (m >= 2 && m <= 51) s.push_back(kBigCommittee);
  for (int k = 0; s.size() < 4; ++k) {
    const int c = 2 + static_cast<int>((m * 131 + k * 97) % (kCommittees - 1));
    bool again = false;
    for (int t : s) again = again || t == c;
    if (!again) s.push_back(c);
  }
  return s;
}

long seated(long n) { return n < kMaxSeated ? n : kMaxSeated; }

// ---------------------------------------------------------------------------
// The records: our files and the SQL peer's.

void setup_ours(long n) {
  static std::map<long, bool> done;
  if (done[n]) return;
  done[n] = true;
  setup_members(n, /*all_files=*/true);
  fs::current_path(dir_for(n));
  store::testing::reset();
  store::testing::set_cache_frames(8192);
  if (!store::open(store::MBR) || !store::open(store::COM) || !store::open(store::JOI)) std::exit(1);
  const Names names(n);
  store::begin_transaction("TRANSACT");
  for (int c = 1; c <= kCommittees; ++c) {
    store::clear(store::COM);
    store::COM.NUMBER = c;
    store::COM.NAME = committee_name(c);
    store::COM.HSJ = "S";
    store::add(store::COM);
    if (store::errorcode() != 0) std::exit(1);
  }
  for (long m = 1; m <= seated(n); ++m) {
    const std::string name = names.of(m);
    for (int c : seats_of(m)) {
      store::clear(store::JOI);
      store::JOI.MBR_NUMBER = static_cast<std::int32_t>(m);
      store::JOI.COM_NUMBER = c;
      store::JOI.CONG_NAME = name;
      store::JOI.COMM_NAME = committee_name(c);
      store::add(store::JOI);
      if (store::errorcode() != 0) {
        std::fprintf(stderr, "setup seat %ld/%d: %s\n", m, c, std::string(store::error()).c_str());
        std::exit(1);
      }
    }
  }
  store::commit();
  store::testing::reset();
  store::set_cache_bytes(kCacheKiB * 1024);
}

void setup_peer(long n) {
  static std::map<long, bool> done;
  if (done[n]) return;
  done[n] = true;
  setup_sql(n);
  sqlite3* db = open_sql(dir_for(n));
  exec(db,
       "CREATE TABLE committees(number INTEGER PRIMARY KEY, name TEXT, hsj TEXT);"
       "CREATE TABLE seats(com INTEGER, mbr INTEGER, cong_name TEXT, comm_name TEXT);"
       "BEGIN;");
  sqlite3_stmt *com = nullptr, *seat = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO committees VALUES(?,?,'S')", -1, &com, nullptr);
  sqlite3_prepare_v2(db, "INSERT INTO seats VALUES(?,?,?,?)", -1, &seat, nullptr);
  for (int c = 1; c <= kCommittees; ++c) {
    sqlite3_bind_int(com, 1, c);
    sqlite3_bind_text(com, 2, committee_name(c).c_str(), -1, SQLITE_TRANSIENT);
    check(sqlite3_step(com), db);
    sqlite3_reset(com);
  }
  const Names names(n);
  for (long m = 1; m <= seated(n); ++m) {
    const std::string name = names.of(m);
    for (int c : seats_of(m)) {
      sqlite3_bind_int(seat, 1, c);
      sqlite3_bind_int64(seat, 2, m);
      sqlite3_bind_text(seat, 3, name.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(seat, 4, committee_name(c).substr(0, 50).c_str(), -1, SQLITE_TRANSIENT);
      check(sqlite3_step(seat), db);
      sqlite3_reset(seat);
    }
  }
  sqlite3_finalize(com);
  sqlite3_finalize(seat);
  exec(db,
       "CREATE UNIQUE INDEX by_committee ON seats(com, cong_name COLLATE NOCASE);"
       "CREATE UNIQUE INDEX by_mem ON seats(mbr, comm_name COLLATE NOCASE);"
       "COMMIT;");
  sqlite3_close(db);
}

// ---------------------------------------------------------------------------
// Ours: a procedure opened again and again, the keys of one opening typed
// into it for each iteration.

class Typist : public screen::Backend {
 public:
  Typist(benchmark::State& st, std::vector<int> keys) : st_(st), keys_(std::move(keys)) {}
  void present(const screen::Cells&, int, int, bool) override {}
  void beep() override { ++beeps; }
  long hundredths() override { return clock_; }
  int read_key(int timeout_ms) override {
    if (timeout_ms >= 0) {  // a peek
      if (!queue_.empty()) return take();
      clock_ += 60;
      return 0;
    }
    if (!queue_.empty()) return take();
    if (done || !st_.KeepRunning()) {  // out of every screen the view opened
      done = true;
      return key::CtrlEsc;
    }
    queue_.assign(keys_.begin(), keys_.end());
    return take();
  }
  bool done = false;
  int beeps = 0;

 private:
  int take() {
    const int k = queue_.front();
    queue_.pop_front();
    return k;
  }
  benchmark::State& st_;
  std::vector<int> keys_;
  std::deque<int> queue_;
  long clock_ = 0;
};

Typist* g_typist = nullptr;
screen::Procedure g_view = nullptr;

// Opens the view until the benchmark has its iterations.
void again_and_again() {
  while (!g_typist->done) g_view();
}

void ours_case(benchmark::State& st, screen::Procedure view, std::vector<int> keys) {
  const long n = st.range(0);
  setup_ours(n);
  fs::current_path(dir_for(n));
  store::testing::reset();
  store::set_cache_bytes(kCacheKiB * 1024);
  if (!store::open(store::MBR) || !store::open(store::COM) || !store::open(store::JOI)) std::exit(1);
  G_ACTION = 0;
  G_COM_CHOSEN = 1;  // as A_COM_TAB has it: the chamber view looks nothing up
  G_COM_NUMBER = kBigCommittee;
  G_MBR_NUMBER = static_cast<std::int32_t>(kBusyMember);
  Typist t(st, std::move(keys));
  g_typist = &t;
  g_view = view;
  screen::set_backend(&t);
  screen::run(again_and_again);
  screen::set_backend(nullptr);
  if (t.beeps != 0) st.SkipWithError("the view beeped");
  G_COM_CHOSEN = 0;
  store::testing::reset();
}

void chamber_ours(benchmark::State& st) { ours_case(st, SEN_COM_TAB, {key::PgDn, key::PgDn, key::Esc}); }
void member_ours(benchmark::State& st) { ours_case(st, VIEW_COMMS, {key::Enter, key::PgDn, key::Esc}); }

// ---------------------------------------------------------------------------
// SQLite: the same reads, row by row into the columns the rows show.

struct Peer {
  sqlite3* db = nullptr;
  std::vector<sqlite3_stmt*> all;
  sqlite3_stmt* prepare(const char* sql) {
    sqlite3_stmt* s = nullptr;
    check(sqlite3_prepare_v2(db, sql, -1, &s, nullptr), db);
    all.push_back(s);
    return s;
  }
  explicit Peer(long n) {
    setup_peer(n);
    db = open_sql(dir_for(n));
  }
  ~Peer() {
    for (sqlite3_stmt* s : all) sqlite3_finalize(s);
    sqlite3_close(db);
  }
  // Steps to the end, touching every column; the rows read and the last
  // row's text column `key`.
  int rows(sqlite3_stmt* s, int columns, std::string* key = nullptr, int key_column = 0) {
    int got = 0;
    while (sqlite3_step(s) == SQLITE_ROW) {
      ++got;
      for (int c = 0; c < columns; ++c) benchmark::DoNotOptimize(sqlite3_column_text(s, c));
      if (key) *key = reinterpret_cast<const char*>(sqlite3_column_text(s, key_column));
    }
    sqlite3_reset(s);
    return got;
  }
};

void chamber_peer(benchmark::State& st, Peer& p) {
  sqlite3_stmt* title = p.prepare("SELECT name FROM committees WHERE number = ?1");
  sqlite3_stmt* first = p.prepare(
      "SELECT cong_name, rowid FROM seats WHERE com = ?1 ORDER BY cong_name COLLATE NOCASE LIMIT 19");
  sqlite3_stmt* next = p.prepare(
      "SELECT cong_name, rowid FROM seats WHERE com = ?1 AND cong_name > ?2 COLLATE NOCASE"
      " ORDER BY cong_name COLLATE NOCASE LIMIT 19");
  int shown = 0;
  for (auto _ : st) {
    std::string last;
    sqlite3_bind_int(title, 1, kBigCommittee);
    p.rows(title, 1);
    sqlite3_bind_int(first, 1, kBigCommittee);
    shown = p.rows(first, 2, &last);
    for (int page = 0; page < 2; ++page) {
      sqlite3_bind_int(title, 1, kBigCommittee);
      p.rows(title, 1);
      sqlite3_bind_int(next, 1, kBigCommittee);
      sqlite3_bind_text(next, 2, last.c_str(), -1, SQLITE_TRANSIENT);
      shown += p.rows(next, 2, &last);
    }
  }
  if (shown != 50) st.SkipWithError("the committee does not have 50 members");
}

void member_peer(benchmark::State& st, Peer& p) {
  sqlite3_stmt* by_number = p.prepare("SELECT name FROM members WHERE number = ?1");
  sqlite3_stmt* names = p.prepare(
      "SELECT name, rowid FROM members WHERE name >= ?1 COLLATE NOCASE ORDER BY name COLLATE NOCASE LIMIT "
      "14");
  sqlite3_stmt* first = p.prepare(
      "SELECT c.hsj, c.name, s.comm_name FROM seats s LEFT JOIN committees c ON c.number = s.com"
      " WHERE s.mbr = ?1 ORDER BY s.comm_name COLLATE NOCASE LIMIT 9");
  sqlite3_stmt* next = p.prepare(
      "SELECT c.hsj, c.name, s.comm_name FROM seats s LEFT JOIN committees c ON c.number = s.com"
      " WHERE s.mbr = ?1 AND s.comm_name > ?2 COLLATE NOCASE ORDER BY s.comm_name COLLATE NOCASE LIMIT 9");
  int shown = 0;
  for (auto _ : st) {
    // The lookup: the member by number, the page of names at it.
    std::string name, last;
    sqlite3_bind_int64(by_number, 1, kBusyMember);
    p.rows(by_number, 1, &name);
    sqlite3_bind_text(names, 1, name.c_str(), -1, SQLITE_TRANSIENT);
    p.rows(names, 2);
    // The view: the member's name for the title, the first page, the next.
    sqlite3_bind_int64(by_number, 1, kBusyMember);
    p.rows(by_number, 1);
    sqlite3_bind_int64(first, 1, kBusyMember);
    shown = p.rows(first, 3, &last, 2);
    sqlite3_bind_int64(by_number, 1, kBusyMember);
    p.rows(by_number, 1);
    sqlite3_bind_int64(next, 1, kBusyMember);
    sqlite3_bind_text(next, 2, last.c_str(), -1, SQLITE_TRANSIENT);
    shown += p.rows(next, 3);
  }
  if (shown != 10) st.SkipWithError("the member does not have 10 committees");
}

// The peer as it locks by default (its file lock taken and given back around
// every statement), and holding its lock for the run as ours does.
template <void (*Case)(benchmark::State&, Peer&), bool Held>
void peer_case(benchmark::State& st) {
  g_held = Held;
  {
    Peer p(st.range(0));
    Case(st, p);
  }
  g_held = false;
}

}  // namespace

int main(int argc, char** argv) {
  store::testing::fast_keys();
  store::set_owner(kOwner);
  if (!make_root()) return 1;
  const fs::path start = fs::current_path();
  const char* figures = take_figures_path(argc, argv);

  struct Pair {
    const char* name;
    void (*ours)(benchmark::State&);
    void (*sql)(benchmark::State&);
    void (*held)(benchmark::State&);
  };
  const Pair pairs[] = {
      {"chamber", chamber_ours, peer_case<chamber_peer, false>, peer_case<chamber_peer, true>},
      {"member", member_ours, peer_case<member_peer, false>, peer_case<member_peer, true>}};
  for (long n : kViewSizes)
    for (const Pair& p : pairs) {
      benchmark::RegisterBenchmark((std::string(p.name) + "/ours").c_str(), p.ours)
          ->Arg(n)
          ->Unit(benchmark::kMicrosecond);
      benchmark::RegisterBenchmark((std::string(p.name) + "/sqlite").c_str(), p.sql)
          ->Arg(n)
          ->Unit(benchmark::kMicrosecond);
      benchmark::RegisterBenchmark((std::string(p.name) + "/sqlite_held").c_str(), p.held)
          ->Arg(n)
          ->Unit(benchmark::kMicrosecond);
    }
  benchmark::Initialize(&argc, argv);
  Collector reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  std::printf("\n%-10s %9s %14s %-12s %14s %12s\n", "figure", "members", "ours", "peer", "peer's",
              "ours/peer");
  for (const auto& f : reporter.figures) {
    if (f.side != "ours") continue;
    for (const auto& g : reporter.figures)
      if (g.side != "ours" && g.what == f.what && g.members == f.members)
        std::printf("%-10s %9ld %11.3f %-2s %-12s %11.3f %-2s %12.3f\n", f.what.c_str(), f.members, f.value,
                    f.unit.c_str(), g.side.c_str(), g.value, g.unit.c_str(), f.value / g.value);
  }
  if (figures != nullptr && !reporter.write(figures)) std::fprintf(stderr, "cannot write %s\n", figures);
  fs::current_path(start);
  store::testing::reset();
  fs::remove_all(g_root);
  return 0;
}
