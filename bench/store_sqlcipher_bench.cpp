// The SQLCipher side of the record store benchmark: the same cases on the
// same records and indexes as bench_store_bench, the database keyed with the
// owner identifier (PRAGMA key) and given the same 16 MiB cache. A program
// of its own because SQLCipher's symbols are SQLite's; scripts/bench sets
// its figures ("--figures FILE") beside ours.

#include <cstdio>
#include <cstring>

#include "bench/store_shape.h"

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
  g_held = take_flag(argc, argv, "--held-lock");
  if (!make_root()) return 1;
  for (long n : kSizes) {
    for (std::size_t i = 0; i < std::size(kCases); ++i) {
      if (g_held && kSqlCases[i] == f_sql) continue;  // the lock does not change its memory
      add(kCases[i], g_held ? "sqlcipher_held" : "sqlcipher", kSqlCases[i], n);
    }
  }
  benchmark::Initialize(&argc, argv);
  Collector reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  fs::remove_all(g_root);
  if (figures && !reporter.write(figures)) {
    std::fprintf(stderr, "cannot write %s\n", figures);
    return 1;
  }
  return 0;
}
