#pragma once
// Our files with the benchmark members (bench/store_shape.h), for the
// benchmarks that run on our store: made once per size, in one transaction
// and with a larger cache so that the set-up is quick.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/store_shape.h"
#include "store/records.h"
#include "store/testing.h"

namespace shape {

inline void fill(const Member& m) {
  using store::MBR;
  store::clear(MBR);
  MBR.NAME = m.name;
  MBR.NUMBER = static_cast<std::int32_t>(m.number);
  MBR.PARTY = m.party;
  MBR.STATE = m.state;
  MBR.DISTRICT = m.district;
  MBR.PHONE = m.phone;
  MBR.FAX = m.fax;
  MBR.ADDRESS = m.address;
  MBR.EMAIL = m.email;
  MBR.HS = m.hs;
}

// The member file of n members in dir_for(n) (with all_files, the committee
// and membership files too, empty, so that the program opens the folder);
// the current directory is left there and the store closed.
inline void setup_members(long n, bool all_files = false) {
  const char* marker = all_files ? ".ours-all-made" : ".ours-made";
  if (made(dir_for(n), marker)) return;
  fs::create_directories(dir_for(n));
  fs::current_path(dir_for(n));
  // What an earlier set-up cut short left (the peers' files are lower case).
  for (const auto& e : fs::directory_iterator(dir_for(n))) {
    const std::string name = e.path().filename().string();
    if (name.rfind("members", 0) != 0 && name[0] != '.') fs::remove_all(e.path());
  }
  const Names names(n);
  store::testing::reset();
  store::testing::set_cache_frames(8192);
  if (!store::create(store::MBR) || (all_files && (!store::create(store::COM) || !store::create(store::JOI))))
    std::exit(1);
  store::begin_transaction("TRANSACT");
  for (long i = 1; i <= n; ++i) {
    fill(member(i, names.of(i)));
    store::add(store::MBR);
    if (store::errorcode() != 0 || store::pointer(store::MBR) != static_cast<std::uint32_t>(i)) {
      std::fprintf(stderr, "setup add %ld: %s\n", i, std::string(store::error()).c_str());
      std::exit(1);
    }
  }
  store::commit();
  store::testing::reset();
  store::set_cache_bytes(kCacheKiB * 1024);
  mark_made(dir_for(n), marker);
}

// Ours, open on the files of n members (the current directory theirs).
inline void open_ours(long n) {
  setup_members(n);
  fs::current_path(dir_for(n));
  store::testing::reset();
  if (!store::open(store::MBR)) {
    std::fprintf(stderr, "open: %s (%s)\n", std::string(store::error()).c_str(),
                 store::testing::detail().c_str());
    std::exit(1);
  }
}

inline void close_ours() { store::testing::reset(); }

// What ours reads for a probe of a read case (bench/store_shape.h's Rows).
inline Rows ours_rows(char which, long n, const Probe& at) {
  using namespace store;
  (void)n;
  Rows r;
  auto take = [&] {
    r.records.push_back(static_cast<long>(pointer(MBR)));
    r.names.push_back(MBR.NAME.trimmed());  // as the peer holds it
  };
  switch (which) {
    case 'a':
      MBR.NAME = at.seek;
      set(MBR.BY_NAME, MBR.BY_NAME);
      for (int i = 0; i < 15; ++i) {
        next(MBR);
        if (errorcode() != 0) break;
        take();
      }
      break;
    case 'b':
      MBR.NAME = at.name;
      set(MBR.BY_NAME, MBR.BY_NAME, static_cast<std::uint32_t>(at.record));
      next(MBR);
      if (errorcode() == 0) take();
      break;
    default:
      get(MBR, static_cast<std::uint32_t>(at.record));
      if (errorcode() == 0) take();
      break;
  }
  return r;
}

// Ours' side of the interleaved durable adds: the pointers added, deleted
// again when the rounds end.
inline std::vector<std::uint32_t> g_added;
inline void ours_adds_open(long n) {
  open_ours(n);
  g_added.clear();
}
inline void ours_add(long n, long k, std::vector<double>& ms) {
  const auto t0 = std::chrono::steady_clock::now();
  fill(member(n + k, added_name(k)));
  store::add(store::MBR);
  ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  if (store::errorcode() != 0) {
    std::fprintf(stderr, "add: %s\n", std::string(store::error()).c_str());
    std::exit(1);
  }
  g_added.push_back(store::pointer(store::MBR));
}
inline void ours_adds_close() {
  // Back to the n members the read cases expect.
  store::begin_transaction("TRANSACT");
  for (std::uint32_t p : g_added) {
    store::get(store::MBR, p);
    store::erase(store::MBR);
  }
  store::commit();
  if (store::errorcode() != 0) std::exit(1);
  g_added.clear();
  close_ours();
}

// Gives the SQL cases ours to compare with and to interleave with.
inline void pair_with_ours() {
  g_ours_open = open_ours;
  g_ours_close = close_ours;
  g_ours_rows = ours_rows;
  g_ours_adds_open = ours_adds_open;
  g_ours_add = ours_add;
  g_ours_adds_close = ours_adds_close;
}

}  // namespace shape
