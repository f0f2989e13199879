/*
 * Moves records between plain values and the store's three files, and puts the store into a known
 * state around each test. Seeding runs through the add() overloads, which fill the global buffer
 * of MBR, COM or JOI and hand it to the store; store::errorcode() carries the outcome back.
 * Reading goes the other way: a file is walked along one key and its records are copied out of the
 * same buffer. A seed or a read therefore overwrites whatever record a test had in those buffers.
 */
#include "tests/support/files.h"

#include <algorithm>
#include <initializer_list>
#include <utility>

#include "store/io.h"
#include "store/records.h"
#include "store/store.h"
#include "store/testing.h"

namespace files {

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Contents.
void PrintTo(const Contents& c, std::ostream* os) {
  *os << c.members.size() << " members, " << c.committees.size() << " committees, " << c.memberships.size()
      << " memberships";
  if (!c.members.empty()) *os << "; last member " << c.members.back().number << " " << c.members.back().name;
}

namespace {

// The text fields of a record and the values they take.
void fill(std::initializer_list<std::pair<store::TextField&, const std::string&>> texts) {
  // The pairs hold references, so assigning through the const binding writes into the record
  // buffer itself.
  for (const auto& [field, value] : texts) field = value;
}

}  // namespace

void add(const Member& m) {
  auto& r = store::MBR;
  // The buffer is global and may still hold an earlier record; without this, a field not assigned
  // below would carry over into the new one.
  store::clear(r);
  r.NUMBER = m.number;
  fill({{r.NAME, m.name},
        {r.PARTY, m.party},
        {r.STATE, m.state},
        {r.HS, m.hs},
        {r.PHONE, m.phone},
        {r.FAX, m.fax},
        {r.DISTRICT, m.district},
        {r.ADDRESS, m.address},
        {r.EMAIL, m.email}});
  store::add(r);
}

void add(const Committee& k) {
  auto& r = store::COM;
  store::clear(r);
  r.NUMBER = k.number;
  fill({{r.NAME, k.name},
        {r.HSJ, k.hsj},
        {r.ADDRESS, k.address},
        {r.PHONE, k.phone},
        {r.FAX, k.fax},
        {r.EMAIL, k.email}});
  store::add(r);
}

void add(const Membership& j) {
  auto& r = store::JOI;
  store::clear(r);
  r.MBR_NUMBER = j.mbr_number;
  r.COM_NUMBER = j.com_number;
  fill({{r.CONG_NAME, j.cong_name}, {r.COMM_NAME, j.comm_name}});
  store::add(r);
}

namespace {

// Adds one record; a failure fails the test.
template <typename Record>
bool added(const Record& r, store::File& f, const std::string& what) {
  // The type of r picks the overload and with it the file written; f only names the file in the
  // message, so the caller must pass the matching one.
  add(r);
  if (store::errorcode() == 0) return true;
  ADD_FAILURE() << "seeding " << store::name(f) << " with " << what << ": " << store::error();
  return false;
}

// A number 0 becomes the one after the highest given before it.
template <typename Record>
void number(std::vector<Record>& records) {
  // Numbers 0, 5, 0, 3, 0 become 1, 5, 6, 3, 7: the lower 3 does not bring the highest down.
  std::int32_t highest = 0;
  for (Record& r : records) {
    if (r.number == 0) r.number = highest + 1;
    highest = std::max(highest, r.number);
  }
}

// The first record with the number wins; with none, the result is empty and the membership is
// added with a blank name.
template <typename Record>
std::string name_of(const std::vector<Record>& records, std::int32_t number) {
  for (const Record& r : records)
    if (r.number == number) return r.name;
  return {};
}

}  // namespace

bool seed_files(const Contents& c) {
  Contents given = c;
  // Numbers are settled before any name is looked up: a first member given as 0 is 1 by the time a
  // membership with mbr_number 1 asks for its name.
  number(given.members);
  number(given.committees);
  for (const Member& m : given.members)
    if (!added(m, store::MBR, "member " + m.name)) return false;
  for (const Committee& k : given.committees)
    if (!added(k, store::COM, "committee " + k.name)) return false;
  for (Membership& j : given.memberships) {
    if (j.cong_name.empty()) j.cong_name = name_of(given.members, j.mbr_number);
    if (j.comm_name.empty()) j.comm_name = name_of(given.committees, j.com_number);
    if (!added(j, store::JOI,
               "membership " + std::to_string(j.mbr_number) + "/" + std::to_string(j.com_number)))
      return false;
  }
  return true;
}

namespace {

template <typename Visit>
void scan(store::File& f, store::Key& key, Visit visit) {
  store::set(key);
  for (;;) {
    store::next(f);
    const int code = store::errorcode();
    if (code == store::kRecordNotAvailable || code == store::kRecordNotFound) return;
    // A failed ASSERT leaves only scan(), which must return void for it; read_files() goes on with
    // the next file and returns what was gathered.
    ASSERT_EQ(code, 0) << store::error();
    visit();
  }
}

}  // namespace

Contents read_files() {
  Contents c;
  auto& m = store::MBR;
  auto& k = store::COM;
  auto& j = store::JOI;
  for (store::File* f :
       {static_cast<store::File*>(&m), static_cast<store::File*>(&k), static_cast<store::File*>(&j)}) {
    // A file the test left open is closed first, and all three are closed at the end, so a test
    // must open them again before using them further.
    store::close(*f);
    if (!store::open(*f)) {
      ADD_FAILURE() << store::name(*f) << ": " << store::error();
      return c;
    }
  }
  scan(m, m.BY_NUMBER, [&] {
    c.members.push_back({.number = m.NUMBER,
                         .name = m.NAME.trimmed(),
                         .party = m.PARTY.trimmed(),
                         .state = m.STATE.trimmed(),
                         .hs = m.HS.trimmed(),
                         .phone = m.PHONE.trimmed(),
                         .fax = m.FAX.trimmed(),
                         .district = m.DISTRICT.trimmed(),
                         .address = m.ADDRESS.trimmed(),
                         .email = m.EMAIL.trimmed()});
  });
  scan(k, k.BY_NUMBER, [&] {
    c.committees.push_back({.number = k.NUMBER,
                            .name = k.NAME.trimmed(),
                            .hsj = k.HSJ.trimmed(),
                            .address = k.ADDRESS.trimmed(),
                            .phone = k.PHONE.trimmed(),
                            .fax = k.FAX.trimmed(),
                            .email = k.EMAIL.trimmed()});
  });
  // Memberships come back in the order of this key, which need not be the order they were seeded
  // in.
  scan(j, j.BY_MEM, [&] {
    c.memberships.push_back({.mbr_number = j.MBR_NUMBER,
                             .com_number = j.COM_NUMBER,
                             .cong_name = j.CONG_NAME.trimmed(),
                             .comm_name = j.COMM_NAME.trimmed()});
  });
  store::close(m);
  store::close(k);
  store::close(j);
  return c;
}

}  // namespace files

// The folder comes first, so that the store is reset and given its owner with the folder already
// current. A failed ASSERT here makes GoogleTest skip the test body, but TearDown() still runs.
void InTempDir::SetUp() {
  dir_.emplace("lawdesk-test");
  store::set_env(nullptr);
  store::testing::reset();
  store::testing::fast_keys();
  ASSERT_TRUE(store::set_owner(owner_));
}

// The files are closed before the store is reset, and the folder goes last, when nothing in it is
// in use. The default owner is put back for tests that do not use this fixture.
void InTempDir::TearDown() {
  store::close(store::JOI);
  store::close(store::COM);
  store::close(store::MBR);
  store::testing::reset();
  store::set_env(nullptr);
  store::set_owner(store::kDefaultOwner);
  dir_.reset();
}

// A failed create ends this function but not the test that called it, which goes on unless it
// checks for itself.
void InTempDir::create_files() {
  ASSERT_TRUE(store::create(store::MBR)) << store::error();
  ASSERT_TRUE(store::create(store::COM)) << store::error();
  ASSERT_TRUE(store::create(store::JOI)) << store::error();
}
