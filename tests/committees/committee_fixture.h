#pragma once
// A small congress for the committee screens: senators, representatives,
// committees of the three chambers and their seats, seeded into fresh files.
// Members and committees are numbered in an order unrelated to their names.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "state/globals.h"
#include "store/records.h"
#include "tests/support/files.h"
#include "tests/support/harness.h"

namespace committees {

// clang-format off
inline const std::vector<files::Member> kMembers = {
  {.number = 7, .name = "Young, Yvonne", .party = "R", .state = "AK", .hs = "S"},
  {.number = 3, .name = "Adams, Ann",    .party = "D", .state = "TX", .hs = "S"},
  {.number = 5, .name = "Moore, Max",    .party = "R", .state = "OH", .hs = "S"},
  {.number = 1, .name = "baker, Bea",    .party = "D", .state = "NY", .hs = "S"},
  {.number = 2, .name = "Clark, Cy",     .party = "D", .state = "CA", .hs = "H", .district = "04"},
  {.number = 4, .name = "Dunn, Di",      .party = "R", .state = "OH", .hs = "H", .district = "11"},
  {.number = 6, .name = "Evans, Ed",     .party = "R", .state = "VT", .hs = "H", .district = "01"},
};
// Committee 4 and 6 are the two Senate ones, with 5 (House) between their numbers.
inline const std::vector<files::Committee> kCommittees = {
  {.number = 4, .name = "Finance",                .hsj = "S"},
  {.number = 6, .name = "Armed Services",         .hsj = "S"},
  {.number = 5, .name = "Ways and Means",         .hsj = "H"},
  {.number = 2, .name = "Budget",                 .hsj = "H"},
  {.number = 9, .name = "Economic",               .hsj = "J"},
  {.number = 8, .name = "Library",                .hsj = "J"},
};
inline const std::vector<files::Membership> kSeats = {
  {.mbr_number = 7, .com_number = 4}, {.mbr_number = 3, .com_number = 4}, {.mbr_number = 1, .com_number = 4},
  {.mbr_number = 5, .com_number = 6},
  {.mbr_number = 2, .com_number = 2}, {.mbr_number = 6, .com_number = 2},
  {.mbr_number = 3, .com_number = 9}, {.mbr_number = 4, .com_number = 9},
};
// clang-format on

inline files::Contents congress() {
  return {.members = kMembers, .committees = kCommittees, .memberships = kSeats};
}

class CommitteeTest : public InTempDir {
 protected:
  void SetUp() override {
    InTempDir::SetUp();
    create_files();
    G_ACTION = 0;
    G_HSJ = " ";
    G_COM_NUMBER = 0;
    G_MBR_NUMBER = 0;
    G_COM_CHOSEN = 0;
    G_MESSAGE = "";
  }
  // The files seeded and opened afresh, as a new run finds them (no record
  // current, the buffers blank).
  void seed(const files::Contents& c = congress());
};

// The files as they are, read while the program runs: read_files() closes
// them, so they are opened again for the program to go on.
inline files::Contents on_disk() {
  files::Contents c = files::read_files();
  EXPECT_TRUE(store::open(store::MBR) && store::open(store::COM) && store::open(store::JOI))
      << store::error();
  return c;
}

// The memberships of a committee as the files hold them, "member @ committee".
inline std::vector<std::string> seats_of(const files::Contents& c, std::int32_t committee) {
  std::vector<std::string> out;
  for (const files::Membership& j : c.memberships)
    if (j.com_number == committee) out.push_back(j.cong_name + " @ " + j.comm_name);
  return out;
}

inline void CommitteeTest::seed(const files::Contents& c) {
  ASSERT_TRUE(files::seed_files(c));
  on_disk();
  store::clear(store::MBR);
  store::clear(store::COM);
  store::clear(store::JOI);
}

}  // namespace committees
