// The common path: create, add, read in every key order, change, delete,
// get by key and by pointer, and the byte forms of the fields.

#include <cstdio>
#include <cstring>
#include <set>
#include <vector>

#include "fixture.h"

using namespace store;

namespace {

class Basic : public StoreTest {
 protected:
  void add_member(const char* name, std::int32_t number, const char* state, const char* hs,
                  const char* district = "", const char* party = "D") {
    files::add(files::Member{
        .number = number, .name = name, .party = party, .state = state, .hs = hs, .district = district});
  }
  std::vector<std::string> forward(Key& key) {
    std::vector<std::string> out;
    set(key);
    for (;;) {
      next(MBR);
      if (errorcode() != 0) break;
      out.push_back(MBR.NAME.trimmed());
    }
    return out;
  }
  std::vector<std::string> backward(Key& key) {
    std::vector<std::string> out;
    set(key);
    for (;;) {
      previous(MBR);
      if (errorcode() != 0) break;
      out.insert(out.begin(), MBR.NAME.trimmed());
    }
    return out;
  }
};

TEST_F(Basic, FieldsHaveTheirByteForms) {
  MBR.NAME = "Dole, Bob";
  MBR.NUMBER = 0x01020304;
  auto r = MBR.record();
  EXPECT_EQ(std::string(r.data(), 9), "Dole, Bob");
  EXPECT_EQ(r[49], ' ');
  EXPECT_EQ(r[50], 4);
  EXPECT_EQ(r[53], 1);
  MBR.NUMBER = -2;
  EXPECT_EQ(static_cast<std::int32_t>(MBR.NUMBER), -2);
  COM.NUMBER = 123;
  EXPECT_EQ(static_cast<std::uint8_t>(COM.record()[100]), 0x12);
  EXPECT_EQ(static_cast<std::uint8_t>(COM.record()[101]), 0x3C);
  EXPECT_EQ(static_cast<std::int32_t>(COM.NUMBER), 123);
  JOI.MBR_NUMBER = -98765;
  EXPECT_EQ(static_cast<std::int32_t>(JOI.MBR_NUMBER), -98765);
  JOI.MBR_NUMBER = 123456;  // kept modulo 10^5
  EXPECT_EQ(static_cast<std::int32_t>(JOI.MBR_NUMBER), 23456);
  // The largest numbers the program allows are the largest the fields hold.
  JOI.MBR_NUMBER = kLargestSeatedMember;
  EXPECT_EQ(static_cast<std::int32_t>(JOI.MBR_NUMBER), kLargestSeatedMember);
  JOI.MBR_NUMBER = kLargestSeatedMember + 1;
  EXPECT_EQ(static_cast<std::int32_t>(JOI.MBR_NUMBER), 0);
  for (DecimalField* f : {&COM.NUMBER, &JOI.COM_NUMBER}) {
    *f = kLargestCommittee;
    EXPECT_EQ(static_cast<std::int32_t>(*f), kLargestCommittee);
    *f = kLargestCommittee + 1;
    EXPECT_EQ(static_cast<std::int32_t>(*f), 0);
  }
  MBR.NAME = std::string(70, 'x');
  EXPECT_EQ(MBR.NAME.str(), std::string(50, 'x'));
}

TEST_F(Basic, CreateAddAndReadInEveryOrder) {
  ASSERT_FALSE(open(MBR));
  EXPECT_EQ(errorcode(), kFileNotFound);
  EXPECT_EQ(error(), "FILE NOT FOUND");
  ASSERT_TRUE(create(MBR)) << last();
  add_member("Smith, Zed", 1, "TX", "H", "12", "R");
  ASSERT_STORE_OK();
  add_member("adams, amy", 2, "CA", "S");
  add_member("Brown, Bo", 3, "TX", "H", " 2", "D");
  add_member("Smith, Zed", 4, "AK", "S");
  add_member("Smith", 5, "TX", "H", "12", "D");
  ASSERT_STORE_OK();
  EXPECT_EQ(forward(MBR.BY_NAME),
            (std::vector<std::string>{"adams, amy", "Brown, Bo", "Smith", "Smith, Zed", "Smith, Zed"}));
  EXPECT_EQ(backward(MBR.BY_NAME), forward(MBR.BY_NAME));
  EXPECT_EQ(forward(MBR.BY_STATE),
            (std::vector<std::string>{"Smith, Zed", "adams, amy", "Brown, Bo", "Smith", "Smith, Zed"}));
  EXPECT_EQ(forward(MBR.BY_HS),
            (std::vector<std::string>{"Brown, Bo", "Smith", "Smith, Zed", "adams, amy", "Smith, Zed"}));
  EXPECT_EQ(backward(MBR.BY_HS), forward(MBR.BY_HS));

  // Duplicates come in pointer order.
  set(MBR.BY_NAME);
  skip(MBR, 3);
  next(MBR);
  EXPECT_EQ(static_cast<std::int32_t>(MBR.NUMBER), 1);
  next(MBR);
  EXPECT_EQ(static_cast<std::int32_t>(MBR.NUMBER), 4);
  EXPECT_TRUE(eof(MBR));
  EXPECT_FALSE(bof(MBR));
}

TEST_F(Basic, FilesSurviveAReopen) {
  ASSERT_TRUE(create(MBR));
  for (int i = 1; i <= 300; ++i) add_member(("Member " + std::to_string(1000 - i)).c_str(), i, "NY", "H");
  ASSERT_STORE_OK();
  store::testing::reset();
  ASSERT_TRUE(open(MBR)) << last();
  auto names = forward(MBR.BY_NAME);
  ASSERT_EQ(names.size(), 300u);
  EXPECT_EQ(names.front(), "Member 700");
  EXPECT_EQ(names.back(), "Member 999");
  MBR.NUMBER = 150;
  get(MBR, MBR.BY_NUMBER);
  ASSERT_STORE_OK();
  EXPECT_EQ(MBR.NAME.trimmed(), "Member 850");
}

}  // namespace

namespace {

class Membership : public StoreTest {
 protected:
  static void join(const char* member, int mbr, const std::string& committee, int com) {
    files::add(
        files::Membership{.mbr_number = mbr, .com_number = com, .cong_name = member, .comm_name = committee});
  }
};

TEST_F(Membership, UniqueKeysFoldCaseAndCutNames) {
  use_memory();
  ASSERT_TRUE(create(JOI)) << last();
  join("Smith, Al", 1, "Finance", 10);
  ASSERT_STORE_OK();
  // Same member and committee, other letter case: PERSON_KEY collides.
  join("SMITH, AL", 2, "finance", 11);
  EXPECT_EQ(errorcode(), kDuplicateKey);
  // Two committees alike in their first 50 characters collide on BY_MEM.
  std::string long_name(50, 'C');
  join("Jones, Bo", 3, long_name + " Subcommittee A", 20);
  ASSERT_STORE_OK();
  join("Other, Name", 3, long_name + " Subcommittee B", 21);
  EXPECT_EQ(errorcode(), kDuplicateKey);
  // duplicate() tells it before the write, except for the current record's
  // own value.
  EXPECT_FALSE(duplicate(JOI.BY_MEM));
  get(JOI, 0u);
  clear(JOI);
  JOI.MBR_NUMBER = 3;
  JOI.COMM_NAME = long_name;
  EXPECT_TRUE(duplicate(JOI.BY_MEM));
  JOI.MBR_NUMBER = 4;
  EXPECT_FALSE(duplicate(JOI.BY_MEM));
}

TEST_F(Membership, NumbersSortByValue) {
  use_memory();
  ASSERT_TRUE(create(JOI)) << last();
  for (int com : {100, 2, 999, 10, 0}) join("Member", 7, "Committee " + std::to_string(com), com);
  ASSERT_STORE_OK();
  std::vector<int> order;
  set(JOI.BY_COMMITTEE);
  for (next(JOI); errorcode() == 0; next(JOI)) order.push_back(JOI.COM_NUMBER);
  EXPECT_EQ(order, (std::vector<int>{0, 2, 10, 100, 999}));
  // Positioned at a value: forward from 10, backward from 50.
  clear(JOI);
  JOI.COM_NUMBER = 10;
  set(JOI.BY_COMMITTEE, JOI.BY_COMMITTEE);
  next(JOI);
  EXPECT_EQ(static_cast<int>(JOI.COM_NUMBER), 10);
  clear(JOI);
  JOI.COM_NUMBER = 50;
  set(JOI.BY_COMMITTEE, JOI.BY_COMMITTEE);
  previous(JOI);
  EXPECT_EQ(static_cast<int>(JOI.COM_NUMBER), 10);
  // Highest and lowest values bracket every record.
  clear(JOI, 1);
  set(JOI.BY_COMMITTEE, JOI.BY_COMMITTEE);
  previous(JOI);
  EXPECT_EQ(static_cast<int>(JOI.COM_NUMBER), 999);
  clear(JOI, -1);
  set(JOI.BY_COMMITTEE, JOI.BY_COMMITTEE);
  next(JOI);
  EXPECT_EQ(static_cast<int>(JOI.COM_NUMBER), 0);
  EXPECT_TRUE(bof(JOI));
}

// A search in a key leaf goes by the copies of its units' first entries:
// every name, present or between two present ones, is found forward and
// backward over several full leaves, after adds in a mixed order, deletes and
// adds again (which write the copies afresh).
TEST_F(Basic, SeeksFindEveryPlaceInFullLeaves) {
  use_memory();
  ASSERT_TRUE(create(MBR)) << last();
  auto name = [](int v) {
    char b[16];
    std::snprintf(b, sizeof b, "M%04d", v);
    return std::string(b);
  };
  std::set<int> present;
  for (int i = 0; i < 300; ++i) {
    const int v = (i * 7919) % 300 * 2;  // the even values, in a mixed order
    add_member(name(v).c_str(), i + 1, "TX", "H");
    present.insert(v);
  }
  for (int v = 0; v < 600; v += 14) {
    MBR.NAME = name(v);
    set(MBR.BY_NAME, MBR.BY_NAME);
    next(MBR);
    ASSERT_STORE_OK();
    erase(MBR);
    ASSERT_STORE_OK();
    present.erase(v);
  }
  for (int v = 600; v < 640; v += 2) {
    add_member(name(v).c_str(), 1000 + v, "TX", "H");
    present.insert(v);
  }
  for (int v = -1; v <= 641; ++v) {
    SCOPED_TRACE(v);
    MBR.NAME = name(v);
    set(MBR.BY_NAME, MBR.BY_NAME);
    next(MBR);
    auto after = present.lower_bound(v);
    if (after == present.end()) {
      EXPECT_EQ(errorcode(), kRecordNotAvailable);
    } else {
      ASSERT_STORE_OK();
      EXPECT_EQ(MBR.NAME.trimmed(), name(*after));
    }
    MBR.NAME = name(v);
    set(MBR.BY_NAME, MBR.BY_NAME);
    previous(MBR);
    if (after == present.begin()) {
      EXPECT_EQ(errorcode(), kRecordNotAvailable);
    } else {
      ASSERT_STORE_OK();
      EXPECT_EQ(MBR.NAME.trimmed(), name(*std::prev(after)));
    }
  }
}

TEST_F(Basic, ReadingEdgesAndPointers) {
  use_memory();
  ASSERT_TRUE(create(MBR)) << last();
  set(MBR.BY_NAME);
  EXPECT_TRUE(eof(MBR));
  EXPECT_TRUE(bof(MBR));
  next(MBR);
  EXPECT_EQ(errorcode(), kRecordNotAvailable);
  EXPECT_FALSE(error().empty());
  add_member("B", 1, "TX", "H");
  add_member("A", 2, "TX", "H");
  std::uint32_t b = 1;
  // set with key and pointer: an exact entry is what both reads give.
  MBR.NAME = "B";
  set(MBR.BY_NAME, MBR.BY_NAME, b);
  previous(MBR);
  EXPECT_EQ(MBR.NAME.trimmed(), "B");
  set(MBR.BY_NAME, MBR.BY_NAME, b);
  next(MBR);
  EXPECT_EQ(MBR.NAME.trimmed(), "B");
  EXPECT_TRUE(eof(MBR));
  // skip back one: the next forward read gives the same record again.
  skip(MBR, -1);
  next(MBR);
  EXPECT_EQ(MBR.NAME.trimmed(), "B");
  // get with pointer 0 keeps the buffer and leaves no current record.
  get(MBR, 0u);
  EXPECT_STORE_OK();
  EXPECT_EQ(MBR.NAME.trimmed(), "B");
  EXPECT_EQ(pointer(MBR), 0u);
  put(MBR);
  EXPECT_EQ(errorcode(), kRecordNotAvailable);
  // The pointer identifies the record while it exists.
  get(MBR, 2u);
  EXPECT_EQ(MBR.NAME.trimmed(), "A");
  erase(MBR);
  ASSERT_STORE_OK();
  get(MBR, 2u);
  EXPECT_EQ(errorcode(), kRecordNotFound);
  EXPECT_EQ(pointer(MBR), 0u);
  // Deleted space is reused.
  add_member("C", 3, "TX", "H");
  EXPECT_EQ(pointer(MBR), 2u);
  // A file that is not open.
  close(MBR);
  next(MBR);
  EXPECT_EQ(errorcode(), kFileNotOpen);
  EXPECT_EQ(message(99), "UNKNOWN ERROR");
}

}  // namespace

// Records added in bulk read back in every key exactly as the same records
// added one by one: into empty keys (loaded bottom-up over several levels)
// and into keys that hold entries, after deletes whose slots are reused.
class Bulk : public StoreTest {
 protected:
  static void member(int i) {
    clear(MBR);
    MBR.NAME = "Name " + std::to_string((i * 7919) % 5003) + (i % 3 == 0 ? ", Same" : "");
    MBR.NUMBER = i;
    MBR.STATE = i % 2 ? "TX" : "AK";
    MBR.DISTRICT = std::to_string(i % 40);
    MBR.HS = i % 5 ? "H" : "S";
  }
  // Every key's order (name and number of each record) and the check.
  static std::string render() {
    std::string out;
    for (Key* k : {&MBR.BY_NAME, &MBR.BY_STATE, &MBR.BY_HS, &MBR.BY_NUMBER}) {
      set(*k);
      for (next(MBR); errorcode() == 0; next(MBR))
        out += MBR.NAME.trimmed() + "#" + std::to_string(static_cast<std::int32_t>(MBR.NUMBER)) + " ";
      out += "| ";
    }
    std::string report;
    check_files(report);
    return out + (report.find("MEMBERS.DAT: sound") != std::string::npos ? "sound" : report);
  }
  // Three transactions: 3000 members into empty files, 200 deleted, 500
  // more; in bulk or one by one.
  static std::string fill(bool bulk) {
    EXPECT_TRUE(create(MBR) && create(COM) && create(JOI)) << last();
    auto batch = [&](int from, int to) {
      begin_transaction("TRANSACT");
      if (bulk) begin_bulk(MBR);
      for (int i = from; i < to; ++i) {
        member(i);
        add(MBR);
        EXPECT_STORE_OK();
      }
      if (bulk) end_bulk(MBR);
      EXPECT_STORE_OK();
      commit();
      EXPECT_STORE_OK();
    };
    batch(1, 3001);
    begin_transaction("TRANSACT");
    for (int i = 1; i <= 3000; i += 15) {
      MBR.NUMBER = i;
      get(MBR, MBR.BY_NUMBER);
      erase(MBR);
    }
    commit();
    batch(3001, 3501);
    return render();
  }
};

TEST_F(Bulk, ReadsBackAsRecordsAddedOneByOne) {
  use_memory();
  const std::string one_by_one = fill(false);
  store::testing::reset();
  MemEnv other;
  set_env(&other);
  const std::string bulk = fill(true);
  EXPECT_EQ(bulk, one_by_one);
  EXPECT_NE(bulk.find("sound"), std::string::npos) << bulk;
  store::testing::reset();
  set_env(nullptr);
}

TEST_F(Bulk, ADuplicateNumberFailsTheTransaction) {
  use_memory();
  ASSERT_TRUE(create(MBR)) << last();
  member(1);
  add(MBR);
  const std::string before = render();
  for (const bool in_batch : {false, true}) {
    SCOPED_TRACE(in_batch);
    begin_transaction("TRANSACT");
    begin_bulk(MBR);
    member(2);
    add(MBR);
    member(in_batch ? 2 : 1);
    add(MBR);
    EXPECT_STORE_OK();  // found only when the keys are put in
    end_bulk(MBR);
    EXPECT_EQ(errorcode(), kDuplicateKey) << last();
    commit();
    EXPECT_NE(errorcode(), kOk);
    rollback();
    EXPECT_STORE_OK();
    EXPECT_EQ(render(), before);
  }
}

TEST_F(Bulk, NeedsATransaction) {
  use_memory();
  ASSERT_TRUE(create(MBR)) << last();
  begin_bulk(MBR);
  EXPECT_EQ(errorcode(), kUnableToLogTransaction);
}
