#pragma once
// What the record store benchmarks share: the members at every size (added
// in a permuted order, so that name order has nothing to do with record
// order, as in a roster kept in state order), the cases run on an SQL peer
// over the same records and indexes, the peak-memory child, and the figures
// file that scripts/bench joins into one table.
//
// The SQL side is compiled against whichever sqlite3.h the program's include
// path gives: SQLite's for bench_store_bench, SQLCipher's for
// bench_store_sqlcipher_bench (whose symbols are SQLite's, hence a program
// of its own).

#include <benchmark/benchmark.h>
#include <sched.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace shape {

namespace fs = std::filesystem;

inline constexpr long kSizes[] = {1000, 10000, 1000000};

// The cache budget of every store measured: 16 MiB.
inline constexpr long kCacheKiB = 16 * 1024;

// The owner identifier the records are enciphered under.
inline constexpr const char* kOwner = "LAWDSK";

inline const char* const kStates[] = {
    "AK", "AL", "AR", "AZ", "CA", "CO", "CT", "DE", "FL", "GA", "HI", "IA", "ID", "IL", "IN", "KS", "KY",
    "LA", "MA", "MD", "ME", "MI", "MN", "MO", "MS", "MT", "NC", "ND", "NE", "NH", "NJ", "NM", "NV", "NY",
    "OH", "OK", "OR", "PA", "RI", "SC", "SD", "TN", "TX", "UT", "VA", "VT", "WA", "WI", "WV", "WY"};

inline std::string member_name(long i) {
  char b[64];
  std::snprintf(b, sizeof b, "Member%08ld, Given", i);
  return b;
}

// The name of record r (1-based) of n: a fixed permutation of 1..n, the
// same in every program.
class Names {
 public:
  explicit Names(long n) : of_(static_cast<std::size_t>(n) + 1) {
    for (long i = 0; i <= n; ++i) of_[static_cast<std::size_t>(i)] = i;
    std::mt19937_64 rng(static_cast<std::uint64_t>(n) * 7919);
    for (long i = n; i > 1; --i)
      std::swap(of_[static_cast<std::size_t>(i)],
                of_[static_cast<std::size_t>(rng() % static_cast<std::uint64_t>(i)) + 1]);
  }
  std::string of(long record) const { return member_name(of_[static_cast<std::size_t>(record)]); }

 private:
  std::vector<long> of_;
};

// One member's fields, by record number and name.
struct Member {
  std::string name;
  long number;
  const char* party;
  const char* state;
  std::string district;
  const char* phone;
  const char* fax;
  const char* address;
  const char* email;
  const char* hs;
};

inline Member member(long record, std::string name) {
  return {std::move(name),
          record,
          record % 2 ? "D" : "R",
          kStates[record % 50],
          std::to_string(record % 53),
          "(202) 225-0000",
          "(202) 225-0001",
          "1 Rayburn House Office Building",
          "member@house.gov",
          record % 5 == 0 ? "S" : "H"};
}

// What the reading cases look for, drawn before the timing starts: a record
// number and its name, and a name that is anywhere in name order.
struct Probe {
  long record;
  std::string name;  // of the record
  std::string seek;  // some member's name
};

inline std::vector<Probe> probes(long n, unsigned seed) {
  const Names names(n);
  std::mt19937 rng(seed);
  std::vector<Probe> out(std::size_t{1} << 17);  // many more pages than the cache holds
  for (Probe& p : out) {
    p.record = static_cast<long>(rng() % static_cast<unsigned>(n)) + 1;
    p.name = names.of(p.record);
    p.seek = member_name(static_cast<long>(rng() % static_cast<unsigned>(n)) + 1);
  }
  return out;
}

// A name for the k-th durable add: anywhere in name order.
inline std::string added_name(long k) {
  char b[64];
  std::snprintf(b, sizeof b, "Member%08ld, Added %ld", (k * 2654435761L) % 100000000L, k);
  return b;
}

inline fs::path g_root;
inline std::string g_self;

inline fs::path dir_for(long n) { return g_root / ("n" + std::to_string(n)); }

// ---------------------------------------------------------------------------
// The SQL peer.

inline void check(int rc, sqlite3* db) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    std::fprintf(stderr, "sql: %s\n", sqlite3_errmsg(db));
    std::exit(1);
  }
}

inline void exec(sqlite3* db, const char* sql) {
  check(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), db);
}

// Set by the program: whether the peer is keyed (SQLCipher) or plain.
inline bool g_keyed = false;

// How a peer connection is set up. Every peer runs in WAL mode with
// synchronous=FULL (one sync a commit) and a 16 MiB cache, as a careful user
// configures it; "held" also keeps the file lock for the connection's life
// (locking_mode=EXCLUSIVE), as ours does. The default takes and gives back
// its lock around every statement and checks the file for other writers each
// time: those figures are kept beside the held ones for reference.
enum class Lock { kHeld, kDefault };
// The lock of the benchmarks that do not name one.
inline bool g_held = false;

// The peer's side names in the figures: "sqlite_held", "sqlcipher", ...
inline std::string side_of(Lock lock) {
  return std::string(g_keyed ? "sqlcipher" : "sqlite") + (lock == Lock::kHeld ? "_held" : "");
}

inline fs::path db_path(const fs::path& dir) { return dir / (g_keyed ? "members-keyed.db" : "members.db"); }

inline sqlite3* open_sql(const fs::path& dir, Lock lock) {
  sqlite3* db = nullptr;
  check(sqlite3_open(db_path(dir).c_str(), &db), db);
  if (g_keyed) exec(db, (std::string("PRAGMA key='") + kOwner + "'; PRAGMA cipher_page_size=4096;").c_str());
  exec(db, lock == Lock::kHeld ? "PRAGMA locking_mode=EXCLUSIVE;" : "PRAGMA locking_mode=NORMAL;");
  exec(db, ("PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA cache_size=-" +
            std::to_string(kCacheKiB) + ";")
               .c_str());
  return db;
}

inline sqlite3* open_sql(const fs::path& dir) { return open_sql(dir, g_held ? Lock::kHeld : Lock::kDefault); }

// Whether a set-up is already in the folder (a root given with --root keeps
// its files from one program to the next); marks it made.
inline bool made(const fs::path& dir, const char* what) { return fs::exists(dir / what); }
inline void mark_made(const fs::path& dir, const char* what) {
  FILE* f = std::fopen((dir / what).c_str(), "w");
  if (f) std::fclose(f);
}

inline void setup_sql(long n) {
  const char* marker = g_keyed ? ".keyed-made" : ".sql-made";
  if (made(dir_for(n), marker)) return;
  fs::create_directories(dir_for(n));
  fs::remove(db_path(dir_for(n)));
  const Names names(n);
  sqlite3* db = open_sql(dir_for(n));
  exec(db,
       "CREATE TABLE members(name TEXT, number INTEGER, party TEXT, state TEXT, phone TEXT, fax TEXT,"
       " district TEXT, address TEXT, email TEXT, hs TEXT);"
       "BEGIN;");
  sqlite3_stmt* ins = nullptr;
  sqlite3_prepare_v2(db,
                     "INSERT INTO members(rowid,name,number,party,state,phone,fax,district,address,email,hs)"
                     " VALUES(?,?,?,?,?,?,?,?,?,?,?)",
                     -1, &ins, nullptr);
  for (long i = 1; i <= n; ++i) {
    const Member m = member(i, names.of(i));
    sqlite3_bind_int64(ins, 1, i);
    sqlite3_bind_text(ins, 2, m.name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(ins, 3, m.number);
    sqlite3_bind_text(ins, 4, m.party, -1, SQLITE_STATIC);
    sqlite3_bind_text(ins, 5, m.state, -1, SQLITE_STATIC);
    sqlite3_bind_text(ins, 6, m.phone, -1, SQLITE_STATIC);
    sqlite3_bind_text(ins, 7, m.fax, -1, SQLITE_STATIC);
    sqlite3_bind_text(ins, 8, m.district.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(ins, 9, m.address, -1, SQLITE_STATIC);
    sqlite3_bind_text(ins, 10, m.email, -1, SQLITE_STATIC);
    sqlite3_bind_text(ins, 11, m.hs, -1, SQLITE_STATIC);
    check(sqlite3_step(ins), db);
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
  mark_made(dir_for(n), marker);
}

// A statement prepared once per case on a database opened for it.
class Sql {
 public:
  Sql(long n, Lock lock, const char* sql) {
    setup_sql(n);
    db_ = open_sql(dir_for(n), lock);
    check(sqlite3_prepare_v2(db_, sql, -1, &q_, nullptr), db_);
  }
  ~Sql() {
    sqlite3_finalize(q_);
    sqlite3_close(db_);
  }
  sqlite3_stmt* q() { return q_; }
  sqlite3* db() { return db_; }
  // Steps through every row, touching each.
  void run() {
    while (sqlite3_step(q_) == SQLITE_ROW) benchmark::DoNotOptimize(sqlite3_column_text(q_, 1));
    sqlite3_reset(q_);
  }

 private:
  sqlite3* db_ = nullptr;
  sqlite3_stmt* q_ = nullptr;
};

// What a read case reads on the peer, for one probe: the record numbers and
// names of the rows in order (the checks compare them with ours).
struct Rows {
  std::vector<long> records;
  std::vector<std::string> names;
  bool operator==(const Rows&) const = default;
};

// The rows of a statement whose first two columns are the rowid and name.
inline Rows rows_of(sqlite3_stmt* q) {
  Rows r;
  while (sqlite3_step(q) == SQLITE_ROW) {
    r.records.push_back(static_cast<long>(sqlite3_column_int64(q, 0)));
    r.names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(q, 1)));
  }
  sqlite3_reset(q);
  return r;
}

// The read cases, by letter: how the peer binds one probe.
inline void bind_probe(char which, sqlite3_stmt* q, const Probe& at) {
  switch (which) {
    case 'a':
      sqlite3_bind_text(q, 1, at.seek.c_str(), static_cast<int>(at.seek.size()), SQLITE_STATIC);
      break;
    case 'b':
      sqlite3_bind_text(q, 1, at.name.c_str(), static_cast<int>(at.name.size()), SQLITE_STATIC);
      sqlite3_bind_int64(q, 2, at.record);
      break;
    default:
      sqlite3_bind_int64(q, 1, at.record);
      break;
  }
}

// The probes of each read case whose rows are compared with ours.
inline constexpr std::size_t kChecked = 2000;

// Set by a program that has our store beside the peer: ours for the probe,
// as the peer's rows are.
inline Rows (*g_ours_rows)(char which, long n, const Probe& at) = nullptr;
// Called before and after the probes are compared (opens and closes ours).
inline void (*g_ours_open)(long n) = nullptr;
inline void (*g_ours_close)() = nullptr;

// Compares the peer's rows for the first kChecked probes with ours; false
// (the case then fails) when one differs.
inline bool same_as_ours(char which, long n, sqlite3_stmt* q, const std::vector<Probe>& p) {
  if (!g_ours_rows) return true;
  g_ours_open(n);
  bool same = true;
  for (std::size_t i = 0; i < kChecked && same; ++i) {
    bind_probe(which, q, p[i]);
    const Rows peer = rows_of(q);
    const Rows ours = g_ours_rows(which, n, p[i]);
    if (peer != ours) {
      std::fprintf(stderr, "case %c, %ld members, probe %zu: %zu rows of the peer, %zu of ours%s\n", which, n,
                   i, peer.records.size(), ours.records.size(),
                   peer.records.size() == ours.records.size() ? " (differing)" : "");
      same = false;
    }
  }
  g_ours_close();
  return same;
}

inline constexpr const char* kReadSql[] = {
    // a: position at a name and read 15 members in key order.
    "SELECT rowid, * FROM members WHERE name >= ?1 COLLATE NOCASE ORDER BY name COLLATE NOCASE LIMIT 15",
    // b: one step in key order from a known name and record number. (A row
    // value, (name, rowid) >= (?1, ?2), is not taken as a range of the index
    // when the name is case-folded: it scans the index from its start.)
    "SELECT rowid, * FROM members WHERE name >= ?1 COLLATE NOCASE"
    " AND (name COLLATE NOCASE > ?1 OR rowid >= ?2) ORDER BY name COLLATE NOCASE, rowid LIMIT 1",
    // c: get by record number.
    "SELECT rowid, * FROM members WHERE rowid = ?1",
};

// A read case on the peer: the probes of ours (same seeds), the rows of the
// first kChecked compared with ours before the timing, every row touched.
template <char Which, Lock L>
void read_sql(benchmark::State& st) {
  const long n = st.range(0);
  Sql s(n, L, kReadSql[Which - 'a']);
  const auto p = probes(n, static_cast<unsigned>(Which - 'a' + 1));
  if (!same_as_ours(Which, n, s.q(), p)) {
    st.SkipWithError("the peer's rows differ from ours");
    return;
  }
  std::size_t k = 0;
  for (auto _ : st) {
    bind_probe(Which, s.q(), p[k++ % p.size()]);
    s.run();
  }
  st.counters["checked"] = g_ours_rows ? static_cast<double>(kChecked) : 0;
}

// Runs the whole process on one core (as taskset does) while alive: every
// thread it has, the store's pools among them, and every thread started
// meanwhile; then gives every thread the cores it had. A pool thread left on
// the one core would slow every later case, and one left off it would lend
// the one-core case other cores.
class OneCore {
 public:
  OneCore() {
    sched_getaffinity(0, sizeof saved_, &saved_);
    cpu_set_t one;
    CPU_ZERO(&one);
    const int cpu = sched_getcpu();
    CPU_SET(cpu < 0 ? 0 : cpu, &one);
    for_each_thread(one);
  }
  ~OneCore() { for_each_thread(saved_); }
  OneCore(const OneCore&) = delete;
  OneCore& operator=(const OneCore&) = delete;

 private:
  static void for_each_thread(const cpu_set_t& cpus) {
    std::error_code ec;
    for (const auto& task : fs::directory_iterator("/proc/self/task", ec)) {
      const pid_t tid = static_cast<pid_t>(std::atol(task.path().filename().c_str()));
      if (tid > 0) sched_setaffinity(tid, sizeof cpus, &cpus);
    }
    sched_setaffinity(0, sizeof cpus, &cpus);
  }
  cpu_set_t saved_;
};

// d: build one key (the name index) over all records; with OnOneCore, the
// process held to one core.
template <Lock L, bool OnOneCore>
void d_sql(benchmark::State& st) {
  const long n = st.range(0);
  Sql s(n, L, "SELECT 1");
  std::optional<OneCore> core;
  if (OnOneCore) core.emplace();
  for (auto _ : st)
    exec(s.db(), "DROP INDEX IF EXISTS rebuilt; CREATE INDEX rebuilt ON members(name COLLATE NOCASE)");
  exec(s.db(), "DROP INDEX IF EXISTS rebuilt");
}

// e: one durable add, a whole member, in a transaction of its own. The
// peer's side of the interleaved rounds: adds `count` members numbered from
// `first` and gives the time of each in ms.
class SqlAdds {
 public:
  SqlAdds(long n, Lock lock)
      : n_(n),
        s_(n, lock,
           "INSERT INTO members(name,number,party,state,phone,fax,district,address,email,hs)"
           " VALUES(?,?,?,?,?,?,?,?,?,?)") {}
  ~SqlAdds() {
    // Back to the n members the read cases expect.
    exec(s_.db(), ("DELETE FROM members WHERE number > " + std::to_string(n_)).c_str());
  }
  void add(long k, std::vector<double>& ms) {
    const Member m = member(n_ + k, added_name(k));
    sqlite3_stmt* q = s_.q();
    const auto t0 = std::chrono::steady_clock::now();
    sqlite3_bind_text(q, 1, m.name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(q, 2, m.number);
    sqlite3_bind_text(q, 3, m.party, -1, SQLITE_STATIC);
    sqlite3_bind_text(q, 4, m.state, -1, SQLITE_STATIC);
    sqlite3_bind_text(q, 5, m.phone, -1, SQLITE_STATIC);
    sqlite3_bind_text(q, 6, m.fax, -1, SQLITE_STATIC);
    sqlite3_bind_text(q, 7, m.district.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(q, 8, m.address, -1, SQLITE_STATIC);
    sqlite3_bind_text(q, 9, m.email, -1, SQLITE_STATIC);
    sqlite3_bind_text(q, 10, m.hs, -1, SQLITE_STATIC);
    check(sqlite3_step(q), s_.db());
    sqlite3_reset(q);
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }

 private:
  long n_;
  Sql s_;
};

// Ours' side of the rounds, set by a program that has our store: opens on n
// members, adds member k and gives its time, and deletes the added ones.
inline void (*g_ours_adds_open)(long n) = nullptr;
inline void (*g_ours_add)(long n, long k, std::vector<double>& ms) = nullptr;
inline void (*g_ours_adds_close)() = nullptr;

inline double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The durable adds, ours and the peer's, in rounds that alternate between
// the two in one process (a shared disk's syncs drift from one second to
// the next): kRounds rounds of kPerRound adds each side. The figures are the
// medians of each side's adds ("ours_ms", "peer_ms").
inline constexpr int kRounds = 20;
inline constexpr int kPerRound = 15;
template <Lock L>
void e_interleaved(benchmark::State& st) {
  const long n = st.range(0);
  static long k = 0;  // numbers and names never reused within a run
  std::vector<double> ours, peer;
  // The write-back of the cases before (a key built, members set up) goes
  // to the disk first, so that it lands on neither side's first syncs.
  ::sync();
  for (auto _ : st) {
    SqlAdds sql(n, L);
    g_ours_adds_open(n);
    const long first = k;
    for (int r = 0; r < kRounds; ++r) {
      for (int i = 0; i < kPerRound; ++i) g_ours_add(n, ++k, ours);
      for (int i = 0; i < kPerRound; ++i) sql.add(first + r * kPerRound + i + 1, peer);
    }
    g_ours_adds_close();
  }
  st.counters["ours_ms"] = median(ours);
  st.counters["peer_ms"] = median(peer);
}

// The peer's side of the peak-memory child: reads every member in name order.
inline long page_through_sql(const fs::path& dir) {
  sqlite3* db = open_sql(dir, Lock::kHeld);
  sqlite3_stmt* q = nullptr;
  check(sqlite3_prepare_v2(db, "SELECT * FROM members ORDER BY name COLLATE NOCASE", -1, &q, nullptr), db);
  long count = 0;
  while (sqlite3_step(q) == SQLITE_ROW) ++count;
  sqlite3_finalize(q);
  sqlite3_close(db);
  return count;
}

// ---------------------------------------------------------------------------
// Peak memory.

// The peak resident memory of this process in KiB.
inline long own_peak_kib() {
  FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return -1;
  char line[256];
  long kib = -1;
  while (std::fgets(line, sizeof line, f))
    if (std::strncmp(line, "VmHWM:", 6) == 0) kib = std::atol(line + 6);
  std::fclose(f);
  return kib;
}

// Runs this program again as "--page-through <which> <dir>" and returns the
// child's peak resident memory in MiB, as the child reads it after its exec
// (VmHWM of its own image only).
inline double peak_of_child(const char* which, long n) {
  int out[2];
  if (pipe(out) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    const std::string dir = dir_for(n).string();
    execl(g_self.c_str(), g_self.c_str(), "--page-through", which, dir.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  char buf[64] = {};
  const ssize_t got = read(out[0], buf, sizeof buf - 1);
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (got <= 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return std::atof(buf) / 1024.0;
}

inline constexpr char kOurs[] = "ours";
inline constexpr char kPeer[] = "peer";

// f: peak resident memory while paging through every member in name order.
template <const char* Which>
void f_peak(benchmark::State& st) {
  double mib = 0;
  for (auto _ : st) mib = peak_of_child(Which, st.range(0));
  if (mib < 0) st.SkipWithError("the paging child failed");
  st.counters["peak_MiB"] = mib;
}

inline void f_sql(benchmark::State& st) {
  setup_sql(st.range(0));
  f_peak<kPeer>(st);
}

// ---------------------------------------------------------------------------
// The figures: "case<TAB>side<TAB>members<TAB>value<TAB>unit" lines.

class Collector : public benchmark::ConsoleReporter {
 public:
  struct Figure {
    std::string what, side;
    long members;
    double value;
    std::string unit;
  };
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      // One figure a case: the run itself, or the median of its repetitions.
      if (r.error_occurred) continue;
      const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
      if (r.run_type != Run::RT_Iteration && !median) continue;
      // "what/side/members[/...]"
      const std::string name = r.benchmark_name();
      const auto s1 = name.find('/'), s2 = name.find('/', s1 + 1);
      if (s1 == std::string::npos || s2 == std::string::npos) continue;
      Figure f{name.substr(0, s1), name.substr(s1 + 1, s2 - s1 - 1), std::atol(name.c_str() + s2 + 1),
               r.GetAdjustedRealTime(), benchmark::GetTimeUnitString(r.time_unit)};
      if (auto it = r.counters.find("peak_MiB"); it != r.counters.end()) {
        f.value = it->second;
        f.unit = "MiB";
      }
      if (auto o = r.counters.find("ours_ms"), q = r.counters.find("peer_ms");
          o != r.counters.end() && q != r.counters.end()) {
        // Interleaved rounds: ours as measured beside this peer, and the peer.
        Figure g = f;
        g.side = "ours_vs_" + f.side;
        g.value = o->second;
        g.unit = f.unit = "ms";
        f.value = q->second;
        put(g, median);
      }
      put(f, median);
    }
  }
  void put(const Figure& f, bool median) {
    auto same = std::find_if(figures.begin(), figures.end(), [&](const Figure& g) {
      return g.what == f.what && g.side == f.side && g.members == f.members;
    });
    if (same == figures.end()) {
      figures.push_back(f);
    } else if (median) {
      *same = f;
    }
  }
  bool write(const char* path) const {
    FILE* out = std::fopen(path, "w");
    if (!out) return false;
    for (const Figure& f : figures)
      std::fprintf(out, "%s\t%s\t%ld\t%.6g\t%s\n", f.what.c_str(), f.side.c_str(), f.members, f.value,
                   f.unit.c_str());
    return std::fclose(out) == 0;
  }
  std::vector<Figure> figures;
};

struct Case {
  const char* name;
  benchmark::TimeUnit unit;
  int iterations;   // 0: let the library choose
  int repetitions;  // more than 1: the figure is their median
};

// clang-format off
inline constexpr Case kA          = {"a_position_read15",        benchmark::kMicrosecond, 0, 3};
inline constexpr Case kB          = {"b_next_from_key_pointer",  benchmark::kMicrosecond, 0, 3};
inline constexpr Case kC          = {"c_get_by_pointer",         benchmark::kMicrosecond, 0, 3};
inline constexpr Case kD          = {"d_build_one_key",          benchmark::kMillisecond, 3, 3};
inline constexpr Case kDOneCore   = {"d_build_one_key_one_core", benchmark::kMillisecond, 3, 1};
inline constexpr Case kE          = {"e_durable_add",            benchmark::kMillisecond, 1, 1};  // rounds inside
inline constexpr Case kF          = {"f_peak_memory_paging",     benchmark::kMillisecond, 1, 1};
inline constexpr Case kG          = {"g_peak_memory_check",      benchmark::kMillisecond, 1, 1};
inline constexpr Case kH          = {"h_peak_memory_export",     benchmark::kMillisecond, 1, 1};
inline constexpr Case kI          = {"i_peak_memory_import",     benchmark::kMillisecond, 1, 1};
// clang-format on

// Registers case c for one side at n members.
inline void add(const Case& c, const std::string& side, void (*fn)(benchmark::State&), long n) {
  auto* b = benchmark::RegisterBenchmark((std::string(c.name) + "/" + side).c_str(), fn);
  b->Arg(n)->Unit(c.unit);
  if (c.iterations) b->Iterations(c.iterations);
  if (c.repetitions > 1) b->Repetitions(c.repetitions)->ReportAggregatesOnly(false);
}

// The peer's cases of one lock at n members: the reads, the key build and
// the interleaved adds (when the program has our store).
template <Lock L>
void add_peer_cases_locked(long n) {
  const std::string side = side_of(L);
  add(kA, side, read_sql<'a', L>, n);
  add(kB, side, read_sql<'b', L>, n);
  add(kC, side, read_sql<'c', L>, n);
  add(kD, side, d_sql<L, false>, n);
  if (g_ours_add) add(kE, side, e_interleaved<L>, n);
}
// Registers every peer case at n members: those of each lock, the key build
// on one core and, with the lock held, the paging child.
inline void add_peer_cases(long n) {
  add_peer_cases_locked<Lock::kHeld>(n);
  add_peer_cases_locked<Lock::kDefault>(n);
  add(kDOneCore, side_of(Lock::kHeld), d_sql<Lock::kHeld, true>, n);
  add(kF, side_of(Lock::kHeld), f_sql, n);
}

// Takes "--figures FILE" out of the arguments; nullptr when not given.
inline const char* take_figures_path(int& argc, char** argv) {
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--figures") != 0) continue;
    const char* path = argv[i + 1];
    for (int j = i; j + 2 <= argc; ++j) argv[j] = argv[j + 2];
    argc -= 2;
    return path;
  }
  return nullptr;
}

// The folder of the records: "--root DIR" names one that is kept, with its
// files, for the next program (scripts/bench gives the store benchmarks one,
// so that each size is set up once); otherwise a scratch folder that
// drop_root() removes.
inline bool g_keep_root = false;
inline bool make_root(int& argc, char** argv) {
  g_self = fs::canonical("/proc/self/exe").string();
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--root") != 0) continue;
    g_root = fs::absolute(argv[i + 1]);
    for (int j = i; j + 2 <= argc; ++j) argv[j] = argv[j + 2];
    argc -= 2;
    g_keep_root = true;
    std::error_code ec;
    fs::create_directories(g_root, ec);
    return !ec;
  }
  char pattern[] = "/tmp/lawdesk-bench-XXXXXX";
  if (!mkdtemp(pattern)) return false;
  g_root = pattern;
  return true;
}
inline bool make_root() {
  int argc = 0;
  return make_root(argc, nullptr);
}
inline void drop_root() {
  if (!g_keep_root) fs::remove_all(g_root);
}

}  // namespace shape
