// The record store beside SQLite, on the same records and keys, at 10^3 and
// 10^6 members:
//   a  position at a name and read 15 members in key order
//   b  one next step from a known key value and pointer
//   c  get by pointer
//   d  build one key over all records
//   e  one durable add in its own transaction
//   f  peak resident memory while paging through every member (a child
//      process of its own, so that the setup does not count)
// After the run a table gives each figure with its ratio ours/SQLite.

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "store/pager.h"
#include "store/records.h"
#include "store/testing.h"

namespace fs = std::filesystem;
using namespace store;

namespace {

const char* kStates[] = {"AK", "AL", "AR", "AZ", "CA", "CO", "CT", "DE", "FL", "GA", "HI", "IA", "ID",
                         "IL", "IN", "KS", "KY", "LA", "MA", "MD", "ME", "MI", "MN", "MO", "MS", "MT",
                         "NC", "ND", "NE", "NH", "NJ", "NM", "NV", "NY", "OH", "OK", "OR", "PA", "RI",
                         "SC", "SD", "TN", "TX", "UT", "VA", "VT", "WA", "WI", "WV", "WY"};

std::string member_name(long i) {
  char b[64];
  std::snprintf(b, sizeof b, "Member%08ld, Given", i);
  return b;
}

fs::path g_root;
std::string g_self;

fs::path dir_for(long n) {
  char b[32];
  std::snprintf(b, sizeof b, "n%ld", n);
  return g_root / b;
}

void fill(long i) {
  clear(MBR);
  MBR.NAME = member_name(i);
  MBR.NUMBER = static_cast<std::int32_t>(i);
  MBR.PARTY = i % 2 ? "D" : "R";
  MBR.STATE = kStates[i % 50];
  MBR.DISTRICT = std::to_string(i % 53);
  MBR.PHONE = "(202) 225-0000";
  MBR.ADDRESS = "1 Rayburn House Office Building";
  MBR.EMAIL = "member@house.gov";
  MBR.HS = i % 5 == 0 ? "S" : "H";
}

void check_sqlite(int rc, sqlite3* db) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
    std::exit(1);
  }
}

void exec(sqlite3* db, const char* sql) {
  check_sqlite(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), db);
}

sqlite3* open_sqlite(long n) {
  sqlite3* db = nullptr;
  check_sqlite(sqlite3_open((dir_for(n) / "members.db").c_str(), &db), db);
  exec(db, "PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL;");
  return db;
}

// Both stores with n members, built once per size and kept for every case.
void setup(long n) {
  static std::map<long, bool> done;
  if (done[n]) return;
  done[n] = true;
  fs::create_directories(dir_for(n));
  fs::current_path(dir_for(n));
  store::testing::reset();
  store::testing::set_cache_frames(8192);
  if (!create(MBR)) std::exit(1);
  begin_transaction("TRANSACT");
  for (long i = 1; i <= n; ++i) {
    fill(i);
    add(MBR);
    if (errorcode() != 0) {
      std::fprintf(stderr, "setup add: %s\n", std::string(error()).c_str());
      std::exit(1);
    }
  }
  commit();
  store::testing::reset();
  store::testing::set_cache_frames(kDefaultCacheFrames);

  sqlite3* db = open_sqlite(n);
  exec(db,
       "CREATE TABLE members(name TEXT, number INTEGER, party TEXT, state TEXT, phone TEXT, fax TEXT,"
       " district TEXT, address TEXT, email TEXT, hs TEXT);"
       "BEGIN;");
  sqlite3_stmt* ins = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO members VALUES(?,?,?,?,?,?,?,?,?,?)", -1, &ins, nullptr);
  for (long i = 1; i <= n; ++i) {
    fill(i);
    sqlite3_bind_text(ins, 1, MBR.NAME.str().c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(ins, 2, MBR.NUMBER);
    sqlite3_bind_text(ins, 3, MBR.PARTY.str().c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(ins, 4, MBR.STATE.str().c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(ins, 5, MBR.PHONE.str().c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(ins, 6, MBR.FAX.str().c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(ins, 7, MBR.DISTRICT.str().c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(ins, 8, MBR.ADDRESS.str().c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(ins, 9, MBR.EMAIL.str().c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(ins, 10, MBR.HS.str().c_str(), -1, SQLITE_TRANSIENT);
    check_sqlite(sqlite3_step(ins), db);
    sqlite3_reset(ins);
  }
  sqlite3_finalize(ins);
  exec(db,
       "CREATE INDEX by_name ON members(name COLLATE NOCASE);"
       "CREATE INDEX by_state ON members(state COLLATE NOCASE, district COLLATE NOCASE, party COLLATE NOCASE,"
       " name COLLATE NOCASE);"
       "CREATE INDEX by_hs ON members(hs COLLATE NOCASE, name COLLATE NOCASE);"
       "CREATE UNIQUE INDEX by_number ON members(number);"
       "COMMIT;");
  sqlite3_close(db);
}

// Ours, open on the files of n members.
void ours(long n) {
  setup(n);
  fs::current_path(dir_for(n));
  store::testing::reset();
  if (!open(MBR)) {
    std::fprintf(stderr, "open: %s (%s)\n", std::string(error()).c_str(), store::testing::detail().c_str());
    std::exit(1);
  }
}

// ---------------------------------------------------------------------------

void a_ours(benchmark::State& st) {
  long n = st.range(0);
  ours(n);
  std::mt19937 rng(1);
  for (auto _ : st) {
    MBR.NAME = member_name(static_cast<long>(rng() % static_cast<unsigned>(n)) + 1);
    set(MBR.BY_NAME, MBR.BY_NAME);
    for (int i = 0; i < 15; ++i) next(MBR);
    benchmark::DoNotOptimize(MBR.record().data());
  }
  store::testing::reset();
}

void a_sqlite(benchmark::State& st) {
  long n = st.range(0);
  setup(n);
  sqlite3* db = open_sqlite(n);
  sqlite3_stmt* q = nullptr;
  sqlite3_prepare_v2(db,
                     "SELECT * FROM members WHERE name >= ?1 COLLATE NOCASE ORDER BY name COLLATE NOCASE"
                     " LIMIT 15",
                     -1, &q, nullptr);
  std::mt19937 rng(1);
  for (auto _ : st) {
    std::string name = member_name(static_cast<long>(rng() % static_cast<unsigned>(n)) + 1);
    sqlite3_bind_text(q, 1, name.c_str(), -1, SQLITE_TRANSIENT);
    while (sqlite3_step(q) == SQLITE_ROW) benchmark::DoNotOptimize(sqlite3_column_text(q, 0));
    sqlite3_reset(q);
  }
  sqlite3_finalize(q);
  sqlite3_close(db);
}

void b_ours(benchmark::State& st) {
  long n = st.range(0);
  ours(n);
  std::mt19937 rng(2);
  for (auto _ : st) {
    long i = static_cast<long>(rng() % static_cast<unsigned>(n)) + 1;
    MBR.NAME = member_name(i);
    set(MBR.BY_NAME, MBR.BY_NAME, static_cast<std::uint32_t>(i));
    next(MBR);
    benchmark::DoNotOptimize(MBR.record().data());
  }
  store::testing::reset();
}

void b_sqlite(benchmark::State& st) {
  long n = st.range(0);
  setup(n);
  sqlite3* db = open_sqlite(n);
  sqlite3_stmt* q = nullptr;
  sqlite3_prepare_v2(
      db,
      "SELECT rowid, * FROM members WHERE name COLLATE NOCASE > ?1 OR (name COLLATE NOCASE = ?1"
      " AND rowid >= ?2) ORDER BY name COLLATE NOCASE, rowid LIMIT 1",
      -1, &q, nullptr);
  std::mt19937 rng(2);
  for (auto _ : st) {
    long i = static_cast<long>(rng() % static_cast<unsigned>(n)) + 1;
    std::string name = member_name(i);
    sqlite3_bind_text(q, 1, name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(q, 2, i);
    while (sqlite3_step(q) == SQLITE_ROW) benchmark::DoNotOptimize(sqlite3_column_text(q, 1));
    sqlite3_reset(q);
  }
  sqlite3_finalize(q);
  sqlite3_close(db);
}

void c_ours(benchmark::State& st) {
  long n = st.range(0);
  ours(n);
  std::mt19937 rng(3);
  for (auto _ : st) {
    get(MBR, static_cast<std::uint32_t>(rng() % static_cast<unsigned>(n)) + 1);
    benchmark::DoNotOptimize(MBR.record().data());
  }
  store::testing::reset();
}

void c_sqlite(benchmark::State& st) {
  long n = st.range(0);
  setup(n);
  sqlite3* db = open_sqlite(n);
  sqlite3_stmt* q = nullptr;
  sqlite3_prepare_v2(db, "SELECT * FROM members WHERE rowid = ?1", -1, &q, nullptr);
  std::mt19937 rng(3);
  for (auto _ : st) {
    sqlite3_bind_int64(q, 1, static_cast<long>(rng() % static_cast<unsigned>(n)) + 1);
    while (sqlite3_step(q) == SQLITE_ROW) benchmark::DoNotOptimize(sqlite3_column_text(q, 0));
    sqlite3_reset(q);
  }
  sqlite3_finalize(q);
  sqlite3_close(db);
}

void d_ours(benchmark::State& st) {
  long n = st.range(0);
  ours(n);
  for (auto _ : st)
    if (!store::testing::build_key(MBR, 0)) st.SkipWithError("build failed");
  store::testing::reset();
}

void d_sqlite(benchmark::State& st) {
  long n = st.range(0);
  setup(n);
  sqlite3* db = open_sqlite(n);
  for (auto _ : st) {
    exec(db, "DROP INDEX IF EXISTS rebuilt; CREATE INDEX rebuilt ON members(name COLLATE NOCASE)");
  }
  exec(db, "DROP INDEX IF EXISTS rebuilt");
  sqlite3_close(db);
}

void e_ours(benchmark::State& st) {
  long n = st.range(0);
  ours(n);
  static long next_number = 100000000;
  for (auto _ : st) {
    fill(++next_number);
    add(MBR);
    if (errorcode() != 0) st.SkipWithError("add failed");
  }
  store::testing::reset();
}

void e_sqlite(benchmark::State& st) {
  long n = st.range(0);
  setup(n);
  sqlite3* db = open_sqlite(n);
  sqlite3_stmt* ins = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO members VALUES(?,?,'D','TX','','','01','','','H')", -1, &ins, nullptr);
  static long next_number = 100000000;
  for (auto _ : st) {
    std::string name = member_name(++next_number);
    sqlite3_bind_text(ins, 1, name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(ins, 2, next_number);
    check_sqlite(sqlite3_step(ins), db);
    sqlite3_reset(ins);
  }
  sqlite3_finalize(ins);
  sqlite3_close(db);
}

// Runs this program again as "--page-through <ours|sqlite> <dir>" and
// returns the child's peak resident memory in MiB, as the child reads it
// after its exec (VmHWM of its own image only).
double peak_of_child(const char* which, long n) {
  int out[2];
  if (pipe(out) != 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    std::string dir = dir_for(n).string();
    execl(g_self.c_str(), g_self.c_str(), "--page-through", which, dir.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  char buf[64] = {};
  ssize_t got = read(out[0], buf, sizeof buf - 1);
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (got <= 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return std::atof(buf) / 1024.0;
}

// The peak resident memory of this process in KiB.
long own_peak_kib() {
  FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return -1;
  char line[256];
  long kib = -1;
  while (std::fgets(line, sizeof line, f))
    if (std::strncmp(line, "VmHWM:", 6) == 0) kib = std::atol(line + 6);
  std::fclose(f);
  return kib;
}

void f_ours(benchmark::State& st) {
  setup(st.range(0));
  double mib = 0;
  for (auto _ : st) mib = peak_of_child("ours", st.range(0));
  st.counters["peak_MiB"] = mib;
}

void f_sqlite(benchmark::State& st) {
  setup(st.range(0));
  double mib = 0;
  for (auto _ : st) mib = peak_of_child("sqlite", st.range(0));
  st.counters["peak_MiB"] = mib;
}

int page_through(const std::string& which, const std::string& dir) {
  fs::current_path(dir);
  long count = 0;
  if (which == "ours") {
    if (!open(MBR)) return 1;
    set(MBR.BY_NAME);
    for (next(MBR); errorcode() == 0; next(MBR)) ++count;
  } else {
    sqlite3* db = nullptr;
    if (sqlite3_open("members.db", &db) != SQLITE_OK) return 1;
    sqlite3_stmt* q = nullptr;
    sqlite3_prepare_v2(db, "SELECT * FROM members ORDER BY name COLLATE NOCASE", -1, &q, nullptr);
    while (sqlite3_step(q) == SQLITE_ROW) ++count;
    sqlite3_finalize(q);
    sqlite3_close(db);
  }
  if (count == 0) return 1;
  std::printf("%ld\n", own_peak_kib());
  return 0;
}

// ---------------------------------------------------------------------------
// The ratio table.

class Collector : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.error_occurred) continue;
      double v = r.GetAdjustedRealTime();
      auto it = r.counters.find("peak_MiB");
      if (it != r.counters.end()) v = it->second;
      results[r.benchmark_name()] = {
          v, it != r.counters.end() ? "MiB" : benchmark::GetTimeUnitString(r.time_unit)};
    }
  }
  struct Figure {
    double value;
    std::string unit;
  };
  std::map<std::string, Figure> results;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--page-through") == 0) return page_through(argv[2], argv[3]);
  g_self = fs::canonical("/proc/self/exe").string();
  store::testing::fast_keys();
  char pattern[] = "/tmp/lawdesk-bench-XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  g_root = pattern;
  fs::path start = fs::current_path();

  struct Case {
    const char* name;
    void (*ours)(benchmark::State&);
    void (*sqlite)(benchmark::State&);
    benchmark::TimeUnit unit;
    int iterations;  // 0: let the library choose
  } cases[] = {
      {"a_position_read15", a_ours, a_sqlite, benchmark::kMicrosecond, 0},
      {"b_next_from_key_pointer", b_ours, b_sqlite, benchmark::kMicrosecond, 0},
      {"c_get_by_pointer", c_ours, c_sqlite, benchmark::kMicrosecond, 0},
      {"d_build_one_key", d_ours, d_sqlite, benchmark::kMillisecond, 3},
      {"e_durable_add", e_ours, e_sqlite, benchmark::kMillisecond, 300},
      {"f_peak_memory_paging", f_ours, f_sqlite, benchmark::kMillisecond, 1},
  };
  for (long n : {1000L, 1000000L}) {
    for (const Case& c : cases) {
      for (int side = 0; side < 2; ++side) {
        std::string name = std::string(c.name) + (side == 0 ? "/ours" : "/sqlite");
        auto* b = benchmark::RegisterBenchmark(name.c_str(), side == 0 ? c.ours : c.sqlite);
        b->Arg(n)->Unit(c.unit);
        if (c.iterations) b->Iterations(c.iterations);
        if (c.name[0] == 'f' && n < 1000000) b->Iterations(1);
      }
    }
  }
  benchmark::Initialize(&argc, argv);
  Collector reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  fs::current_path(start);
  store::testing::reset();
  fs::remove_all(g_root);

  std::printf("\n%-28s %9s %14s %14s %10s\n", "figure", "members", "ours", "SQLite", "ours/SQLite");
  for (const auto& [name, fig] : reporter.results) {
    auto slash = name.find("/ours/");
    if (slash == std::string::npos) continue;
    std::string what = name.substr(0, slash), rest = name.substr(slash + 6);
    std::string n = rest.substr(0, rest.find('/'));
    auto other = reporter.results.find(what + "/sqlite/" + rest);
    if (other == reporter.results.end()) continue;
    std::printf("%-28s %9s %11.3f %-2s %11.3f %-2s %10.3f\n", what.c_str(), n.c_str(), fig.value,
                fig.unit.c_str(), other->second.value, other->second.unit.c_str(),
                fig.value / other->second.value);
  }
  return 0;
}
