// Time per printed member of the all-member listing, the output going to a
// file, beside SQLite reading the same members in name order and formatting
// them into the same lines through the same band writer. Also shows that a
// listing streams: the growth of the resident set while it runs does not
// depend on the number of members.

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "reports/report_writer.h"
#include "reports/reports.h"
#include "screen/backend.h"
#include "screen/screen.h"
#include "state/globals.h"
#include "store/records.h"
#include "store/testing.h"

namespace {

namespace fs = std::filesystem;
using store::MBR;

// Draws nothing and answers a key request at once with 0, so no call through this backend waits
// for a person. Its clock stands still at 0.
class NoKeys : public screen::Backend {
 public:
  void present(const screen::Cells&, int, int, bool) override {}
  int read_key(int) override { return 0; }
  void beep() override {}
  long hundredths() override { return 0; }
};
// Env hands out this object's address and does not take it back, so it needs static lifetime to
// outlast each Env.
NoKeys no_keys;

// A directory per member count, filled once.
struct Data {
  fs::path dir;
  int members = 0;
};

std::string member_name(int i) {
  // Scrambled so that name order is not insertion order.
  char buf[40];
  // Member 1 becomes "MEMBER 007919, B" and member 127 "MEMBER 005710, X", which sorts before it.
  // 1000003 is prime, so the numbers do not repeat below that count. The product fits a 32-bit int
  // up to i = 271181; larger rosters would need a wider type.
  std::snprintf(buf, sizeof buf, "MEMBER %06d, %c", (i * 7919) % 1000003, 'A' + i % 26);
  return buf;
}

fs::path make_dir(int n) {
  std::string tmpl = (fs::temp_directory_path() / "lawdesk_bench_XXXXXX").string();
  // mkdtemp replaces the XXXXXX inside tmpl itself, so the string returned below is the name of
  // the new directory.
  if (mkdtemp(tmpl.data()) == nullptr) std::abort();
  (void)n;
  return tmpl;
}

// Filled in transactions of a thousand members, so that the set-up does not
// wait on a disk sync for every member.
void fill_store(int n) {
  store::create(MBR);
  for (int i = 1; i <= n; ++i) {
    // Opens at members 1, 1001, 2001 and so on; the commit below closes at each full thousand or
    // at n. With n = 2500 the last transaction holds members 2001 to 2500.
    if (i % 1000 == 1) store::begin_transaction("FILLLOG");
    store::clear(MBR);
    MBR.NAME = member_name(i);
    MBR.NUMBER = i;
    MBR.PARTY = i % 2 ? "D" : "R";
    MBR.STATE = "OH";
    MBR.HS = i % 5 ? "H" : "S";
    MBR.PHONE = "202-225-" + std::to_string(1000 + i % 9000);
    MBR.FAX = "202-226-" + std::to_string(1000 + i % 9000);
    MBR.DISTRICT = std::to_string(i % 20);
    store::add(MBR);
    // Stops the whole program, because a partly filled file would make per_member divide by
    // members that were not printed.
    if (store::errorcode() != 0) {
      std::fprintf(stderr, "add failed: %s\n", std::string(store::error()).c_str());
      std::abort();
    }
    if (i % 1000 == 0 || i == n) store::commit();
  }
}

void fill_sqlite(sqlite3* db, int n) {
  // Opens the transaction that the COMMIT at the end closes. The by_name index has the collation
  // of the listing's ORDER BY, so SQLite can walk it in order instead of sorting all rows before
  // the first one.
  sqlite3_exec(db,
               "CREATE TABLE members(name TEXT, number INTEGER PRIMARY KEY, party TEXT, state TEXT, "
               "phone TEXT, fax TEXT, district TEXT, hs TEXT);"
               "CREATE INDEX by_name ON members(name COLLATE NOCASE);"
               "BEGIN;",
               nullptr, nullptr, nullptr);
  sqlite3_stmt* ins = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO members VALUES(?,?,?,?,?,?,?,?)", -1, &ins, nullptr);
  for (int i = 1; i <= n; ++i) {
    const std::string name = member_name(i), phone = "202-225-" + std::to_string(1000 + i % 9000),
                      fax = "202-226-" + std::to_string(1000 + i % 9000), district = std::to_string(i % 20);
    // SQLITE_TRANSIENT has SQLite copy the strings built for this row; the literals below live for
    // the whole program and are bound without a copy.
    sqlite3_bind_text(ins, 1, name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(ins, 2, i);
    sqlite3_bind_text(ins, 3, i % 2 ? "D" : "R", -1, SQLITE_STATIC);
    sqlite3_bind_text(ins, 4, "OH", -1, SQLITE_STATIC);
    sqlite3_bind_text(ins, 5, phone.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(ins, 6, fax.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(ins, 7, district.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(ins, 8, i % 5 ? "H" : "S", -1, SQLITE_STATIC);
    sqlite3_step(ins);
    sqlite3_reset(ins);
  }
  sqlite3_finalize(ins);
  sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
}

// Resident set in kB: now, and the peak since the last reset.
long status_kb(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  // The colon makes the match cover the whole field name. atol then skips the blanks after it and
  // stops at the "kB" unit. A missing field or an unreadable file gives 0.
  const std::string want = std::string(field) + ":";
  while (std::getline(in, line))
    if (line.rfind(want, 0) == 0) return std::atol(line.c_str() + want.size());
  return 0;
}
// On Linux, writing 5 here lowers VmHWM to the current resident size. Without it the peak reached
// while filling the store would hide the listing's own growth.
void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Sets process-wide state: the working directory, LAWDESK_PRINTER, the screen backend and the
// store owner. All of it is in place before fill_store runs. The destructor deletes the directory
// but does not change back, so each benchmark restores its own starting directory.
struct Env {
  fs::path dir, printer;
  Env(int n, bool with_store) {
    dir = make_dir(n);
    fs::current_path(dir);
    printer = dir / "printer.out";
    setenv("LAWDESK_PRINTER", printer.c_str(), 1);
    screen::set_backend(&no_keys);
    store::testing::fast_keys();
    store::set_owner("BENCHM");
    if (with_store) fill_store(n);
  }
  ~Env() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  // Empties the file between listings, so the size read after the loop is that of the last listing
  // alone.
  void truncate_printer() const { std::ofstream(printer, std::ios::trunc); }
};

void BM_ListingStore(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  // Saved before Env moves elsewhere. The inner block destroys Env first and the old directory is
  // restored after it; otherwise the next benchmark's current_path() call would fail in a deleted
  // directory.
  const fs::path home = fs::current_path();
  {
    Env env(n, true);
    long growth = 0;
    for (auto _ : state) {
      state.PauseTiming();
      env.truncate_printer();
      reset_peak();
      const long before = status_kb("VmRSS");
      state.ResumeTiming();
      PRINT_ALL();
      state.PauseTiming();
      // Keeps the largest growth of the iterations: 9000 kB before and a peak of 9400 kB count as
      // 400. Starting from 0 drops negative differences.
      growth = std::max(growth, status_kb("VmHWM") - before);
      state.ResumeTiming();
    }
    // kInvert turns members per second into seconds per member: 3 listings of 10000 members in 0.6
    // s give 20 microseconds. UseRealTime is not set, so this is CPU time.
    state.counters["per_member"] = benchmark::Counter(
        static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["rss_growth_kB"] = static_cast<double>(growth);
    state.counters["printed_kB"] = static_cast<double>(fs::file_size(env.printer)) / 1024.0;
    store::close(MBR);
  }
  fs::current_path(home);
}

// The SQLite peer: one row buffer, the same detail band, the same printer.
std::array<char, 50> row_name;
// Globals, because the band's lambdas capture nothing and return spans over these buffers. Each
// row must be copied in before kPeerLine is printed.
std::array<char, 1> row_party, row_hs;
std::array<char, 2> row_state;
std::array<char, 20> row_phone, row_fax;

// Fills a fixed-width field: blanks on the right, no terminator, and text beyond N characters cut
// off. The phone "202-225-1001" leaves 8 of 20 places blank. A NULL column has length 0 and stays
// blank.
template <std::size_t N>
void copy_column(sqlite3_stmt* st, int col, std::array<char, N>& to) {
  to.fill(' ');
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, col));
  const int len = sqlite3_column_bytes(st, col);
  for (int i = 0; i < len && static_cast<std::size_t>(i) < N; ++i) to[static_cast<std::size_t>(i)] = text[i];
}

// clang-format off
const reports::Band kPeerLine = reports::band(1, {
  reports::field ( 1, 25, [] { return std::span<const char>(row_name); }),
  reports::field (27,  1, [] { return std::span<const char>(row_party); }),
  reports::field (31,  2, [] { return std::span<const char>(row_state); }),
  reports::field (37,  1, [] { return std::span<const char>(row_hs); }),
  reports::field (44, 12, [] { return std::span<const char>(row_phone); }),
  reports::field (58, 12, [] { return std::span<const char>(row_fax); }),
  reports::raw   ("\r\n\r"),
});
// clang-format on

void BM_ListingSqlite(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const fs::path home = fs::current_path();
  {
    Env env(n, false);
    sqlite3* db = nullptr;
    sqlite3_open((env.dir / "members.db").c_str(), &db);
    fill_sqlite(db, n);
    sqlite3_stmt* sel = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT name, party, state, hs, phone, fax FROM members ORDER BY name COLLATE NOCASE",
                       -1, &sel, nullptr);
    const reports::ReportDef def{.body_length = 54};
    std::string line;
    for (auto _ : state) {
      state.PauseTiming();
      env.truncate_printer();
      state.ResumeTiming();
      // Built and closed inside the timed part, so each iteration pays for one complete listing.
      reports::Report r(def);
      while (sqlite3_step(sel) == SQLITE_ROW) {
        copy_column(sel, 0, row_name);
        copy_column(sel, 1, row_party);
        copy_column(sel, 2, row_state);
        copy_column(sel, 3, row_hs);
        copy_column(sel, 4, row_phone);
        copy_column(sel, 5, row_fax);
        r.print(kPeerLine);
      }
      r.close();
      // Rewinds the query so that the next iteration starts again at the first name.
      sqlite3_reset(sel);
    }
    state.counters["per_member"] = benchmark::Counter(
        static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    sqlite3_finalize(sel);
    sqlite3_close(db);
  }
  fs::current_path(home);
}

// The share of the printer alone: one detail-sized write per member.
void BM_PrinterOnly(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const fs::path home = fs::current_path();
  {
    Env env(n, false);
    // 69 is where the peer's detail line ends: its last field starts at column 58 and is 12 wide.
    // With the three control characters each write is 72 bytes.
    const std::string line(69, 'x');
    for (auto _ : state) {
      state.PauseTiming();
      env.truncate_printer();
      state.ResumeTiming();
      for (int i = 0; i < n; ++i) screen::printer_write(line + "\r\n\r");
    }
    state.counters["per_member"] = benchmark::Counter(
        static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  }
  fs::current_path(home);
}

}  // namespace

// Two sizes ten times apart let rss_growth_kB be compared between them. The fixed iteration count
// spares refilling the data while the library searches for a suitable count.
BENCHMARK(BM_ListingStore)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ListingSqlite)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PrinterOnly)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_MAIN();
