#pragma once
// Work spread over threads, for the store's whole-file jobs (the key build).

#include <sched.h>

#include <algorithm>
#include <cstddef>
#include <new>
#include <optional>
#include <thread>
#include <vector>

#include "store/pager.h"
#include "store/store.h"

namespace store::internal {

// Runs body(0..n-1) on n threads (the calling thread takes part 0) and
// rethrows the first error of the lowest part.
template <typename F>
void on_threads(std::size_t n, F&& body) {
  std::vector<std::optional<StoreError>> errors(n);
  auto guarded = [&](std::size_t i) {
    try {
      body(i);
    } catch (const StoreError& e) {
      errors[i] = e;
    } catch (const std::bad_alloc&) {
      errors[i] = StoreError{kUnableToLogTransaction, "out of memory"};
    }
  };
  std::vector<std::thread> threads;
  threads.reserve(n);
  for (std::size_t i = 1; i < n; ++i) threads.emplace_back(guarded, i);
  guarded(0);
  for (auto& t : threads) t.join();
  for (auto& e : errors)
    if (e) throw *e;
}

// The threads such a job gets: one a core the process may run on (taskset
// and cgroup limits count), sixteen at most.
inline std::size_t most_threads() {
  cpu_set_t cpus;
  std::size_t n = std::thread::hardware_concurrency();
  if (sched_getaffinity(0, sizeof cpus, &cpus) == 0) n = static_cast<std::size_t>(CPU_COUNT(&cpus));
  return std::clamp<std::size_t>(n, 1, 16);
}

}  // namespace store::internal
