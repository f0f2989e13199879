// Random operation sequences against a simple model of the member file, with
// fixed seeds: every key in both directions, duplicates in pointer order,
// case folding, positioning with and without a pointer, skips, transactions
// committed and rolled back.

#include <algorithm>
#include <cctype>
#include <map>
#include <random>
#include <vector>

#include "fixture.h"
#include "store/io.h"
#include "store/journal.h"
#include "store/pager.h"

using namespace store;

namespace {

struct Member {
  std::string name, state, district, party, hs;
  std::int32_t number;
};

// The cast to unsigned char matters: toupper has undefined behaviour for a negative value other
// than EOF, which a plain char can hold.
std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}
// Appends n spaces and cuts at n, so the result is n characters long for any input: "" at width 2
// gives two blanks, and longer text loses its tail.
std::string pad(const std::string& s, std::size_t n) { return (s + std::string(n, ' ')).substr(0, n); }
// Adding 2^31 moves the whole signed range to 0 through 4294967295, and ten zero-filled digits
// then sort as text the way the numbers do: -5 becomes 2147483643, just below 2147483648 for 0.
std::string num(std::int32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "%010lld", static_cast<long long>(v) + 2147483648LL);
  return b;
}

// The model's own ordering: a sortable string per key, then the pointer.
std::string sort_key(int key, const Member& m) {
  // Each part is padded to a fixed width, so one string comparison goes field by field: state
  // "tx", district " 1" and party "D" give "TX 1D" followed by the name. The case numbers must
  // match those in key_of.
  switch (key) {
    case 0:
      return upper(pad(m.name, 50));
    case 1:
      return upper(pad(m.state, 2) + pad(m.district, 2) + pad(m.party, 1) + pad(m.name, 50));
    case 2:
      return upper(pad(m.hs, 1) + pad(m.name, 50));
    default:
      return num(m.number);
  }
}

using Tuple = std::pair<std::string, std::uint32_t>;

// A place in a key's order. When side is not 0, above and below ignore both t and inclusive.
struct Bound {
  int side;  // -1 below everything, 0 at t, 1 above everything
  Tuple t;
  bool inclusive;
};

bool above(const Tuple& e, const Bound& b) {  // e is past b going forward
  if (b.side != 0) return b.side < 0;
  return b.inclusive ? e >= b.t : e > b.t;
}
bool below(const Tuple& e, const Bound& b) {
  if (b.side != 0) return b.side > 0;
  return b.inclusive ? e <= b.t : e < b.t;
}

// Keeps the records by pointer and works out each answer from scratch. The position is two bounds:
// lo limits what a forward read may return, hi what a backward read may. They differ only before
// the first read after a set without values, when forward starts at the first record and backward
// at the last.
class Model {
 public:
  std::map<std::uint32_t, Member> rows;
  // -1 means that no key is set; the test then skips reads and skips.
  int key = -1;
  Bound lo{-1, {}, true}, hi{1, {}, true};
  std::uint32_t current = 0;

  // Pairs compare by string first and pointer second, which puts records with equal keys in
  // pointer order.
  std::vector<Tuple> order(int k) const {
    std::vector<Tuple> out;
    for (const auto& [p, m] : rows) out.push_back({sort_key(k, m), p});
    std::sort(out.begin(), out.end());
    return out;
  }
  // Leaves out untouched when no record lies past lo.
  bool first(Tuple& out) const {
    for (const Tuple& t : order(key))
      if (above(t, lo)) return out = t, true;
    return false;
  }
  bool last(Tuple& out) const {
    auto o = order(key);
    for (auto it = o.rbegin(); it != o.rend(); ++it)
      if (below(*it, hi)) return out = *it, true;
    return false;
  }
  // Excludes t itself, so the next read in either direction gives a neighbour. The bound holds a
  // copy of the tuple, so it still marks the place after that record is changed or deleted.
  void at(const Tuple& t) { lo = hi = Bound{0, t, false}; }
  // Both bounds lie before everything: a forward read finds the first record, a backward read
  // nothing. end is the mirror image.
  void start() { lo = {-1, {}, true}, hi = {-1, {}, false}; }
  void end() { lo = {1, {}, false}, hi = {1, {}, true}; }
};

// Replaces only the buffer's contents. The test calls put right after this and expects the record
// at model.current to change, so clearing must not lose the current record.
void to_buffer(const Member& m) {
  clear(MBR);
  MBR.NAME = m.name;
  MBR.STATE = m.state;
  MBR.DISTRICT = m.district;
  MBR.PARTY = m.party;
  MBR.HS = m.hs;
  MBR.NUMBER = m.number;
}

Key& key_of(int k) {
  switch (k) {
    case 0:
      return MBR.BY_NAME;
    case 1:
      return MBR.BY_STATE;
    case 2:
      return MBR.BY_HS;
    default:
      return MBR.BY_NUMBER;
  }
}

class ModelTest : public StoreTest, public ::testing::WithParamInterface<unsigned> {
 protected:
  // The engine's numbers are fixed by the C++ standard but the distribution's are not, so a seed
  // may give another sequence under another standard library.
  std::mt19937 rng{GetParam()};
  // Small seeds: few numbers, many collisions on the unique key. Large
  // seeds: many records, so that leaves and inner nodes split, with a tiny
  // page cache for one of them so that pages are evicted and spilled.
  int range_ = GetParam() < 100 ? 40 : 6000;
  int steps_ = GetParam() < 100 ? 1500 : GetParam() == 7777 ? 3000 : 6000;
  // Gives 0 through n - 1; n must be at least 1.
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }

  // The first three names differ only in case and so are duplicates under the name key. Numbers
  // start at -5, which brings negative values into the number key: -5 through 34 for the small
  // range. A braced list is evaluated left to right, so the draws keep their order.
  Member random_member() {
    static const char* names[] = {"Smith, Al", "smith, al",   "SMITH, AL", "Smith", "Jones, Bo",
                                  "Ng, Li",    "O'Neil, Tip", "Adams, Z",  "a",     ""};
    static const char* states[] = {"TX", "tx", "CA", "NY"};
    static const char* districts[] = {"", " 1", "12", "02"};
    return {names[pick(10)],     states[pick(4)],     districts[pick(4)],
            pick(2) ? "D" : "R", pick(2) ? "S" : "H", pick(range_) - 5};
  }

  // Asks the model before the store moves, then brings the model to the same position. A fatal
  // assertion here leaves only this function, so the caller has to test HasFatalFailure.
  void expect_read(bool forward, Model& model) {
    Tuple t;
    bool found = forward ? model.first(t) : model.last(t);
    if (forward)
      next(MBR);
    else
      previous(MBR);
    if (!found) {
      ASSERT_NE(errorcode(), 0) << "read should find nothing";
      EXPECT_FALSE(error().empty());
      EXPECT_EQ(pointer(MBR), 0u);
      // Running off an end drops the current record and parks the position there, so that a read
      // the other way finds the nearest record again.
      model.current = 0;
      if (forward)
        model.end();
      else
        model.start();
      return;
    }
    ASSERT_STORE_OK();
    ASSERT_EQ(pointer(MBR), t.second);
    const Member& m = model.rows.at(t.second);
    EXPECT_EQ(MBR.NAME.trimmed(), m.name);
    EXPECT_EQ(static_cast<std::int32_t>(MBR.NUMBER), m.number);
    model.current = t.second;
    model.at(t);
  }

  // Moves the store's key and position and ends on a failed read, while the model is const. A
  // caller that goes on with random operations must reset the model's key and current itself.
  void expect_all_orders(const Model& model) {
    for (int k = 0; k < 4; ++k) {
      auto want = model.order(k);
      std::vector<std::uint32_t> fw, bw;
      set(key_of(k));
      for (next(MBR); errorcode() == 0; next(MBR)) fw.push_back(pointer(MBR));
      EXPECT_TRUE(eof(MBR));
      set(key_of(k));
      // Inserting at the front turns the backward read into ascending order, so both lists compare
      // with the same expected one.
      for (previous(MBR); errorcode() == 0; previous(MBR)) bw.insert(bw.begin(), pointer(MBR));
      EXPECT_TRUE(bof(MBR));
      std::vector<std::uint32_t> w;
      for (const auto& t : want) w.push_back(t.second);
      ASSERT_EQ(fw, w) << "key " << k << " forward";
      ASSERT_EQ(bw, w) << "key " << k << " backward";
    }
  }
};

TEST_P(ModelTest, RandomOperationsAgreeWithTheModel) {
  use_memory();
  ASSERT_TRUE(create(MBR)) << last();
  Model model;
  Model saved;
  bool in_tx = false;
  int op = -1;
  if (GetParam() == 7777) store::testing::set_cache_frames(8);
  for (int step = 0; step < steps_; ++step) {
    // Runs before the next draw, so op in the message is the operation just done. It also catches
    // a refused add or a skip that moved the current record.
    ASSERT_EQ(pointer(MBR), model.current) << "after op " << op << " at step " << step;
    op = pick(100);
    if (op < 25 || (range_ > 100 && op < 60)) {  // add
      Member m = random_member();
      to_buffer(m);
      bool taken = false;
      for (const auto& [p, r] : model.rows) taken |= r.number == m.number;
      add(MBR);
      if (taken) {
        ASSERT_EQ(errorcode(), kDuplicateKey);
        EXPECT_EQ(error(), "CREATES DUPLICATE KEY");
      } else {
        ASSERT_STORE_OK();
        // The model accepts whatever pointer the store picks, even one a deleted record had, as
        // long as no live record holds it.
        ASSERT_EQ(model.rows.count(pointer(MBR)), 0u);
        model.rows[pointer(MBR)] = m;
        model.current = pointer(MBR);
      }
    } else if (op < 32) {  // change the current record
      if (model.current == 0) continue;
      Member m = random_member();
      to_buffer(m);
      bool taken = false;
      // The record's own number does not count: putting number 7 back into the record that has 7
      // is no duplicate.
      for (const auto& [p, r] : model.rows) taken |= r.number == m.number && p != model.current;
      EXPECT_EQ(duplicate(MBR.BY_NUMBER), taken);
      EXPECT_FALSE(duplicate(MBR.BY_NAME));
      put(MBR);
      if (taken) {
        ASSERT_EQ(errorcode(), kDuplicateKey);
      } else {
        ASSERT_STORE_OK();
        // The bounds stay at the old key value. A record read as "Adams, Z" and renamed "Smith"
        // lies ahead again and will be met a second time going forward by name.
        model.rows[model.current] = m;
      }
    } else if (op < 38) {  // delete the current record
      if (model.current == 0) continue;
      erase(MBR);
      ASSERT_STORE_OK();
      model.rows.erase(model.current);
      model.current = 0;
      EXPECT_EQ(pointer(MBR), 0u);
    } else if (op < 44) {  // set on a key without values
      model.key = pick(4);
      set(key_of(model.key));
      model.lo = {-1, {}, true};
      model.hi = {1, {}, true};
    } else if (op < 52) {  // set on a key at a value and pointer
      model.key = pick(4);
      Member m = random_member();
      // Half the time the values come from a live record, so that the bound falls on existing keys
      // and not only between them.
      if (!model.rows.empty() && pick(2)) {
        auto it = model.rows.begin();
        std::advance(it, pick(static_cast<int>(model.rows.size())));
        m = it->second;
      }
      to_buffer(m);
      // Pointer 0 sorts before every record of equal value: a forward read then starts at the
      // first duplicate, a backward read at the last record of a lower value.
      std::uint32_t p = static_cast<std::uint32_t>(pick(3) == 0 ? 0 : pick(60));
      set(key_of(model.key), key_of(model.key), p);
      // Inclusive, unlike the bound after a read: a record exactly at this value and pointer is
      // returned by a read in either direction.
      model.lo = model.hi = Bound{0, {sort_key(model.key, m), p}, true};
    } else if (op < 82) {  // read
      if (model.key < 0) continue;
      expect_read(pick(2) == 0, model);
      if (HasFatalFailure()) return;
    } else if (op < 87) {  // skip back or forward
      if (model.key < 0) continue;
      int n = pick(2) ? 1 : -1;
      // Moves the position by one record without reading it, so model.current stays. Skipping past
      // an end is no error.
      skip(MBR, n);
      ASSERT_STORE_OK();
      Tuple t;
      if (n > 0) {
        if (model.first(t))
          model.at(t);
        else
          model.end();
      } else {
        if (model.last(t))
          model.at(t);
        else
          model.start();
      }
    } else if (op < 91) {  // get by pointer
      // The small range mixes live, deleted and unused pointers. The bounds are left alone, since
      // a get by pointer does not move the sequence.
      std::uint32_t p = static_cast<std::uint32_t>(pick(60));
      std::string before = MBR.NAME.str();
      get(MBR, p);
      if (p == 0) {
        // Pointer 0 lets go of the current record, succeeds, and leaves the buffer as it was.
        EXPECT_STORE_OK();
        EXPECT_EQ(MBR.NAME.str(), before);
        model.current = 0;
      } else if (model.rows.count(p)) {
        ASSERT_STORE_OK();
        EXPECT_EQ(MBR.NAME.trimmed(), model.rows[p].name);
        model.current = p;
      } else {
        EXPECT_EQ(errorcode(), kRecordNotFound);
        model.current = 0;
      }
      EXPECT_EQ(pointer(MBR), model.current);
    } else if (op == 95 && !in_tx) {
      // A checkpoint, or a crash that keeps some of the writes not yet
      // synced: every write that returned stays.
      if (pick(2)) {
        Journal::get().checkpoint();
      } else {
        constexpr MemEnv::Survivors kKinds[] = {MemEnv::Survivors::kNone, MemEnv::Survivors::kLastTorn,
                                                MemEnv::Survivors::kAll, MemEnv::Survivors::kEveryOtherTorn};
        mem_.crash(kKinds[pick(4)]);
        store::testing::reset();
        ASSERT_TRUE(open(MBR)) << last();
        // Opening after the crash has to finish recovery: the log is idle and no TRANSACT file is
        // left.
        EXPECT_TRUE(Journal::idle(kSingleLog));
        EXPECT_FALSE(mem_.exists("TRANSACT"));
        model.key = -1;
        model.current = 0;
        expect_all_orders(model);
        if (HasFatalFailure()) return;
        model.key = -1;
        model.current = 0;
      }
    } else if (op < 96) {  // transactions
      // Draws 91 to 94 begin a transaction; 95 comes here only while one is open, and then ends it
      // like the others.
      if (!in_tx) {
        begin_transaction();
        ASSERT_STORE_OK();
        saved = model;
        in_tx = true;
      } else if (pick(2)) {
        commit();
        ASSERT_STORE_OK();
        in_tx = false;
      } else {
        rollback();
        ASSERT_STORE_OK();
        // Only the records go back. The key and bounds keep the moves made during the transaction,
        // and the get at pointer 0 puts store and model alike at no current record.
        model.rows = saved.rows;
        get(MBR, 0u);
        model.current = 0;
        in_tx = false;
      }
    } else {
      if (model.key >= 0) {
        // Both flags must tell whether a read that way would find nothing. They are compared
        // before the full check, which moves the position.
        EXPECT_EQ(eof(MBR), ([&] {
                    Tuple t;
                    return !model.first(t);
                  })());
        EXPECT_EQ(bof(MBR), ([&] {
                    Tuple t;
                    return !model.last(t);
                  })());
      }
      expect_all_orders(model);
      if (HasFatalFailure()) return;
      // The full check moved the sequence and ended on a failed read; reads
      // wait for the next set.
      model.key = -1;
      model.current = 0;
    }
  }
  // The model already holds the open transaction's changes, so they are committed to match it.
  if (in_tx) {
    commit();
    ASSERT_STORE_OK();
  }
  store::testing::set_cache_frames(store::kDefaultCacheFrames);
  expect_all_orders(model);
  // A reopen sees the same.
  store::testing::reset();
  ASSERT_TRUE(open(MBR)) << last();
  expect_all_orders(model);
  // So do keys built again from the records (free slots among them).
  ASSERT_TRUE(build(MBR)) << last();
  expect_all_orders(model);
  std::string report;
  check_files(report);
  EXPECT_NE(report.find("MEMBERS.DAT: sound"), std::string::npos) << report;
}

// Keys built from the records split the data pages among threads and merge
// their sorted runs: at sizes around the page and thread boundaries, with
// every third record deleted, the built keys give the model's orders.
class BuiltKeys : public ModelTest {};

TEST_P(BuiltKeys, AgreeWithTheModel) {
  use_memory();
  for (int n : {0, 1, 2, 17, 18, 19, 37, 300, 1201, 5000}) {
    SCOPED_TRACE(n);
    store::testing::reset();
    ASSERT_TRUE(create(MBR)) << last();
    Model model;
    for (int i = 0; i < n; ++i) {
      Member m = random_member();
      // Distinct numbers keep the unique key from refusing any add.
      m.number = i;
      to_buffer(m);
      add(MBR);
      ASSERT_STORE_OK();
      model.rows[pointer(MBR)] = m;
    }
    // Relies on a new file giving out pointers 1, 2, 3 and so on, so that record i has pointer i +
    // 1. With n = 19, pointers 1, 4, 7 up to 19 go and 12 records stay; with n = 1 none does.
    for (int i = 0; i < n; i += 3) {
      get(MBR, static_cast<std::uint32_t>(i + 1));
      ASSERT_STORE_OK();
      erase(MBR);
      ASSERT_STORE_OK();
      model.rows.erase(static_cast<std::uint32_t>(i + 1));
    }
    ASSERT_TRUE(build(MBR)) << last();
    expect_all_orders(model);
    if (HasFatalFailure()) return;
    std::string report;
    check_files(report);
    EXPECT_NE(report.find("MEMBERS.DAT: sound"), std::string::npos) << report;
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, ModelTest, ::testing::Values(1u, 2u, 3u, 42u, 2026u, 7777u));
// The derived suite needs its own instantiation. Its seed only varies the text fields, as the test
// sets the numbers and sizes itself.
INSTANTIATE_TEST_SUITE_P(Seed, BuiltKeys, ::testing::Values(1u));

}  // namespace
