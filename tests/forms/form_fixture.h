#pragma once
// The member form over a small roster held in memory: five members, three
// committees and their memberships. A test prepares the member record buffer
// as a member browse does (add: cleared, the highest number plus 1 and no
// record current; change and delete: the record read by pointer), sets
// G_ACTION and G_HSJ, runs UPD_MBRS_FRM in the headless terminal and reads
// the screen and the files.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "state/globals.h"
#include "store/io.h"
#include "store/records.h"
#include "store/testing.h"
#include "tables/tables.h"
#include "tests/support/files.h"
#include "tests/support/harness.h"

namespace fixture {

using namespace store;

struct Member {
  const char* name;
  std::int32_t number;
  const char* hs;
  const char* party;
  const char* state;
};

// clang-format off
inline constexpr Member kMembers[] = {
  {"Adams, Ann",   1, "S", "D", "TX"},
  {"Baker, Bob",   2, "S", "R", "NY"},
  {"Clark, Cy",    3, "H", "D", "CA"},
  {"Dunn, Di",     4, "H", "R", "OH"},
  {"Evans, Ed",    5, "S", "D", "VT"},
};
struct Seat { std::int32_t member, committee; };
inline constexpr Seat kSeats[] = {
  {1, 1}, {1, 2}, {1, 3},   // Adams sits on all three
  {2, 1}, {2, 2},           // Baker on two of the same
  {3, 3},
  {5, 1},
};
inline constexpr const char* kCommittees[] = {"Armed Services", "Budget", "Commerce"};
// clang-format on

// The roster as the files hold it: every member with the same phone and
// address, every committee a Senate one.
inline files::Contents roster() {
  files::Contents c;
  for (const Member& m : kMembers)
    c.members.push_back({.number = m.number,
                         .name = m.name,
                         .party = m.party,
                         .state = m.state,
                         .hs = m.hs,
                         .phone = "202-224-0000",
                         .address = "1 Capitol"});
  for (int n = 1; n <= 3; ++n) c.committees.push_back({.number = n, .name = kCommittees[n - 1], .hsj = "S"});
  for (const Seat& s : kSeats) c.memberships.push_back({.mbr_number = s.member, .com_number = s.committee});
  return c;
}

// One more seat, with the member's and the committee's names.
inline void seat(std::int32_t member, std::int32_t committee) {
  const files::Contents c = roster();
  files::seed_files({.members = {},
                     .committees = {},
                     .memberships = {{.mbr_number = member,
                                      .com_number = committee,
                                      .cong_name = c.members[member - 1].name,
                                      .comm_name = kCommittees[committee - 1]}}});
}

// Creates the three files with the roster in the current environment.
inline void make_roster() {
  create(MBR);
  create(COM);
  create(JOI);
  files::seed_files(roster());
}

inline std::string trimmed(const std::string& s) {
  std::size_t e = s.find_last_not_of(' ');
  return e == std::string::npos ? std::string() : s.substr(0, e + 1);
}

// The member file in number order and in name order, every field.
inline std::string members() {
  std::string out;
  set(MBR.BY_NUMBER);
  for (next(MBR); errorcode() == 0; next(MBR)) {
    out += std::to_string(static_cast<std::int32_t>(MBR.NUMBER)) + " " + MBR.NAME.trimmed() + "|" +
           MBR.PARTY.str() + "|" + MBR.STATE.str() + "|" + MBR.PHONE.trimmed() + "|" + MBR.FAX.trimmed() +
           "|" + MBR.DISTRICT.trimmed() + "|" + MBR.ADDRESS.trimmed() + "|" + MBR.EMAIL.trimmed() + "|" +
           MBR.HS.str() + "\n";
  }
  out += "by name:";
  set(MBR.BY_NAME);
  for (next(MBR); errorcode() == 0; next(MBR))
    out += " " + std::to_string(static_cast<std::int32_t>(MBR.NUMBER));
  return out + "\n";
}

// The membership file along each of its three keys.
inline std::string memberships() {
  std::string out;
  for (Key* k : {&JOI.BY_MEM, &JOI.PERSON_KEY, &JOI.BY_COMMITTEE}) {
    set(*k);
    for (next(JOI); errorcode() == 0; next(JOI))
      out += std::to_string(static_cast<std::int32_t>(JOI.MBR_NUMBER)) + "/" +
             std::to_string(static_cast<std::int32_t>(JOI.COM_NUMBER)) + " " + JOI.CONG_NAME.trimmed() +
             " @ " + JOI.COMM_NAME.trimmed() + "\n";
    out += "--\n";
  }
  return out;
}

inline bool sound() {
  std::string report;
  return check_files(report);
}

// The member record buffer as a browse leaves it before it calls the form.
// False when there is no member of that number to change or delete.
inline bool prepare(int action, std::int32_t number = 0) {
  G_ACTION = static_cast<std::int16_t>(action);
  if (action == 1) {
    clear(MBR, 1);
    set(MBR.BY_NUMBER, MBR.BY_NUMBER);
    previous(MBR);
    std::int32_t highest = errorcode() == 0 ? static_cast<std::int32_t>(MBR.NUMBER) : 0;
    get(MBR, 0u);
    clear(MBR);
    MBR.NUMBER = number != 0 ? number : highest + 1;
    return true;
  }
  MBR.NUMBER = number;
  get(MBR, MBR.BY_NUMBER);
  if (errorcode() != 0) return false;
  std::uint32_t ptr = pointer(MBR);
  get(JOI, 1u);  // some other record was read last
  get(MBR, ptr);
  return true;
}

class FormTest : public InTempDir {
 protected:
  FormTest() : InTempDir(kDefaultOwner) {}
  void SetUp() override {
    InTempDir::SetUp();
    set_env(&mem_);
    make_roster();
    ASSERT_EQ(errorcode(), 0) << error();
    G_HSJ = " ";
    G_MESSAGE = "";
  }

  MemEnv mem_;
};

// Screen positions of the member form.
inline constexpr int kMessageRow = 7, kMessageCol = 26;
inline constexpr int kValueCol = 26;
inline constexpr int kNameRow = 9, kPartyRow = 10, kStateRow = 11, kPhoneRow = 12, kFaxRow = 13,
                     kDistrictRow = 14, kAddressRow = 15, kEmailRow = 17, kHouseSenRow = 18;
inline constexpr int kHouseCol = 29, kSenateCol = 35;

inline std::string message(const Harness& h) { return h.text(kMessageRow, kMessageCol, 30); }
inline std::string centred(const std::string& t) {
  std::string s = std::string((30 - t.size() + 1) / 2, ' ') + t;
  return s + std::string(30 - s.size(), ' ');
}

}  // namespace fixture
