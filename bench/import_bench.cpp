// Import of a generated roster of 99,999 members (the most that member
// numbers 1..99999 allow) into empty files, beside SQLite doing the same
// inserts (same rows, same four keys) in one transaction in the same run.
//
//   bench_import_bench [--benchmark_filter=...]

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "app/shared_files.h"
#include "bench/generated_roster.h"
#include "roster/roster.h"
#include "roster/roster_csv.h"
#include "store/records.h"
#include "store/store.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Sizes the generated CSV and both members/s counters, so the rates hold only while each iteration
// inserts the whole file.
constexpr int kMembers = 99999;

// One temporary folder for the run: the generated CSV files and a fresh
// working directory per iteration.
class Workspace {
 public:
  Workspace() { generate(); }

  fs::path source() const { return root_ / "csv"; }

  // An empty working directory, made the current one.
  fs::path fresh() {
    // runs_ counts up across the whole process, giving run1, run2 and so on, so a folder left
    // behind by a failed run is not used again.
    fs::current_path(root_);
    fs::path dir = root_ / ("run" + std::to_string(++runs_));
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::current_path(dir);
    return dir;
  }

  // Leaves the folder before deleting it, since fresh() made it the current directory. The
  // error_code overload keeps a failed delete from throwing.
  void drop(const fs::path& dir) {
    fs::current_path(root_);
    std::error_code ec;
    fs::remove_all(dir, ec);
  }

 private:
  void generate() { bench_roster::write_generated_roster(source(), kMembers); }

  TempDir temp_{"lawdesk-import-bench"};
  // Must stay declared after temp_: members are initialised in declaration order, and this
  // initializer calls temp_.path(). The constructor body, which reaches root_ through source(),
  // runs after both.
  const fs::path& root_ = temp_.path();
  int runs_ = 0;
};

Workspace& workspace() {
  // Built on the first call, so the CSV files are generated once per process, before that
  // benchmark's timed loop starts, and then shared by the later benchmarks.
  static Workspace w;
  return w;
}

void BM_ImportMembers(benchmark::State& state) {
  Workspace& w = workspace();
  roster::RosterOptions options;
  options.progress = false;
  for (auto _ : state) {
    state.PauseTiming();
    fs::path dir = w.fresh();
    std::ostringstream out, err;
    state.ResumeTiming();
    int status = roster::import_roster(w.source().string(), options, out, err);
    state.PauseTiming();
    if (status != 0) {
      // SkipWithError does not end the loop by itself, hence the break.
      state.SkipWithError(("import failed: " + err.str()).c_str());
      break;
    }
    w.drop(dir);
    state.ResumeTiming();
  }
  // The library multiplies the value by the iteration count and divides by the elapsed time: 3
  // iterations in 6 seconds would show about 50,000 members/s.
  state.counters["members/s"] = benchmark::Counter(kMembers, benchmark::Counter::kIsIterationInvariantRate);
}

// The roster shipped with the program (549 members, 173 committees, 1271
// memberships), as
// `lawdesk --import-roster` loads it.
void BM_ImportBundledRoster(benchmark::State& state) {
  Workspace& w = workspace();
  roster::RosterOptions options;
  options.progress = false;
  for (auto _ : state) {
    state.PauseTiming();
    fs::path dir = w.fresh();
    std::ostringstream out, err;
    state.ResumeTiming();
    // Finding the bundled folder is part of the timed work here; only the working directory and
    // the streams are prepared off the clock.
    int status = roster::import_roster(roster::bundled_roster_dir(app::shared_folders()), options, out, err);
    state.PauseTiming();
    if (status != 0) {
      state.SkipWithError(("import failed: " + err.str()).c_str());
      break;
    }
    w.drop(dir);
    state.ResumeTiming();
  }
}

// Accepts three codes so that one helper serves exec and prepare, which succeed with SQLITE_OK,
// and step, which returns SQLITE_DONE for a finished insert.
void check(int rc, sqlite3* db, benchmark::State& state) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) state.SkipWithError(sqlite3_errmsg(db));
}

// The same rows read from the same CSV file, inserted into a table with the
// member file's four keys, in one transaction (rollback journal, full sync).
void BM_SqliteInsertMembers(benchmark::State& state) {
  Workspace& w = workspace();
  for (auto _ : state) {
    state.PauseTiming();
    fs::path dir = w.fresh();
    state.ResumeTiming();

    // Timing is already running: reading and parsing the CSV, creating the database and committing
    // all count, as the import also starts from the CSV files.
    std::ifstream in(w.source() / "members.csv", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    roster::csv::Table table;
    roster::csv::ParseError error;
    if (!roster::csv::parse(text.str(), table, error)) {
      state.SkipWithError("the generated CSV does not parse");
      break;
    }
    sqlite3* db = nullptr;
    sqlite3_open((dir / "members.db").c_str(), &db);
    // The indexes exist before the first row, so every insert updates all four of them instead of
    // their being built in bulk at the end.
    check(sqlite3_exec(
              db,
              "CREATE TABLE members(number INTEGER NOT NULL, name TEXT, party TEXT, state TEXT, phone TEXT,"
              " fax TEXT, district TEXT, address TEXT, email TEXT, hs TEXT);"
              "CREATE INDEX by_name ON members(name COLLATE NOCASE);"
              "CREATE INDEX by_state ON members(state COLLATE NOCASE, district COLLATE NOCASE,"
              " party COLLATE NOCASE, name COLLATE NOCASE);"
              "CREATE INDEX by_hs ON members(hs COLLATE NOCASE, name COLLATE NOCASE);"
              "CREATE UNIQUE INDEX by_number ON members(number);",
              nullptr, nullptr, nullptr),
          db, state);
    sqlite3_stmt* insert = nullptr;
    check(sqlite3_prepare_v2(
              db,
              "INSERT INTO members(number, name, party, state, phone, fax, district, address, email, hs)"
              " VALUES(?,?,?,?,?,?,?,?,?,?)",
              -1, &insert, nullptr),
          db, state);
    // Without an explicit transaction each insert would commit, and sync to disk, on its own.
    check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, state);
    // CSV columns: name, party, state, district, chamber, phone, fax, address, email
    static constexpr std::array<int, 9> kParam = {2, 3, 4, 7, 10, 5, 6, 8, 9};
    int number = 0;
    for (const roster::csv::Row& row : table.rows) {
      sqlite3_bind_int(insert, 1, ++number);
      // CSV column c goes to parameter kParam[c]: district is column 3 and parameter 7, chamber is
      // column 4 and parameter 10 (hs). SQLITE_STATIC makes no copy, which works because table
      // keeps the text alive past the step.
      for (std::size_t c = 0; c < kParam.size(); ++c)
        sqlite3_bind_text(insert, kParam[c], row.fields[c].data(), static_cast<int>(row.fields[c].size()),
                          SQLITE_STATIC);
      check(sqlite3_step(insert), db, state);
      // A stepped statement must be reset before it can be bound again. All ten parameters are
      // then rebound, so no value carries over from the previous row.
      sqlite3_reset(insert);
    }
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, state);
    // The statement goes first: sqlite3_close refuses to close a connection that still has
    // unfinalized statements.
    sqlite3_finalize(insert);
    sqlite3_close(db);

    state.PauseTiming();
    w.drop(dir);
    state.ResumeTiming();
  }
  state.counters["members/s"] = benchmark::Counter(kMembers, benchmark::Counter::kIsIterationInvariantRate);
}

// Wall-clock time is used because waiting for the disk does not show up in CPU time.
BENCHMARK(BM_ImportMembers)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_SqliteInsertMembers)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ImportBundledRoster)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  store::set_owner(store::kDefaultOwner);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::cout << "BM_ImportMembers and BM_SqliteInsertMembers insert the same " << kMembers
            << " members into empty files in one transaction: compare their times.\n";
  return 0;
}
