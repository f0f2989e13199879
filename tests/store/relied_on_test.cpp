// What the browse tables and the update forms rely on, one behaviour at a
// time: exact positioning with a pointer, the ends of a reading sequence,
// skipping back, the current record, highest and lowest values around every
// key, duplicate tests, refused writes, and the walk over one member's or one
// committee's memberships while they are rewritten or deleted.

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "fixture.h"

using namespace store;

namespace {

constexpr std::uint32_t kHighest = std::numeric_limits<std::uint32_t>::max();

class ReliedOn : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    use_memory();
    ASSERT_TRUE(create(MBR)) << last();
    ASSERT_TRUE(create(COM)) << last();
    ASSERT_TRUE(create(JOI)) << last();
  }

  static void member(const std::string& name, std::int32_t number, const char* hs = "S",
                     const char* state = "TX", const char* district = "", const char* party = "D") {
    files::add(files::Member{
        .number = number, .name = name, .party = party, .state = state, .hs = hs, .district = district});
  }
  static void committee(const std::string& name, std::int32_t number, const char* hsj = "S") {
    files::add(files::Committee{.number = number, .name = name, .hsj = hsj});
  }
  static void join(std::int32_t mbr, std::int32_t com) {
    files::add(files::Membership{.mbr_number = mbr,
                                 .com_number = com,
                                 .cong_name = "Member " + std::to_string(mbr),
                                 .comm_name = "Committee " + std::to_string(com)});
  }

  // Pointers of a key in order, read forward from set(key).
  static std::vector<std::uint32_t> order(Key& key) {
    File& f = key.file();
    std::vector<std::uint32_t> out;
    set(key);
    for (next(f); errorcode() == 0; next(f)) out.push_back(pointer(f));
    return out;
  }

  // Every record by pointer (up to `slots`) and every key's order.
  static std::string snapshot(File& f, std::initializer_list<Key*> keys, std::uint32_t slots) {
    std::string out;
    for (std::uint32_t p = 1; p <= slots; ++p) {
      get(f, p);
      out += std::to_string(p) + ":";
      if (errorcode() == 0) out += std::string(f.record().data(), f.record().size());
      out += "\n";
    }
    for (Key* k : keys) {
      for (std::uint32_t p : order(*k)) out += std::to_string(p) + " ";
      out += "|\n";
    }
    return out;
  }

  // Each file sound on its own: the memberships here name members and
  // committees that the tests never make, which the check across files
  // reports.
  static bool sound() {
    std::string report;
    check_files(report);
    std::size_t files = 0;
    for (std::size_t at = report.find(".DAT: sound, "); at != std::string::npos;
         at = report.find(".DAT: sound, ", at + 1))
      ++files;
    return files == 3;
  }
};

// set(key, key, pointer): an entry equal in value and pointer is what both
// reads give; pointer 0 counts as below every pointer of that value.
TEST_F(ReliedOn, SetAtValueAndPointer) {
  member("Able", 1);  // 1
  member("Same", 2);  // 2
  member("Same", 3);  // 3
  member("same", 4);  // 4 (equal to "Same" in the key)
  member("Zed", 5);   // 5
  ASSERT_STORE_OK();
  struct Case {
    std::uint32_t ptr;
    std::uint32_t forward, backward;  // 0: the read finds nothing
  } cases[] = {{0, 2, 1}, {1, 2, 1}, {2, 2, 2}, {3, 3, 3}, {4, 4, 4}, {5, 5, 4}, {kHighest, 5, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ptr);
    clear(MBR);
    MBR.NAME = "SAME";
    set(MBR.BY_NAME, MBR.BY_NAME, c.ptr);
    ASSERT_STORE_OK();
    next(MBR);
    ASSERT_STORE_OK();
    EXPECT_EQ(pointer(MBR), c.forward);
    clear(MBR);
    MBR.NAME = "SAME";
    set(MBR.BY_NAME, MBR.BY_NAME, c.ptr);
    previous(MBR);
    ASSERT_STORE_OK();
    EXPECT_EQ(pointer(MBR), c.backward);
  }
  // At a deleted entry (rebuilding a page whose first row was deleted):
  // forward the entry after it, backward the one before.
  get(MBR, 3u);
  erase(MBR);
  ASSERT_STORE_OK();
  clear(MBR);
  MBR.NAME = "Same";
  set(MBR.BY_NAME, MBR.BY_NAME, 3);
  next(MBR);
  EXPECT_EQ(pointer(MBR), 4u);
  clear(MBR);
  MBR.NAME = "Same";
  set(MBR.BY_NAME, MBR.BY_NAME, 3);
  previous(MBR);
  EXPECT_EQ(pointer(MBR), 2u);
  // A value between entries: forward the following entry, backward the one
  // before; without a pointer the same.
  clear(MBR);
  MBR.NAME = "M";
  set(MBR.BY_NAME, MBR.BY_NAME);
  next(MBR);
  EXPECT_EQ(pointer(MBR), 2u);
  clear(MBR);
  MBR.NAME = "M";
  set(MBR.BY_NAME, MBR.BY_NAME);
  clear(MBR);  // the value was taken at the set
  previous(MBR);
  EXPECT_EQ(pointer(MBR), 1u);
  // set(key) alone: forward the first, backward the last.
  set(MBR.BY_NAME);
  previous(MBR);
  EXPECT_EQ(pointer(MBR), 5u);
  set(MBR.BY_NAME);
  next(MBR);
  EXPECT_EQ(pointer(MBR), 1u);
}

// The ends of a reading sequence, failed reads, and skipping back one.
TEST_F(ReliedOn, EndsOfTheSequenceAndSkippingBack) {
  // An empty file: both ends at once, in every key, and reads fail with a
  // message.
  for (Key* k : {&MBR.BY_NAME, &MBR.BY_STATE, &MBR.BY_HS, &MBR.BY_NUMBER}) {
    set(*k);
    EXPECT_TRUE(eof(MBR));
    EXPECT_TRUE(bof(MBR));
    next(MBR);
    EXPECT_NE(errorcode(), 0);
    EXPECT_FALSE(error().empty());
    EXPECT_TRUE(eof(MBR));
    EXPECT_TRUE(bof(MBR));
    previous(MBR);
    EXPECT_FALSE(error().empty());
    clear(MBR, -1);
    set(*k, *k);
    EXPECT_TRUE(eof(MBR));
    EXPECT_TRUE(bof(MBR));
  }

  member("A", 1);
  member("B", 2);
  member("C", 3);
  ASSERT_STORE_OK();
  set(MBR.BY_NAME);
  EXPECT_FALSE(eof(MBR));
  next(MBR);
  EXPECT_TRUE(bof(MBR));
  EXPECT_FALSE(eof(MBR));
  next(MBR);
  next(MBR);
  ASSERT_STORE_OK();
  EXPECT_EQ(MBR.NAME.trimmed(), "C");
  EXPECT_TRUE(eof(MBR)) << "right after the last record was read";
  EXPECT_FALSE(bof(MBR));
  // skip back one after a read: the next forward read gives it again, at
  // the end and in the middle.
  skip(MBR, -1);
  ASSERT_STORE_OK();
  next(MBR);
  EXPECT_EQ(MBR.NAME.trimmed(), "C");
  set(MBR.BY_NAME);
  next(MBR);
  next(MBR);
  skip(MBR, -1);
  next(MBR);
  EXPECT_EQ(MBR.NAME.trimmed(), "B");
  next(MBR);
  EXPECT_EQ(MBR.NAME.trimmed(), "C");
  // A forward read that finds nothing: an error with a message, no current
  // record, end-of-file; the buffer keeps the last record.
  next(MBR);
  EXPECT_NE(errorcode(), 0);
  EXPECT_FALSE(error().empty());
  EXPECT_EQ(pointer(MBR), 0u);
  EXPECT_TRUE(eof(MBR));
  EXPECT_NE(errorcode(), 0) << "asking for the end keeps the read's error";
  EXPECT_EQ(MBR.NAME.trimmed(), "C");
  // The locate step's fallback: set without values and read backward; the
  // skip back after it still gives that record to the next forward read.
  set(MBR.BY_NAME);
  previous(MBR);
  EXPECT_EQ(MBR.NAME.trimmed(), "C");
  skip(MBR, -1);
  next(MBR);
  EXPECT_EQ(MBR.NAME.trimmed(), "C");
  // So does a skip back from the first record.
  set(MBR.BY_NAME);
  next(MBR);
  skip(MBR, -1);
  ASSERT_STORE_OK();
  next(MBR);
  EXPECT_EQ(MBR.NAME.trimmed(), "A");
  set(MBR.BY_NAME);
  previous(MBR);
  // Mirror image backward.
  previous(MBR);
  previous(MBR);
  EXPECT_EQ(MBR.NAME.trimmed(), "A");
  EXPECT_TRUE(bof(MBR));
  previous(MBR);
  EXPECT_FALSE(error().empty());
  EXPECT_EQ(pointer(MBR), 0u);
  EXPECT_TRUE(bof(MBR));
  // A successful read clears the message again.
  next(MBR);
  EXPECT_STORE_OK();
  EXPECT_TRUE(error().empty());
  EXPECT_EQ(MBR.NAME.trimmed(), "A");
}

// The current record: 0 after every failed read and after get(f, 0), which
// keeps the buffer; a new record is prepared that way and then added.
TEST_F(ReliedOn, CurrentRecordAndGetWithPointerZero) {
  member("A", 1);
  member("B", 2);
  ASSERT_STORE_OK();
  auto expect_none_after = [&](const char* what, auto&& op) {
    SCOPED_TRACE(what);
    get(MBR, 1u);
    ASSERT_EQ(pointer(MBR), 1u);
    op();
    EXPECT_NE(errorcode(), 0);
    EXPECT_FALSE(error().empty());
    EXPECT_EQ(pointer(MBR), 0u);
  };
  expect_none_after("next", [] {
    clear(MBR, 1);
    set(MBR.BY_NAME, MBR.BY_NAME, kHighest);
    next(MBR);
  });
  expect_none_after("previous", [] {
    clear(MBR, -1);
    set(MBR.BY_NAME, MBR.BY_NAME);
    previous(MBR);
  });
  expect_none_after("get by key", [] {
    MBR.NUMBER = 77;
    get(MBR, MBR.BY_NUMBER);
  });
  expect_none_after("get by pointer", [] { get(MBR, 9u); });

  // Prepare new record: highest number by a backward read, then a cleared
  // buffer with the new number, then get(f, 0).
  set(MBR.BY_NUMBER);
  previous(MBR);
  ASSERT_STORE_OK();
  std::int32_t number = MBR.NUMBER + 1;
  clear(MBR);
  MBR.NUMBER = number;
  MBR.NAME = "New";
  std::string before(MBR.record().data(), MBR.record().size());
  get(MBR, 0u);
  EXPECT_STORE_OK();
  EXPECT_EQ(pointer(MBR), 0u);
  EXPECT_EQ(std::string(MBR.record().data(), MBR.record().size()), before);
  put(MBR);
  EXPECT_NE(errorcode(), 0) << "no current record to change";
  EXPECT_EQ(std::string(MBR.record().data(), MBR.record().size()), before);
  add(MBR);
  ASSERT_STORE_OK();
  EXPECT_EQ(pointer(MBR), 3u);
  MBR.NUMBER = 3;
  get(MBR, MBR.BY_NUMBER);
  EXPECT_EQ(MBR.NAME.trimmed(), "New");
  // A change that moves the record in its key: the pointer still names it,
  // and set at its new value and pointer reads it in both directions.
  MBR.NAME = "Between";
  put(MBR);
  ASSERT_STORE_OK();
  ASSERT_EQ(pointer(MBR), 3u);
  set(MBR.BY_NAME, MBR.BY_NAME, pointer(MBR));
  clear(MBR);
  next(MBR);
  EXPECT_EQ(pointer(MBR), 3u);
  EXPECT_EQ(MBR.NAME.trimmed(), "Between");
  EXPECT_TRUE(eof(MBR)) << "the old entry is gone";
  EXPECT_EQ(order(MBR.BY_NAME), (std::vector<std::uint32_t>{1, 2, 3}));
  // Added records are current too: set at the value and pointer after add.
  member("0 First", 4);
  ASSERT_STORE_OK();
  std::uint32_t added = pointer(MBR);
  set(MBR.BY_NAME, MBR.BY_NAME, added);
  previous(MBR);
  EXPECT_EQ(pointer(MBR), added);
  EXPECT_TRUE(bof(MBR));
}

// Highest and lowest values put a set before the start and past the end of
// a key, and of the range of a leading value, for text, LONG and DECIMAL
// components, negative numbers and the extremes a field can hold included.
TEST_F(ReliedOn, HighestAndLowestValuesBracketEveryKey) {
  const std::int32_t imin = std::numeric_limits<std::int32_t>::min();
  const std::int32_t imax = std::numeric_limits<std::int32_t>::max();
  member("Zz", imin, "H", "AK", "", "R");
  member("aa", -5, "S", "WY", "99", "I");
  member("", 0, "S", "", "", "");
  member("\xC9migr\xE9", 7, "H", "NY", " 1", "D");
  member(std::string(50, '~'), imax, "S", "zz", "zz", "z");
  for (std::int32_t n : {-999, -1, 0, 1, 999}) committee("Committee " + std::to_string(n), n);
  for (std::int32_t m : {-99999, -1, 0, 99999})
    for (std::int32_t c : {-999, 0, 999}) join(m, c);
  ASSERT_STORE_OK();

  std::vector<Key*> keys = {&MBR.BY_NAME,   &MBR.BY_STATE,   &MBR.BY_HS,  &MBR.BY_NUMBER,   &COM.BY_NAME,
                            &COM.BY_NUMBER, &JOI.PERSON_KEY, &JOI.BY_MEM, &JOI.BY_COMMITTEE};
  for (Key* k : keys) {
    File& f = k->file();
    SCOPED_TRACE(name(f) + " key " + std::to_string(k->index()));
    auto want = order(*k);
    ASSERT_GE(want.size(), 5u);
    clear(f, -1);
    set(*k, *k);
    next(f);
    ASSERT_STORE_OK();
    EXPECT_EQ(pointer(f), want.front());
    clear(f, -1);
    set(*k, *k);
    previous(f);
    EXPECT_NE(errorcode(), 0) << "nothing lies below the lowest values";
    clear(f, 1);
    set(*k, *k, kHighest);
    previous(f);
    ASSERT_STORE_OK();
    EXPECT_EQ(pointer(f), want.back());
    clear(f, 1);
    set(*k, *k, kHighest);
    next(f);
    EXPECT_NE(errorcode(), 0) << "nothing lies above the highest values";
  }

  // The range of a leading value: its first and last entry.
  struct Range {
    const char* what;
    Key* key;
    std::function<void()> lead;
    std::function<bool()> in;
  };
  std::vector<Range> ranges = {
      {"senators", &MBR.BY_HS, [] { MBR.HS = "S"; }, [] { return MBR.HS.str() == "S"; }},
      {"blank state", &MBR.BY_STATE, [] { MBR.STATE = ""; }, [] { return MBR.STATE.str() == "  "; }},
      {"member -99999", &JOI.BY_MEM, [] { JOI.MBR_NUMBER = -99999; },
       [] { return JOI.MBR_NUMBER == -99999; }},
      {"member -1", &JOI.BY_MEM, [] { JOI.MBR_NUMBER = -1; }, [] { return JOI.MBR_NUMBER == -1; }},
      {"member 0", &JOI.BY_MEM, [] { JOI.MBR_NUMBER = 0; }, [] { return JOI.MBR_NUMBER == 0; }},
      {"member 99999", &JOI.BY_MEM, [] { JOI.MBR_NUMBER = 99999; }, [] { return JOI.MBR_NUMBER == 99999; }},
      {"committee -999", &JOI.BY_COMMITTEE, [] { JOI.COM_NUMBER = -999; },
       [] { return JOI.COM_NUMBER == -999; }},
      {"committee 0", &JOI.BY_COMMITTEE, [] { JOI.COM_NUMBER = 0; }, [] { return JOI.COM_NUMBER == 0; }},
      {"committee 999", &JOI.BY_COMMITTEE, [] { JOI.COM_NUMBER = 999; },
       [] { return JOI.COM_NUMBER == 999; }},
  };
  for (const Range& r : ranges) {
    SCOPED_TRACE(r.what);
    File& f = r.key->file();
    std::vector<std::uint32_t> want;
    set(*r.key);
    for (next(f); errorcode() == 0; next(f))
      if (r.in()) want.push_back(pointer(f));
    ASSERT_FALSE(want.empty());
    clear(f, -1);
    r.lead();
    set(*r.key, *r.key, 0);
    next(f);
    ASSERT_STORE_OK();
    EXPECT_EQ(pointer(f), want.front());
    clear(f, 1);
    r.lead();
    set(*r.key, *r.key, kHighest);
    previous(f);
    ASSERT_STORE_OK();
    EXPECT_EQ(pointer(f), want.back());
  }
}

// duplicate(): never for keys that allow duplicates, not for the current
// record's own value, and for any holder when there is no current record.
TEST_F(ReliedOn, DuplicateTest) {
  member("Twin", 1);
  member("Twin", 2);
  join(1, 10);
  join(2, 20);
  ASSERT_STORE_OK();
  get(MBR, 1u);
  EXPECT_FALSE(duplicate(MBR.BY_NAME)) << "duplicates allowed";
  EXPECT_FALSE(duplicate(MBR.BY_STATE));
  EXPECT_FALSE(duplicate(MBR.BY_NUMBER)) << "its own value";
  MBR.NUMBER = 2;
  EXPECT_TRUE(duplicate(MBR.BY_NUMBER));
  get(MBR, 0u);
  MBR.NUMBER = 1;
  EXPECT_TRUE(duplicate(MBR.BY_NUMBER)) << "no current record";
  MBR.NUMBER = 3;
  EXPECT_FALSE(duplicate(MBR.BY_NUMBER));

  get(JOI, 1u);
  for (Key* k : {&JOI.PERSON_KEY, &JOI.BY_MEM, &JOI.BY_COMMITTEE}) EXPECT_FALSE(duplicate(*k));
  // Each membership key on its own, in the letter case of neither record.
  JOI.MBR_NUMBER = 2;
  JOI.COMM_NAME = "COMMITTEE 20";
  EXPECT_TRUE(duplicate(JOI.BY_MEM));
  EXPECT_FALSE(duplicate(JOI.PERSON_KEY));
  EXPECT_FALSE(duplicate(JOI.BY_COMMITTEE));
  get(JOI, 1u);
  JOI.COM_NUMBER = 20;
  JOI.CONG_NAME = "member 2";
  EXPECT_TRUE(duplicate(JOI.BY_COMMITTEE));
  EXPECT_FALSE(duplicate(JOI.BY_MEM));
  EXPECT_STORE_OK();
}

// add and put refused with 40 write nothing: not the data file, not any key,
// whichever of the unique keys collides; the buffer keeps what was to be
// written and the record space is not used up.
TEST_F(ReliedOn, RefusedWritesWriteNothing) {
  for (int m = 1; m <= 3; ++m)
    for (int c = 1; c <= 3; ++c) join(m, c);
  ASSERT_STORE_OK();
  get(JOI, 5u);
  erase(JOI);  // a free slot for the next add
  ASSERT_STORE_OK();
  const std::initializer_list<Key*> keys = {&JOI.PERSON_KEY, &JOI.BY_MEM, &JOI.BY_COMMITTEE};
  const std::string before = snapshot(JOI, keys, 10);

  struct Case {
    const char* what;
    bool change;  // put on record 1, else add
    std::int32_t mbr, com;
    const char *cong, *comm;
  } cases[] = {
      {"add: person key", false, 8, 8, "Member 2", "Committee 3"},
      {"add: by member", false, 2, 8, "Other", "committee 3"},
      {"add: by committee", false, 8, 3, "MEMBER 2", "Other"},
      {"add: all three", false, 2, 3, "Member 2", "Committee 3"},
      {"put: person key", true, 8, 8, "Member 2", "Committee 3"},
      {"put: by member", true, 2, 8, "Other", "Committee 3"},
      {"put: by committee", true, 8, 3, "Member 2", "Other"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    get(JOI, 1u);
    ASSERT_STORE_OK();
    if (!c.change) get(JOI, 0u);
    JOI.MBR_NUMBER = c.mbr;
    JOI.COM_NUMBER = c.com;
    JOI.CONG_NAME = c.cong;
    JOI.COMM_NAME = c.comm;
    std::string buffer(JOI.record().data(), JOI.record().size());
    if (c.change)
      put(JOI);
    else
      add(JOI);
    EXPECT_EQ(errorcode(), kDuplicateKey);
    EXPECT_EQ(error(), "CREATES DUPLICATE KEY");
    EXPECT_EQ(std::string(JOI.record().data(), JOI.record().size()), buffer);
    EXPECT_EQ(snapshot(JOI, keys, 10), before);
  }
  EXPECT_TRUE(sound());
  join(9, 9);
  ASSERT_STORE_OK();
  EXPECT_EQ(pointer(JOI), 5u) << "the free slot is still the next";
  join(9, 8);
  EXPECT_EQ(pointer(JOI), 10u);
}

// The dependent-update walk of the member and committee forms: set on the
// membership key at (number, lowest name), read forward until another
// number or the end. It visits exactly that number's memberships in key
// order, also while each visited record is rewritten with a new copy of a
// name that is not part of the walk key, or deleted, and inside a
// transaction that is committed or rolled back afterwards.
TEST_F(ReliedOn, DependentUpdateWalk) {
  enum Act { kVisit, kRename, kDelete };
  enum Tx { kNone, kCommit, kRollBack };
  struct Case {
    bool by_member;  // JOI.BY_MEM with CONG_NAME renamed; else JOI.BY_COMMITTEE with COMM_NAME
    Act act;
    std::int32_t target;
    int count;  // memberships of the target; enough for several key pages in some
    Tx tx;      // as the forms do it, inside a transaction; rolled back, nothing stays
  };
  std::vector<Case> cases;
  for (bool by_member : {true, false})
    for (Act act : {kVisit, kRename, kDelete})
      for (std::int32_t target : {1, 500})
        for (int count : {1, 3, 300})
          for (Tx tx : {kNone, kCommit, kRollBack})
            if (tx == kNone || act != kVisit) cases.push_back({by_member, act, target, count, tx});

  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.by_member ? "by member" : "by committee") + " act " + std::to_string(c.act) +
                 " target " + std::to_string(c.target) + " count " + std::to_string(c.count) +
                 " transaction " + std::to_string(c.tx));
    store::testing::reset();
    ASSERT_TRUE(create(JOI)) << last();
    // The target, its neighbours on either side and one far away.
    auto link = [&](std::int32_t walked, std::int32_t other) {
      if (c.by_member)
        join(walked, other);
      else
        join(other, walked);
    };
    for (std::int32_t n : {c.target - 1, c.target + 1, c.target + 300})
      for (int i = 1; i <= 3; ++i) link(n, i);
    std::vector<std::uint32_t> mine;
    for (int i = c.count; i >= 1; --i) {  // added out of key order
      link(c.target, i * 3);
      ASSERT_STORE_OK();
      mine.push_back(pointer(JOI));
    }
    Key& key = c.by_member ? JOI.BY_MEM : JOI.BY_COMMITTEE;
    std::vector<std::uint32_t> want;
    set(key);
    for (next(JOI); errorcode() == 0; next(JOI))
      if ((c.by_member ? JOI.MBR_NUMBER : JOI.COM_NUMBER) == c.target) want.push_back(pointer(JOI));
    ASSERT_EQ(want.size(), mine.size());
    const std::string others_before = [&] {
      std::string out;
      set(JOI.PERSON_KEY);
      for (next(JOI); errorcode() == 0; next(JOI))
        if ((c.by_member ? JOI.MBR_NUMBER : JOI.COM_NUMBER) != c.target)
          out += std::string(JOI.record().data(), JOI.record().size()) + "\n";
      return out;
    }();

    // Some other membership was the last one read, as before a form opens.
    get(JOI, 1u);
    clear(JOI, -1);
    if (c.by_member)
      JOI.MBR_NUMBER = c.target;
    else
      JOI.COM_NUMBER = c.target;
    if (c.tx != kNone) {
      begin_transaction();
      ASSERT_STORE_OK();
    }
    set(key, key);
    ASSERT_STORE_OK();
    std::vector<std::uint32_t> visited;
    while (!eof(JOI)) {
      next(JOI);
      ASSERT_STORE_OK();
      if ((c.by_member ? JOI.MBR_NUMBER : JOI.COM_NUMBER) != c.target) break;
      visited.push_back(pointer(JOI));
      if (c.act == kRename) {
        if (c.by_member)
          JOI.CONG_NAME = "Renamed Member";
        else
          JOI.COMM_NAME = "Renamed Committee";
        put(JOI);
        ASSERT_STORE_OK();
      } else if (c.act == kDelete) {
        erase(JOI);
        ASSERT_STORE_OK();
      }
    }
    EXPECT_EQ(visited, want);
    if (c.tx == kCommit) commit();
    if (c.tx == kRollBack) rollback();
    ASSERT_STORE_OK();
    const Act kept = c.tx == kRollBack ? kVisit : c.act;

    std::vector<std::uint32_t> after;
    set(JOI.PERSON_KEY);
    std::string others_after;
    for (next(JOI); errorcode() == 0; next(JOI)) {
      if ((c.by_member ? JOI.MBR_NUMBER : JOI.COM_NUMBER) == c.target) {
        after.push_back(pointer(JOI));
        EXPECT_EQ(c.by_member ? JOI.CONG_NAME.trimmed() : JOI.COMM_NAME.trimmed(),
                  kept == kRename ? (c.by_member ? "Renamed Member" : "Renamed Committee")
                                  : (c.by_member ? "Member " : "Committee ") + std::to_string(c.target));
      } else {
        others_after += std::string(JOI.record().data(), JOI.record().size()) + "\n";
      }
    }
    EXPECT_EQ(after.size(), kept == kDelete ? 0u : mine.size());
    EXPECT_EQ(others_after, others_before) << "no other membership touched";
    EXPECT_TRUE(sound());
    if (HasFailure()) return;
  }
}

}  // namespace
