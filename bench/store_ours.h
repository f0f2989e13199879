#pragma once
// Ours with the members of bench/store_shape.h: MEMBERS.DAT and its keys in
// the folder of each size, built once and opened for each case.

#include <cstdio>
#include <cstdlib>
#include <map>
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

// Ours with n members, built once per size (in one transaction, with a
// larger cache so that the set-up is quick) and kept for every case.
inline void setup_ours(long n) {
  static std::map<long, bool> done;
  if (done[n]) return;
  done[n] = true;
  fs::create_directories(dir_for(n));
  fs::current_path(dir_for(n));
  const Names names(n);
  store::testing::reset();
  store::testing::set_cache_frames(8192);
  if (!store::create(store::MBR)) std::exit(1);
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
}

// Ours, open on the files of n members.
inline void ours(long n) {
  setup_ours(n);
  fs::current_path(dir_for(n));
  store::testing::reset();
  if (!store::open(store::MBR)) {
    std::fprintf(stderr, "open: %s (%s)\n", std::string(store::error()).c_str(),
                 store::testing::detail().c_str());
    std::exit(1);
  }
}

}  // namespace shape
