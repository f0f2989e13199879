// The SQLCipher side of the record store benchmark: the same cases on the
// same records and indexes as bench_store_bench, the database keyed with the
// owner identifier (PRAGMA key, 4 KiB cipher pages) and given the same 16 MiB
// cache, in WAL mode with synchronous=FULL, the lock held for the run and, for
// reference, not. A program of its own because SQLCipher's symbols are
// SQLite's; it has our store too, to compare every read case's rows with ours
// and to alternate the durable adds with ours. scripts/bench sets its figures
// ("--figures FILE") beside those of bench_store_bench ("--root DIR" shares
// the records with it).

#include <cstdio>
#include <cstring>

#include "bench/store_members.h"
#include "bench/store_shape.h"
#include "store/testing.h"

using namespace shape;

int main(int argc, char** argv) {
  g_keyed = true;
  if (argc == 4 && std::strcmp(argv[1], "--page-through") == 0) {
    const long count = page_through_sql(argv[3]);
    if (count == 0) return 1;
    std::printf("%ld\n", own_peak_kib());
    return 0;
  }
  const char* figures = take_figures_path(argc, argv);
  store::testing::fast_keys();
  if (!make_root(argc, argv)) return 1;
  const fs::path start = fs::current_path();
  pair_with_ours();
  for (long n : kSizes) add_peer_cases(n);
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
  return 0;
}
