// The record store beside SQLite, on the same records and keys (members
// added in a permuted order: name order is not record order), at 10^3, 10^4
// and 10^6 members, each store with a 16 MiB cache; the peer in WAL mode
// with synchronous=FULL, holding its file lock for the run as ours does
// ("sqlite_held") and, for reference, taking it around every statement
// ("sqlite"):
//   a  position at a name and read 15 members in key order
//   b  one next step from a known key value and pointer
//   c  get by pointer
//   d  build one key over all records (and on one core)
//   e  one durable add in its own transaction, in rounds that alternate
//      between ours and the peer
//   f  peak resident memory while paging through every member in name order
//      (a child process of its own, so that the setup does not count)
//   g  peak resident memory of the check of every file (ours only)
//   h  peak resident memory of the export of every file (ours only)
//   i  peak resident memory of the import of 99,999 generated members into
//      empty files (ours only)
// Every read case of the peer first compares its rows for 2,000 probes with
// ours. After the run a table gives each figure with its ratio ours/SQLite;
// "--figures FILE" also writes the figures for scripts/bench, which sets
// them beside those of bench_store_sqlcipher_bench; "--root DIR" keeps the
// records in DIR for the next program.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <sstream>

#include "bench/generated_roster.h"
#include "bench/store_members.h"
#include "bench/store_shape.h"
#include "roster/roster.h"
#include "store/pager.h"
#include "store/records.h"
#include "store/testing.h"

using namespace store;
using namespace shape;

namespace {

void a_ours(benchmark::State& st) {
  const long n = st.range(0);
  open_ours(n);
  const auto p = probes(n, 1);
  std::size_t k = 0;
  for (auto _ : st) {
    MBR.NAME = p[k++ % p.size()].seek;
    set(MBR.BY_NAME, MBR.BY_NAME);
    for (int i = 0; i < 15; ++i) next(MBR);
    benchmark::DoNotOptimize(MBR.record().data());
  }
  close_ours();
}

void b_ours(benchmark::State& st) {
  const long n = st.range(0);
  open_ours(n);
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
  close_ours();
}

void c_ours(benchmark::State& st) {
  const long n = st.range(0);
  open_ours(n);
  const auto p = probes(n, 3);
  std::size_t k = 0;
  for (auto _ : st) {
    get(MBR, static_cast<std::uint32_t>(p[k++ % p.size()].record));
    benchmark::DoNotOptimize(MBR.record().data());
  }
  close_ours();
}

template <bool OnOneCore>
void d_ours(benchmark::State& st) {
  open_ours(st.range(0));
  std::optional<OneCore> core;
  if (OnOneCore) core.emplace();
  for (auto _ : st)
    if (!store::testing::build_key(MBR, 0)) st.SkipWithError("build failed");
  close_ours();
}

void f_ours(benchmark::State& st) {
  setup_members(st.range(0));
  f_peak<kOurs>(st);
}

// g, h: peak resident memory of "lawdesk --check" and "--export" on the
// files of n members (and empty committee and membership files), each a
// child process of its own.
inline constexpr char kCheck[] = "check";
inline constexpr char kExport[] = "export";
template <const char* Which>
void whole_file_peak(benchmark::State& st) {
  const long n = st.range(0);
  setup_members(n);
  fs::current_path(dir_for(n));
  store::testing::reset();
  for (File* f : {static_cast<File*>(&COM), static_cast<File*>(&JOI)})
    if (!fs::exists(name(*f)) && !create(*f)) st.SkipWithError("cannot create the other files");
  store::testing::reset();
  f_peak<Which>(st);
  fs::remove_all(dir_for(n) / "export");
}

// i: peak resident memory of "lawdesk --import" of the generated roster of
// kImported members (bench/generated_roster.h) into empty files, a child
// process of its own.
inline constexpr char kImport[] = "import";
inline constexpr long kImported = 99999;
void import_peak(benchmark::State& st) {
  const fs::path dir = dir_for(kImported);
  if (!fs::exists(dir / "csv" / "members.csv"))
    bench_roster::write_generated_roster(dir / "csv", static_cast<int>(kImported));
  f_peak<kImport>(st);
}

int page_through(const std::string& which, const std::string& dir) {
  fs::current_path(dir);
  long count = 0;
  if (which == kImport) {
    set_cache_bytes(kCacheKiB * 1024);
    fs::remove_all("run");
    fs::create_directory("run");
    fs::current_path("run");
    std::ostringstream out, err;
    roster::RosterOptions options;
    options.progress = false;
    const int status = roster::import_roster((fs::path(dir) / "csv").string(), options, out, err);
    fs::current_path(dir);
    fs::remove_all("run");
    if (status != 0) {
      std::fprintf(stderr, "import failed: %s\n", err.str().c_str());
      return 1;
    }
    count = 1;
  } else if (which == kCheck || which == kExport) {
    set_cache_bytes(kCacheKiB * 1024);
    std::ostringstream out, err;
    roster::RosterOptions options;
    options.progress = false;
    std::string report;
    const bool done =
        which == kCheck ? check_files(report)
                        : roster::export_roster((fs::path(dir) / "export").string(), options, out, err) == 0;
    if (!done) {
      std::fprintf(stderr, "%s failed: %s%s\n", which.c_str(), report.c_str(), err.str().c_str());
      return 1;
    }
    count = 1;
  } else if (which == kOurs) {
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
  store::testing::fast_keys();
  if (!make_root(argc, argv)) return 1;
  const fs::path start = fs::current_path();
  pair_with_ours();

  for (long n : kSizes) {
    add(kA, "ours", a_ours, n);
    add(kB, "ours", b_ours, n);
    add(kC, "ours", c_ours, n);
    add(kD, "ours", d_ours<false>, n);
    add(kDOneCore, "ours", d_ours<true>, n);
    add(kF, "ours", f_ours, n);
    add(kG, "ours", whole_file_peak<kCheck>, n);
    add(kH, "ours", whole_file_peak<kExport>, n);
    add_peer_cases(n);
  }
  add(kI, "ours", import_peak, kImported);
  benchmark::Initialize(&argc, argv);
  Collector reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  fs::current_path(start);
  store::testing::reset();
  drop_root();
  if (figures && !reporter.write(figures)) {
    std::fprintf(stderr, "cannot write %s\n", figures);
    return 1;
  }

  // Ours beside each peer: the durable adds beside the peer they alternated
  // with.
  for (const char* peer : {"sqlite_held", "sqlite"}) {
    std::printf("\n%-26s %9s %14s %14s %12s\n", "figure", "members", "ours", peer, "ours/peer");
    for (const auto& g : reporter.figures) {
      if (g.side != peer) continue;
      for (const auto& f : reporter.figures) {
        const bool paired = f.side == "ours_vs_" + g.side;
        if ((f.side != "ours" && !paired) || g.what != f.what || g.members != f.members) continue;
        std::printf("%-26s %9ld %11.3f %-2s %11.3f %-2s %12.3f\n", f.what.c_str(), f.members, f.value,
                    f.unit.c_str(), g.value, g.unit.c_str(), f.value / g.value);
      }
    }
  }
  return 0;
}
