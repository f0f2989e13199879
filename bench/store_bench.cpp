// The record store beside SQLite, on the same records and keys (members
// added in a permuted order: name order is not record order), at 10^3, 10^4
// and 10^6 members, each store with a 16 MiB cache:
//   a  position at a name and read 15 members in key order
//   b  one next step from a known key value and pointer
//   c  get by pointer
//   d  build one key over all records
//   e  one durable add in its own transaction
//   f  peak resident memory while paging through every member in name order
//      (a child process of its own, so that the setup does not count)
// After the run a table gives each figure with its ratio ours/SQLite;
// "--figures FILE" also writes the figures for scripts/bench, which sets
// them beside those of bench_store_sqlcipher_bench. "--held-lock" runs only
// the peer's timed cases, the peer holding its file lock for the run as ours
// does.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "bench/store_members.h"
#include "bench/store_shape.h"
#include "store/pager.h"
#include "store/records.h"
#include "store/testing.h"

using namespace store;
using namespace shape;

namespace {

void setup_ours(long n) { setup_members(n); }

// Ours, open on the files of n members.
void ours(long n) {
  setup_ours(n);
  fs::current_path(dir_for(n));
  store::testing::reset();
  if (!open(MBR)) {
    std::fprintf(stderr, "open: %s (%s)\n", std::string(error()).c_str(), store::testing::detail().c_str());
    std::exit(1);
  }
}

void a_ours(benchmark::State& st) {
  const long n = st.range(0);
  ours(n);
  const auto p = probes(n, 1);
  std::size_t k = 0;
  for (auto _ : st) {
    MBR.NAME = p[k++ % p.size()].seek;
    set(MBR.BY_NAME, MBR.BY_NAME);
    for (int i = 0; i < 15; ++i) next(MBR);
    benchmark::DoNotOptimize(MBR.record().data());
  }
  store::testing::reset();
}

void b_ours(benchmark::State& st) {
  const long n = st.range(0);
  ours(n);
  const auto p = probes(n, 2);
  std::size_t k = 0;
  for (auto _ : st) {
    const Probe& at = p[k++ % p.size()];
    MBR.NAME = at.name;
    set(MBR.BY_NAME, MBR.BY_NAME, static_cast<std::uint32_t>(at.record));
    next(MBR);
    benchmark::DoNotOptimize(MBR.record().data());
  }
  if (pointer(MBR) != static_cast<std::uint32_t>(p[(k - 1) % p.size()].record))
    st.SkipWithError("wrong record");
  store::testing::reset();
}

void c_ours(benchmark::State& st) {
  const long n = st.range(0);
  ours(n);
  const auto p = probes(n, 3);
  std::size_t k = 0;
  for (auto _ : st) {
    get(MBR, static_cast<std::uint32_t>(p[k++ % p.size()].record));
    benchmark::DoNotOptimize(MBR.record().data());
  }
  store::testing::reset();
}

void d_ours(benchmark::State& st) {
  ours(st.range(0));
  for (auto _ : st)
    if (!store::testing::build_key(MBR, 0)) st.SkipWithError("build failed");
  store::testing::reset();
}

void e_ours(benchmark::State& st) {
  const long n = st.range(0);
  ours(n);
  static long k = 0;
  for (auto _ : st) {
    ++k;
    fill(member(n + k, added_name(k)));
    add(MBR);
    if (errorcode() != 0) st.SkipWithError("add failed");
  }
  store::testing::reset();
}

void f_ours(benchmark::State& st) {
  setup_ours(st.range(0));
  f_peak<kOurs>(st);
}

int page_through(const std::string& which, const std::string& dir) {
  fs::current_path(dir);
  long count = 0;
  if (which == kOurs) {
    set_cache_bytes(kCacheKiB * 1024);
    if (!open(MBR)) return 1;
    set(MBR.BY_NAME);
    for (next(MBR); errorcode() == 0; next(MBR)) ++count;
  } else {
    count = page_through_sql(dir);
  }
  if (count == 0) return 1;
  std::printf("%ld\n", own_peak_kib());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--page-through") == 0) return page_through(argv[2], argv[3]);
  const char* figures = take_figures_path(argc, argv);
  g_held = take_flag(argc, argv, "--held-lock");
  const char* peer = g_held ? "sqlite_held" : "sqlite";
  store::testing::fast_keys();
  if (!make_root()) return 1;
  const fs::path start = fs::current_path();

  void (*const ours_cases[])(benchmark::State&) = {a_ours, b_ours, c_ours, d_ours, e_ours, f_ours};
  for (long n : kSizes) {
    for (std::size_t i = 0; i < std::size(kCases); ++i) {
      if (g_held) {
        // Only the peer's timed cases: the lock does not change its memory.
        if (kSqlCases[i] != f_sql) add(kCases[i], peer, kSqlCases[i], n);
        continue;
      }
      add(kCases[i], "ours", ours_cases[i], n);
      add(kCases[i], peer, kSqlCases[i], n);
    }
  }
  benchmark::Initialize(&argc, argv);
  Collector reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  fs::current_path(start);
  store::testing::reset();
  fs::remove_all(g_root);
  if (figures && !reporter.write(figures)) {
    std::fprintf(stderr, "cannot write %s\n", figures);
    return 1;
  }

  std::printf("\n%-26s %9s %14s %14s %12s\n", "figure", "members", "ours", "SQLite", "ours/SQLite");
  for (const auto& f : reporter.figures) {
    if (f.side != "ours") continue;
    for (const auto& g : reporter.figures) {
      if (g.side != peer || g.what != f.what || g.members != f.members) continue;
      std::printf("%-26s %9ld %11.3f %-2s %11.3f %-2s %12.3f\n", f.what.c_str(), f.members, f.value,
                  f.unit.c_str(), g.value, g.unit.c_str(), f.value / g.value);
    }
  }
  return 0;
}
