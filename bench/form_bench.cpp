// One member renamed through the member form, the new name carried to the k
// committee seats of the member (k = 0, 3, 30), durable on the disk, beside
// SQLite doing the same two UPDATEs in one transaction (rollback journal,
// synchronous=FULL) over the same rows and indexes. The form runs as the
// program runs it: a scripted keyboard types the new name and Ctrl+Enter;
// the figure is one whole run of the form, its write and its commit. The
// same writes made straight on the store stand beside it.
// After the run a table gives each figure with its ratio ours/SQLite.

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "screen/backend.h"
#include "screen/keys.h"
#include "screen/screen.h"
#include "state/globals.h"
#include "store/records.h"
#include "store/testing.h"
#include "tables/tables.h"

namespace fs = std::filesystem;
using namespace store;

namespace {

constexpr int kMembers = 549;
constexpr int kCommittees = 60;
constexpr std::int32_t kRenamed = 1;  // the member renamed, with k seats
// Two names the renames take in turn, each as wide as the Name field.
const char* const kNames[] = {"Adams-Allen, Ann Marie Jo", "Adams-Baker, Ann Marie Jo"};

fs::path g_root;

fs::path dir_for(long k) { return g_root / ("k" + std::to_string(k)); }

std::string member_name(int i) { return "Member" + std::to_string(100000 + i) + ", Given"; }
std::string committee_name(int c) { return "Committee on Matters " + std::to_string(100 + c); }

// The committees member i sits on: member kRenamed on 1..k, the others on
// three each.
std::vector<int> seats_of(int i, long k) {
  if (i == kRenamed) {
    std::vector<int> v;
    for (int c = 1; c <= k; ++c) v.push_back(c);
    return v;
  }
  int c0 = i % kCommittees;
  return {c0 + 1, (c0 + 1) % kCommittees + 1, (c0 + 2) % kCommittees + 1};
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

sqlite3* open_sqlite(long k) {
  sqlite3* db = nullptr;
  check_sqlite(sqlite3_open((dir_for(k) / "congress.db").c_str(), &db), db);
  exec(db, "PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL;");
  return db;
}

void fail(const char* what) {
  std::fprintf(stderr, "setup: %s: %s\n", what, std::string(error()).c_str());
  std::exit(1);
}

// Both stores for k, built once and kept.
void setup(long k) {
  static std::map<long, bool> done;
  if (done[k]) return;
  done[k] = true;
  fs::create_directories(dir_for(k));
  fs::current_path(dir_for(k));
  store::testing::reset();
  if (!create(MBR) || !create(COM) || !create(JOI)) fail("create");
  begin_transaction("TRANSACT");
  for (int i = 1; i <= kMembers; ++i) {
    clear(MBR);
    MBR.NAME = member_name(i);
    MBR.NUMBER = i;
    MBR.PARTY = i % 2 ? "D" : "R";
    MBR.STATE = "NY";
    MBR.HS = i % 5 == 0 ? "S" : "H";
    add(MBR);
    if (errorcode() != 0) fail("add member");
  }
  for (int c = 1; c <= kCommittees; ++c) {
    clear(COM);
    COM.NAME = committee_name(c);
    COM.NUMBER = c;
    COM.HSJ = "H";
    add(COM);
    if (errorcode() != 0) fail("add committee");
  }
  for (int i = 1; i <= kMembers; ++i)
    for (int c : seats_of(i, k)) {
      clear(JOI);
      JOI.CONG_NAME = member_name(i);
      JOI.MBR_NUMBER = i;
      JOI.COM_NUMBER = c;
      JOI.COMM_NAME = committee_name(c);
      add(JOI);
      if (errorcode() != 0) fail("add membership");
    }
  commit();
  if (errorcode() != 0) fail("commit");
  store::testing::reset();

  sqlite3* db = open_sqlite(k);
  exec(db,
       "CREATE TABLE members(number INTEGER PRIMARY KEY, name TEXT, party TEXT, state TEXT, phone TEXT,"
       " fax TEXT, district TEXT, address TEXT, email TEXT, hs TEXT);"
       "CREATE INDEX by_name ON members(name COLLATE NOCASE);"
       "CREATE INDEX by_state ON members(state COLLATE NOCASE, district COLLATE NOCASE, party COLLATE NOCASE,"
       " name COLLATE NOCASE);"
       "CREATE INDEX by_hs ON members(hs COLLATE NOCASE, name COLLATE NOCASE);"
       "CREATE TABLE joins(cong_name TEXT, com_number INTEGER, mbr_number INTEGER, comm_name TEXT);"
       "CREATE UNIQUE INDEX person_key ON joins(comm_name COLLATE NOCASE, cong_name COLLATE NOCASE);"
       "CREATE UNIQUE INDEX by_mem ON joins(mbr_number, comm_name COLLATE NOCASE);"
       "CREATE UNIQUE INDEX by_committee ON joins(com_number, cong_name COLLATE NOCASE);"
       "BEGIN;");
  sqlite3_stmt* m = nullptr;
  sqlite3_stmt* j = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO members VALUES(?1,?2,?3,'NY','','','','','',?4)", -1, &m, nullptr);
  sqlite3_prepare_v2(db, "INSERT INTO joins VALUES(?1,?2,?3,?4)", -1, &j, nullptr);
  for (int i = 1; i <= kMembers; ++i) {
    sqlite3_bind_int(m, 1, i);
    sqlite3_bind_text(m, 2, member_name(i).c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(m, 3, i % 2 ? "D" : "R", -1, SQLITE_STATIC);
    sqlite3_bind_text(m, 4, i % 5 == 0 ? "S" : "H", -1, SQLITE_STATIC);
    check_sqlite(sqlite3_step(m), db);
    sqlite3_reset(m);
    for (int c : seats_of(i, k)) {
      sqlite3_bind_text(j, 1, member_name(i).c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int(j, 2, c);
      sqlite3_bind_int(j, 3, i);
      sqlite3_bind_text(j, 4, committee_name(c).c_str(), -1, SQLITE_TRANSIENT);
      check_sqlite(sqlite3_step(j), db);
      sqlite3_reset(j);
    }
  }
  sqlite3_finalize(m);
  sqlite3_finalize(j);
  exec(db, "COMMIT;");
  sqlite3_close(db);
}

// The keyboard of one run of the form: the new name over the old, then
// Ctrl+Enter; Ctrl+Esc should the form ask for more.
class Typist : public screen::Backend {
 public:
  void type(std::string_view name) {
    keys_.clear();
    for (char c : name) keys_.push_back(static_cast<unsigned char>(c));
    keys_.push_back(key::CtrlEnter);
  }
  void present(const screen::Cells&, int, int, bool) override {}
  int read_key(int) override {
    if (keys_.empty()) return key::CtrlEsc;
    int k = keys_.front();
    keys_.pop_front();
    return k;
  }
  void beep() override {}
  long hundredths() override { return 0; }

 private:
  std::deque<int> keys_;
};

// The seats of the renamed member that carry `name`.
long seats_named(const std::string& name) {
  long n = 0;
  clear(JOI, -1);
  JOI.MBR_NUMBER = kRenamed;
  set(JOI.BY_MEM, JOI.BY_MEM);
  for (next(JOI); errorcode() == 0 && JOI.MBR_NUMBER == kRenamed; next(JOI))
    n += JOI.CONG_NAME.trimmed() == name;
  return n;
}

void rename_ours(benchmark::State& st) {
  const long k = st.range(0);
  setup(k);
  fs::current_path(dir_for(k));
  store::testing::reset();
  if (!open(MBR) || !open(COM) || !open(JOI)) fail("open");
  Typist typist;
  screen::set_backend(&typist);
  G_HSJ = " ";
  std::size_t turn = 0;
  for (auto _ : st) {
    MBR.NUMBER = kRenamed;
    get(MBR, MBR.BY_NUMBER);
    G_ACTION = 2;
    typist.type(kNames[turn++ % 2]);
    screen::run(UPD_MBRS_FRM);
    if (G_ACTION != 0) st.SkipWithError("the form did not write");
  }
  screen::set_backend(nullptr);
  const std::string last = kNames[(turn + 1) % 2];
  if (seats_named(last) != k) st.SkipWithError("not every seat carries the new name");
  store::testing::reset();
}

// The same writes made straight on the store, without the form and its
// screen: what the form itself adds to the figure.
void rename_store(benchmark::State& st) {
  const long k = st.range(0);
  setup(k);
  fs::current_path(dir_for(k));
  store::testing::reset();
  if (!open(MBR) || !open(COM) || !open(JOI)) fail("open");
  std::size_t turn = 0;
  for (auto _ : st) {
    const std::string name = kNames[turn++ % 2];
    MBR.NUMBER = kRenamed;
    get(MBR, MBR.BY_NUMBER);
    rollback("TRANSACT");
    begin_transaction("TRANSACT");
    MBR.NAME = name;
    put(MBR);
    clear(JOI, -1);
    JOI.MBR_NUMBER = kRenamed;
    set(JOI.BY_MEM, JOI.BY_MEM);
    while (!eof(JOI)) {
      next(JOI);
      if (errorcode() != 0 || JOI.MBR_NUMBER != kRenamed) break;
      JOI.CONG_NAME = name;
      put(JOI);
    }
    commit();
    if (errorcode() != 0) st.SkipWithError("commit failed");
  }
  if (seats_named(kNames[(turn + 1) % 2]) != k) st.SkipWithError("not every seat carries the new name");
  store::testing::reset();
}

void rename_sqlite(benchmark::State& st) {
  const long k = st.range(0);
  setup(k);
  sqlite3* db = open_sqlite(k);
  sqlite3_stmt* begin = nullptr;
  sqlite3_stmt* member = nullptr;
  sqlite3_stmt* seats = nullptr;
  sqlite3_stmt* commit = nullptr;
  sqlite3_prepare_v2(db, "BEGIN", -1, &begin, nullptr);
  sqlite3_prepare_v2(db, "UPDATE members SET name = ?1 WHERE number = ?2", -1, &member, nullptr);
  sqlite3_prepare_v2(db, "UPDATE joins SET cong_name = ?1 WHERE mbr_number = ?2", -1, &seats, nullptr);
  sqlite3_prepare_v2(db, "COMMIT", -1, &commit, nullptr);
  std::size_t turn = 0;
  long changed = 0;
  for (auto _ : st) {
    const char* name = kNames[turn++ % 2];
    check_sqlite(sqlite3_step(begin), db);
    sqlite3_reset(begin);
    for (sqlite3_stmt* s : {member, seats}) {
      sqlite3_bind_text(s, 1, name, -1, SQLITE_STATIC);
      sqlite3_bind_int(s, 2, kRenamed);
      check_sqlite(sqlite3_step(s), db);
      sqlite3_reset(s);
    }
    changed = sqlite3_changes(db);
    check_sqlite(sqlite3_step(commit), db);
    sqlite3_reset(commit);
  }
  if (changed != k) st.SkipWithError("not every seat renamed");
  for (sqlite3_stmt* s : {begin, member, seats, commit}) sqlite3_finalize(s);
  sqlite3_close(db);
}

// Each figure is the median of five runs of 200 renames (the disk's flush
// time varies from run to run).
class Collector : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs)
      if (!r.error_occurred && r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
        results[r.run_name.str()] = r.GetAdjustedRealTime();
  }
  std::map<std::string, double> results;
};

}  // namespace

int main(int argc, char** argv) {
  store::testing::fast_keys();
  char pattern[] = "/tmp/lawdesk-form-bench-XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  g_root = pattern;
  const fs::path start = fs::current_path();
  for (long k : {0L, 3L, 30L}) {
    struct Side {
      const char* name;
      void (*fn)(benchmark::State&);
    };
    for (const Side& side : {Side{"rename/ours", rename_ours}, Side{"rename/store", rename_store},
                             Side{"rename/sqlite", rename_sqlite}})
      benchmark::RegisterBenchmark(side.name, side.fn)
          ->Arg(k)
          ->Unit(benchmark::kMillisecond)
          ->Iterations(200)
          ->Repetitions(5)
          ->ReportAggregatesOnly(true);
  }
  // Every file is built and on the disk before the first figure is taken.
  for (long k : {0L, 3L, 30L}) setup(k);
  ::sync();
  benchmark::Initialize(&argc, argv);
  Collector reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  fs::current_path(start);
  store::testing::reset();
  fs::remove_all(g_root);

  std::printf("\n%-22s %4s %12s %12s %12s %12s\n", "figure", "k", "form ms", "store ms", "SQLite ms",
              "form/SQLite");
  for (long k : {0L, 3L, 30L}) {
    const std::string arg = "/" + std::to_string(k) + "/iterations:200/repeats:5";
    auto ours = reporter.results.find("rename/ours" + arg);
    auto bare = reporter.results.find("rename/store" + arg);
    auto peer = reporter.results.find("rename/sqlite" + arg);
    if (ours == reporter.results.end() || bare == reporter.results.end() || peer == reporter.results.end())
      continue;
    std::printf("%-22s %4ld %12.3f %12.3f %12.3f %12.3f\n", "durable member rename", k, ours->second,
                bare->second, peer->second, ours->second / peer->second);
  }
  return 0;
}
