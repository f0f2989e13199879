#pragma once
// Our files with the benchmark members (bench/store_shape.h), for the
// benchmarks that run on our store: made once per size, in one transaction
// and with a larger cache so that the set-up is quick.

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

// The member file of n members in dir_for(n) (with all_files, the committee
// and membership files too, empty, so that the program opens the folder);
// the current directory is left there and the store closed.
inline void setup_members(long n, bool all_files = false) {
  static std::map<long, bool> done;
  if (done[n]) return;
  done[n] = true;
  fs::create_directories(dir_for(n));
  fs::current_path(dir_for(n));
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
}

}  // namespace shape
