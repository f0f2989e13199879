#pragma once
// For tests and benchmarks only: the program never calls these.

#include <cstdint>
#include <string>

#include "store/io.h"
#include "store/store.h"

namespace store::testing {

// Forgets every open file, lock and transaction without writing anything, as
// a new run of the program would start (after a simulated crash, or between
// tests). The next open undoes any log left behind.
void reset();

// Cheap key derivation for files created from now on (tests open files
// thousands of times).
inline void fast_keys() { set_key_derivation(1, 8192); }

// The detail of the last error ("" after success): what failed and where.
std::string detail();

// Rebuilds one key of an open file from its data file.
bool build_key(File& f, int key);

// Pages each pager may keep in memory from now on.
void set_cache_frames(std::size_t frames);

}  // namespace store::testing
