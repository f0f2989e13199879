// Crash at every write and every sync, and writes that fail: after reopening,
// the files hold the state before or after the operation, never anything
// else, and every key agrees with its data file.

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "fixture.h"
#include "store/io.h"
#include "store/journal.h"

using namespace store;

namespace {

// A faulty environment for one run; the store forgets it when it goes.
struct Faulty {
  FaultEnv fe;
  ~Faulty() {
    store::testing::reset();
    set_env(nullptr);
  }
};

class Crash : public StoreTest {
 protected:
  // The member file as a string: every record in name order, then in number
  // order, the committees by number, and whether the integrity check finds
  // the two files sound.
  static std::string render() {
    std::string out;
    for (Key* k : {&MBR.BY_NAME, &MBR.BY_NUMBER}) {
      set(*k);
      for (next(MBR); errorcode() == 0; next(MBR))
        out += MBR.NAME.trimmed() + "#" + std::to_string(static_cast<std::int32_t>(MBR.NUMBER)) + " ";
      out += "| ";
    }
    set(COM.BY_NUMBER);
    for (next(COM); errorcode() == 0; next(COM)) out += COM.NAME.trimmed() + " ";
    out += "| ";
    std::string report;
    check_files(report);
    const bool sound = report.find("MEMBERS.DAT: sound") != std::string::npos &&
                       report.find("COMITEE.DAT: sound") != std::string::npos;
    out += sound ? "sound" : report;
    return out;
  }

  static void add_member(const std::string& name, std::int32_t number) {
    clear(MBR);
    MBR.NAME = name;
    MBR.NUMBER = number;
    MBR.HS = "S";
    add(MBR);
  }

  // A fresh environment holding the baseline files: forty members and a
  // committee; the committee file as it was before the committee is kept.
  void baseline(FaultEnv& fe) {
    set_env(&fe);
    store::testing::reset();
    ASSERT_TRUE(create(MBR)) << last();
    ASSERT_TRUE(create(COM)) << last();
    ASSERT_TRUE(create(JOI)) << last();
    older_committees_ = *fe.contents("COMITEE.DAT");
    clear(COM);
    COM.NAME = "Budget";
    COM.NUMBER = 1;
    add(COM);
    for (int i = 1; i <= 40; ++i) add_member("Member " + std::to_string(i), i);
    ASSERT_STORE_OK();
  }

  // A new run, with the three files open as the program has them: every log
  // then names the files of the committees and memberships beside those of
  // the members that the writes touch.
  void reopen() {
    store::testing::reset();
    ASSERT_TRUE(open(MBR)) << last();
    ASSERT_TRUE(open(COM)) << last();
    ASSERT_TRUE(open(JOI)) << last();
  }

  // A checkpoint of the log of single writes; the error of a disk that
  // fails under it is the crash's to show.
  static void checkpoint() {
    try {
      Journal::get().checkpoint();
    } catch (const StoreError&) {
    }
  }

  // Three single adds of the fault tests below, by the bits of a mask.
  static inline const std::vector<std::string> kAdds = {"First", "Second", "Third"};

  // The files after the adds of each mask (0-7), on a sound disk.
  std::map<unsigned, std::string> states_of_adds() {
    std::map<unsigned, std::string> states;
    for (unsigned mask = 0; mask < 8; ++mask) {
      Faulty run;
      baseline(run.fe);
      reopen();
      for (std::size_t i = 0; i < kAdds.size(); ++i)
        if (mask >> i & 1) add_member(kAdds[i], 97 + static_cast<int>(i));
      reopen();
      states[mask] = render();
    }
    return states;
  }

  // The three adds under a small cache; the mask of those that returned, and
  // the bit of the first that failed.
  static unsigned make_adds(unsigned* first_failed = nullptr) {
    store::testing::set_cache_frames(16);
    unsigned done = 0;
    for (std::size_t i = 0; i < kAdds.size(); ++i) {
      add_member(kAdds[i], 97 + static_cast<int>(i));
      if (errorcode() == 0) {
        done |= 1u << i;
      } else if (first_failed != nullptr && *first_failed == 0) {
        *first_failed = 1u << i;
      }
    }
    store::testing::set_cache_frames(kDefaultCacheFrames);
    return done;
  }

  // The baseline files opened as the program has them, the disk set to fail
  // at its n-th write or sync (stop: and at every one after); false if the
  // baseline could not be made.
  bool armed_at(FaultEnv& fe, long n, bool stop) {
    baseline(fe);
    if (HasFatalFailure()) return false;
    reopen();
    fe.fail_at(n, stop);
    return true;
  }

  // The three adds over the baseline files with the disk failing at its n-th
  // write or sync (stop: and at every one after); false once the adds make
  // fewer than n.
  bool adds_failing_at(FaultEnv& fe, long n, bool stop, unsigned& done, unsigned* first_failed = nullptr) {
    if (!armed_at(fe, n, stop)) return false;
    done = make_adds(first_failed);
    const bool fired = fe.fired();
    fe.disarm();
    return fired;
  }

  std::vector<std::uint8_t> older_committees_;

  // Every way a crash may treat the writes not yet synced: the disk writes
  // back pages in any order, so later ones may be kept and earlier ones lost.
  static constexpr MemEnv::Survivors kEverySurvivors[] = {
      MemEnv::Survivors::kNone, MemEnv::Survivors::kLastTorn, MemEnv::Survivors::kAll,
      MemEnv::Survivors::kEveryOtherTorn};

  // Runs op once cleanly for the state after it; then crashes it at every
  // write and sync in turn, keeping each pattern of the unsynced writes, and
  // checks the state after recovery. op makes more than `calls` writes and
  // syncs.
  void crash_everywhere(const std::function<void()>& op, int calls = 5) {
    std::string before, after;
    {
      Faulty run;
      FaultEnv& fe = run.fe;
      baseline(fe);
      before = render();
      op();
      reopen();
      after = render();
      store::testing::reset();
    }
    ASSERT_NE(before, after);
    int crashes = 0;
    for (long n = 1;; ++n) {
      bool fired = false;
      for (MemEnv::Survivors kept : kEverySurvivors) {
        Faulty run;
        FaultEnv& fe = run.fe;
        if (!armed_at(fe, n, /*stop=*/true)) return;
        op();
        fired = fe.fired();
        if (!fired) break;
        fe.crash(kept);
        fe.disarm();
        reopen();
        if (HasFatalFailure()) return;
        std::string now = render();
        EXPECT_TRUE(now == before || now == after)
            << "crash at call " << n << ", unsynced writes kept " << static_cast<int>(kept) << ":\n"
            << now;
        EXPECT_FALSE(fe.exists("TRANSACT"));
        EXPECT_TRUE(Journal::idle("LAWDESK.JNL"));
        store::testing::reset();
      }
      if (!fired) break;
      ++crashes;
    }
    EXPECT_GT(crashes, calls);
  }

  // Runs steps one after another, crashing at every write and sync of them
  // in turn under each pattern of the unsynced writes: after recovery the
  // files hold every step that returned before the crash, and the one cut
  // short wholly or not at all.
  void crash_in_steps(const std::vector<std::function<void()>>& steps) {
    std::vector<std::string> states;  // after the first k steps
    for (std::size_t k = 0; k <= steps.size(); ++k) {
      Faulty run;
      baseline(run.fe);
      if (HasFatalFailure()) return;
      reopen();
      for (std::size_t i = 0; i < k; ++i) steps[i]();
      ASSERT_STORE_OK();
      reopen();
      states.push_back(render());
      store::testing::reset();
    }
    int crashes = 0;
    for (long n = 1;; ++n) {
      bool fired = false;
      for (MemEnv::Survivors kept : kEverySurvivors) {
        Faulty run;
        FaultEnv& fe = run.fe;
        if (!armed_at(fe, n, /*stop=*/true)) return;
        std::size_t done = 0;
        while (done < steps.size() && !fe.fired()) {
          steps[done]();
          if (!fe.fired()) ++done;
        }
        fired = fe.fired();
        if (!fired) break;
        fe.crash(kept);
        fe.disarm();
        reopen();
        if (HasFatalFailure()) return;
        const std::string now = render();
        EXPECT_TRUE(now == states[done] || (done < steps.size() && now == states[done + 1]))
            << "crash at call " << n << " in step " << done << ", unsynced writes kept "
            << static_cast<int>(kept) << ":\n"
            << now;
        EXPECT_FALSE(fe.exists("TRANSACT"));
        EXPECT_TRUE(Journal::idle("LAWDESK.JNL"));
        store::testing::reset();
      }
      if (!fired) break;
      ++crashes;
    }
    EXPECT_GT(crashes, 5);
  }

  // Fails the nth write or sync once, the program going on: the operation
  // reports a code and the files stay as they were.
  void fail_everywhere(const std::function<bool()>& op) {
    for (long n = 1;; ++n) {
      Faulty run;
      FaultEnv& fe = run.fe;
      baseline(fe);
      if (HasFatalFailure()) return;
      reopen();
      std::string before = render();
      fe.fail_at(n, /*stop=*/false);
      bool ok = op();
      if (!fe.fired()) {
        EXPECT_TRUE(ok);
        break;
      }
      fe.disarm();
      if (ok) continue;  // a failure while cleaning up after the commit point
      EXPECT_EQ(render(), before) << "failure at call " << n;
      reopen();
      EXPECT_EQ(render(), before) << "failure at call " << n << ", reopened";
      store::testing::reset();
    }
  }
};

// A single write alone is the write of its log and its sync: its pages
// stay in the cache until a checkpoint (the reopen here, or the tests
// below).
TEST_F(Crash, SingleAddIsAllOrNothing) {
  use_memory();
  crash_everywhere([] { add_member("Newcomer", 99); }, 1);
}

// A single write is durable with one sync of the log of single writes; its
// pages reach the files unsynced, and a checkpoint (at a size of the log, at
// the end of the program, before a transaction or a check) syncs them and
// closes the log. Cut anywhere in the write or the checkpoint, the files
// hold the write or nothing of it.
TEST_F(Crash, SingleWriteAndItsCheckpointAreAllOrNothing) {
  use_memory();
  crash_everywhere([] {
    add_member("Newcomer", 99);
    checkpoint();
  });
  // The checkpoint a commit makes when the log has grown past its size.
  Journal::set_checkpoint_bytes(1);
  crash_everywhere([] { add_member("Newcomer", 99); });
  Journal::set_checkpoint_bytes(4 << 20);
  // The checkpoint a transaction makes first.
  crash_everywhere([] {
    add_member("Newcomer", 99);
    begin_transaction("TRANSACT");
    commit();
  });
}

// Single writes after one another share the log until a checkpoint; a
// crash after any of them keeps every one.
TEST_F(Crash, SingleWritesBeforeACheckpointAreKeptByALaterCrash) {
  use_memory();
  for (MemEnv::Survivors kept : kEverySurvivors) {
    SCOPED_TRACE(static_cast<int>(kept));
    Faulty run;
    baseline(run.fe);
    reopen();
    add_member("First", 97);
    MBR.NUMBER = 5;
    get(MBR, MBR.BY_NUMBER);
    erase(MBR);
    add_member("Second", 98);
    ASSERT_STORE_OK();
    ASSERT_TRUE(Journal::get().live());
    const std::string want = render();
    run.fe.crash(kept);
    reopen();
    EXPECT_EQ(render(), want);
    EXPECT_TRUE(Journal::idle("LAWDESK.JNL"));
  }
}

// A changed byte anywhere in a log of new images left by a crash (of single
// writes, or of a transaction): the next open refuses it (65) with every
// file as it was, or brings the files to the state before or after the
// write, never anything else.
TEST_F(Crash, ADamagedLogOfNewImagesIsRefusedOrGivesBeforeOrAfter) {
  use_memory();
  struct Case {
    const char* log;
    std::function<void()> write;
  };
  const Case cases[] = {
      {"LAWDESK.JNL", [] { add_member("Newcomer", 99); }},
      // The second write's pages logged as the units that changed since the
      // first's.
      {"LAWDESK.JNL",
       [] {
         add_member("Newcomer", 99);
         add_member("Latecomer", 98);
       }},
      {"TRANSACT",
       [] {
         begin_transaction("TRANSACT");
         add_member("Newcomer", 99);
         MBR.NUMBER = 4;
         get(MBR, MBR.BY_NUMBER);
         erase(MBR);
         commit();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.log);
    const std::string log = c.log;
    std::map<std::string, std::vector<std::uint8_t>> crashed;
    std::string before, after;
    {
      Faulty run;
      baseline(run.fe);
      reopen();
      before = render();
      c.write();
      ASSERT_STORE_OK();
      run.fe.crash(MemEnv::Survivors::kNone);  // the files without the write
      for (const auto& name : run.fe.names()) crashed[name] = *run.fe.contents(name);
      reopen();
      after = render();
    }
    ASSERT_NE(before, after);
    // The state between the writes: a damage in the last write's records
    // may be taken for a cut-short end.
    std::string between = before;
    if (c.log == std::string("LAWDESK.JNL")) {
      Faulty run;
      baseline(run.fe);
      reopen();
      add_member("Newcomer", 99);
      reopen();
      between = render();
    }
    ASSERT_TRUE(crashed.count(log));
    const std::size_t size = crashed.at(log).size();
    int refused = 0;
    for (std::size_t at = 0; at < size; at += 1 + size / 97) {
      SCOPED_TRACE(at);
      Faulty run;
      set_env(&run.fe);
      store::testing::reset();
      auto files = crashed;
      files.at(log)[at] ^= 0x10;
      for (const auto& [name, bytes] : files) {
        auto io = run.fe.open(name, true);
        ASSERT_TRUE(io && io->write(0, bytes.data(), bytes.size()) && io->sync());
      }
      ASSERT_TRUE(run.fe.sync_dir());
      if (!open(MBR)) {
        EXPECT_EQ(errorcode(), kUnableToRollback) << last();
        for (const auto& [name, bytes] : crashed)
          if (name != log) {
            EXPECT_EQ(*run.fe.contents(name), bytes) << name;
          }
        ++refused;
        continue;
      }
      ASSERT_TRUE(open(COM) && open(JOI)) << last();
      const std::string now = render();
      EXPECT_TRUE(now == before || now == between || now == after) << now;
    }
    EXPECT_GT(refused, 0);
    // Over a file the log did not touch put back to an older state, the log
    // is refused and kept, the files as they were.
    {
      Faulty run;
      set_env(&run.fe);
      store::testing::reset();
      auto files = crashed;
      files.at("COMITEE.DAT") = older_committees_;
      for (const auto& [name, bytes] : files) {
        auto io = run.fe.open(name, true);
        ASSERT_TRUE(io && io->write(0, bytes.data(), bytes.size()) && io->sync());
      }
      ASSERT_TRUE(run.fe.sync_dir());
      EXPECT_FALSE(open(MBR));
      EXPECT_EQ(errorcode(), kUnableToRollback);
      EXPECT_NE(store::testing::detail().find("COMITEE.DAT"), std::string::npos) << last();
      for (const auto& [name, bytes] : files) EXPECT_EQ(*run.fe.contents(name), bytes) << name;
    }
  }
}

TEST_F(Crash, SingleChangeAndDeleteAreAllOrNothing) {
  use_memory();
  crash_everywhere([&] {
    MBR.NUMBER = 7;
    get(MBR, MBR.BY_NUMBER);
    MBR.NAME = "Renamed";
    put(MBR);
    checkpoint();
  });
  crash_everywhere([&] {
    MBR.NUMBER = 8;
    get(MBR, MBR.BY_NUMBER);
    erase(MBR);
    checkpoint();
  });
}

TEST_F(Crash, TransactionIsAllOrNothing) {
  use_memory();
  crash_everywhere([] {
    begin_transaction("TRANSACT");
    for (int i = 0; i < 30; ++i) add_member("Batch " + std::to_string(i), 100 + i);
    MBR.NUMBER = 3;
    get(MBR, MBR.BY_NUMBER);
    erase(MBR);
    commit();
  });
}

// A transaction that fits the cache is done with one sync of its log, which
// holds the new images of its pages; its pages reach the files unsynced and
// the log stays until a checkpoint: an explicit one, the next transaction's
// begin, a single write (whose own log follows it), a roll back with no
// transaction, a file closed. Single writes before a transaction are
// checkpointed at its begin. A transaction larger than the cache is logged
// for an undo. Cut anywhere, every write that returned is kept.
TEST_F(Crash, TransactionsAndTheirCheckpointsKeepEveryWriteThatReturned) {
  use_memory();
  auto transaction = [](int n) {
    return [n] {
      begin_transaction("TRANSACT");
      for (int i = 0; i < 3; ++i)
        add_member("Tx " + std::to_string(n) + "." + std::to_string(i), 300 + 10 * n + i);
      MBR.NUMBER = n;
      get(MBR, MBR.BY_NUMBER);
      erase(MBR);
      commit();
    };
  };
  auto single = [](int n) { return [n] { add_member("Single " + std::to_string(n), 200 + n); }; };
  auto roll_back = [] { rollback("TRANSACT"); };
  auto close_members = [] { close(MBR); };
  auto larger = [] {
    store::testing::set_cache_frames(16);
    begin_transaction("TRANSACT");
    for (int i = 0; i < 60; ++i) add_member("Large " + std::to_string(i), 500 + i);
    commit();
    store::testing::set_cache_frames(kDefaultCacheFrames);
  };
  struct Case {
    const char* name;
    std::vector<std::function<void()>> steps;
  };
  const Case cases[] = {
      {"transaction, checkpoint", {transaction(1), checkpoint}},
      {"single writes over the same pages", {single(1), single(2), single(3), checkpoint}},
      {"transactions", {transaction(1), transaction(2)}},
      {"transaction, single writes", {transaction(1), single(1), single(2)}},
      {"single writes, transaction", {single(1), single(2), transaction(1), single(3)}},
      {"transaction, roll back", {transaction(1), roll_back, single(1)}},
      {"transaction, close", {transaction(1), close_members}},
      {"larger than the cache, then one that fits", {larger, transaction(1)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    crash_in_steps(c.steps);
    store::testing::set_cache_frames(kDefaultCacheFrames);
    if (HasFatalFailure()) return;
  }
}

// Bulk adds into keys that hold entries, and into keys emptied in the same
// transaction (loaded bottom-up), with the slots of the deleted reused.
TEST_F(Crash, BulkAddsAreAllOrNothing) {
  use_memory();
  crash_everywhere([] {
    begin_transaction("TRANSACT");
    begin_bulk(MBR);
    for (int i = 0; i < 20; ++i) add_member("Bulk " + std::to_string(i), 100 + i);
    end_bulk(MBR);
    commit();
  });
  crash_everywhere([] {
    begin_transaction("TRANSACT");
    for (int i = 1; i <= 40; ++i) {
      MBR.NUMBER = i;
      get(MBR, MBR.BY_NUMBER);
      erase(MBR);
    }
    begin_bulk(MBR);
    for (int i = 0; i < 60; ++i) add_member("Bulk " + std::to_string(i), 100 + i);
    commit();  // ends the bulk
  });
}

// With a cache smaller than the transaction, pages of both files reach the
// disk before the commit, each batch after its before-images; cut short
// anywhere, or let finish, the files hold all of it or none of it.
TEST_F(Crash, TransactionLargerThanTheCacheIsAllOrNothing) {
  use_memory();
  store::testing::set_cache_frames(16);
  crash_everywhere([] {
    begin_transaction("TRANSACT");
    for (int i = 1; i <= 40; ++i) {
      add_member("Batch " + std::to_string(i), 100 + i);
      clear(COM);
      COM.NAME = "Panel " + std::to_string(i);
      COM.NUMBER = i;
      add(COM);
    }
    commit();
  });
  store::testing::set_cache_frames(kDefaultCacheFrames);
}

TEST_F(Crash, FailedWritesChangeNothing) {
  use_memory();
  fail_everywhere([] {
    add_member("Newcomer", 99);
    return errorcode() == 0;
  });
  fail_everywhere([] {
    begin_transaction("TRANSACT");
    if (errorcode() != 0) return false;
    for (int i = 0; i < 5; ++i) add_member("Batch " + std::to_string(i), 100 + i);
    commit();
    if (errorcode() != 0) {
      rollback("TRANSACT");
      return false;
    }
    return true;
  });
}

// A crash near the end of a commit leaves a log to recover with; a crash
// in that recovery, at any of its writes and syncs, recovers again. A
// transaction that fits the cache commits through the new images of its
// pages: once its log is synced it is done, and recovery brings the files up
// to date with it. One larger than the cache has written pages before its
// commit and is logged for an undo: cut at the last sync of its commit,
// recovery undoes it, unless the crash kept every unsynced write (then the
// files are in the state the log names, and it is finished).
// Single writes keep their committed pages in the cache until they leave
// it or a checkpoint comes. Under a cache too small for them, a write or
// sync that fails anywhere in three adds (a page leaving the cache, the log,
// a checkpoint) fails one add at most, which then changes nothing: the files
// hold exactly the adds that returned, in this run and after a reopen.
TEST_F(Crash, AFailedSingleWriteKeepsTheOnesBeforeIt) {
  use_memory();
  const std::map<unsigned, std::string> states = states_of_adds();
  int failed = 0;
  for (long n = 1;; ++n) {
    SCOPED_TRACE("failure at write or sync " + std::to_string(n));
    Faulty run;
    unsigned done = 0;
    if (!adds_failing_at(run.fe, n, /*stop=*/false, done)) break;
    if (done != 7) ++failed;
    EXPECT_EQ(render(), states.at(done));
    reopen();
    EXPECT_EQ(render(), states.at(done)) << "reopened";
  }
  EXPECT_GT(failed, 3);
}

TEST_F(Crash, CrashDuringRecoveryRecoversAgain) {
  use_memory();
  struct Case {
    const char* name;
    std::size_t frames;
    int adds;
    bool undone;  // the recovery undoes the transaction
  };
  const Case cases[] = {{"new images", kDefaultCacheFrames, 10, false}, {"undo", 16, 60, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    store::testing::set_cache_frames(c.frames);
    auto op = [&] {
      begin_transaction("TRANSACT");
      for (int i = 0; i < c.adds; ++i) add_member("Batch " + std::to_string(i), 100 + i);
      commit();
    };
    long calls = 0;
    std::string before, after;
    {
      Faulty run;
      baseline(run.fe);
      reopen();
      before = render();
      long start = run.fe.count();
      op();
      calls = run.fe.count() - start;
      reopen();
      after = render();
    }
    for (long m = 1;; ++m) {
      bool fired = false;
      for (MemEnv::Survivors kept : kEverySurvivors) {
        Faulty run;
        FaultEnv& fe = run.fe;
        baseline(fe);
        if (HasFatalFailure()) return;
        reopen();
        render();  // as before the count: the cache as it was then
        fe.fail_at(calls - 1, true);
        op();
        fe.crash(kept);
        fe.disarm();
        ASSERT_TRUE(fe.exists("TRANSACT"));
        store::testing::reset();
        fe.fail_at(m, true);
        open(MBR);  // recovery, crashing at its mth write or sync
        fired = fe.fired();
        fe.crash(kept);
        fe.disarm();
        reopen();
        if (HasFatalFailure()) return;
        EXPECT_EQ(render(), c.undone && kept != MemEnv::Survivors::kAll ? before : after)
            << "recovery crashed at call " << m << ", unsynced writes kept " << static_cast<int>(kept);
        EXPECT_FALSE(fe.exists("TRANSACT"));
      }
      if (!fired) break;
    }
  }
  store::testing::set_cache_frames(kDefaultCacheFrames);
}

// A commit closes its log without a sync of its own. A crash that loses the
// closing brings the log back with every file in the state it names: the
// write is kept and the log discarded. A later write makes the closing
// durable before its own pages reach the disk, in this run or the next, so
// a log that comes back never undoes what was written after it.
TEST_F(Crash, LogWhoseClosingIsLostKeepsFinishedWrites) {
  use_memory();
  auto single = [](int n) { add_member("Single " + std::to_string(n), 200 + n); };
  auto transaction = [](int n) {
    begin_transaction("TRANSACT");
    for (int i = 0; i < 3; ++i)
      add_member("Batch " + std::to_string(n) + "." + std::to_string(i), 300 + 10 * n + i);
    commit();
  };
  struct Case {
    const char* name;
    std::vector<std::function<void(int)>> writes;
    bool restart;  // a new run between the writes
  };
  // clang-format off
  const Case cases[] = {
      {"one single write",             {single},                   false},
      {"one transaction",              {transaction},              false},
      {"single writes",                {single, single},           false},
      {"transaction, then single",     {transaction, single},      false},
      {"single, then transaction",     {single, transaction},      false},
      {"transactions",                 {transaction, transaction}, false},
      {"transaction, run, single",     {transaction, single},      true},
      {"single, run, transaction",     {single, transaction},      true},
  };
  // clang-format on
  for (bool tear : {false, true})
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (tear ? ", torn" : ""));
      Faulty run;
      FaultEnv& fe = run.fe;
      baseline(fe);
      if (HasFatalFailure()) return;
      reopen();
      int n = 0;
      for (const auto& write : c.writes) {
        if (c.restart && n > 0) reopen();
        write(++n);
        ASSERT_STORE_OK();
      }
      const std::string after = render();
      fe.crash(tear);
      reopen();
      if (HasFatalFailure()) return;
      EXPECT_EQ(render(), after);
      EXPECT_FALSE(fe.exists("TRANSACT"));
      EXPECT_TRUE(Journal::idle("LAWDESK.JNL"));
    }
}

// The finished log as a crash brings it back: the files that it names being
// in their new state is what makes it finished. One page of them as it was
// before, and the log is undone instead.
TEST_F(Crash, LogOverFilesNotAllInTheirNewStateIsUndone) {
  use_memory();
  Faulty run;
  FaultEnv& fe = run.fe;
  baseline(fe);
  reopen();
  const std::string before = render();
  std::vector<std::uint8_t> old = *fe.contents("MEMBERS.DAT");
  // Larger than the cache: logged for an undo.
  store::testing::set_cache_frames(16);
  begin_transaction("TRANSACT");
  for (int i = 0; i < 60; ++i) add_member("Batch " + std::to_string(i), 100 + i);
  commit();
  store::testing::set_cache_frames(kDefaultCacheFrames);
  ASSERT_STORE_OK();
  fe.crash(/*tear=*/false);
  ASSERT_TRUE(fe.exists("TRANSACT"));
  // A page of the data file past page 1 goes back to its old image.
  auto& data = *fe.contents("MEMBERS.DAT");
  std::size_t page = 0;
  for (std::size_t p = 2; p * kPageSize < old.size() && page == 0; ++p)
    if (!std::equal(old.begin() + p * kPageSize, old.begin() + (p + 1) * kPageSize,
                    data.begin() + p * kPageSize))
      page = p;
  ASSERT_NE(page, 0u);
  std::copy(old.begin() + page * kPageSize, old.begin() + (page + 1) * kPageSize,
            data.begin() + page * kPageSize);
  reopen();
  if (HasFatalFailure()) return;
  EXPECT_EQ(render(), before);
  EXPECT_FALSE(fe.exists("TRANSACT"));
}

// A log names the state of every file open when its transaction began, the
// ones it does not touch too. Cut at every write and sync, then with the
// committee file (not touched) put back as it was before its committee: a
// log with something to undo is refused and kept, naming that file, and
// nothing is written; a log with nothing to undo goes. With the committee
// file as the crash left it, the same log recovers to the state before or
// after.
TEST_F(Crash, ALeftLogIsBoundToEveryFileOfTheSet) {
  use_memory();
  auto op = [] {
    begin_transaction("TRANSACT");
    for (int i = 0; i < 30; ++i) add_member("Batch " + std::to_string(i), 100 + i);
    commit();
  };
  std::string before, after;
  {
    Faulty run;
    baseline(run.fe);
    reopen();
    before = render();
    op();
    reopen();
    after = render();
  }
  int refused = 0, crashes = 0;
  for (long n = 1;; ++n) {
    Faulty run;
    FaultEnv& fe = run.fe;
    if (!armed_at(fe, n, /*stop=*/true)) return;
    op();
    if (!fe.fired()) break;
    ++crashes;
    fe.crash(/*tear=*/true);
    fe.disarm();
    store::testing::reset();
    const std::vector<std::uint8_t> committees = *fe.contents("COMITEE.DAT");
    ASSERT_NE(committees, older_committees_);
    *fe.contents("COMITEE.DAT") = older_committees_;
    const std::vector<std::uint8_t> members = *fe.contents("MEMBERS.DAT");
    const std::vector<std::uint8_t> log =
        fe.exists("TRANSACT") ? *fe.contents("TRANSACT") : std::vector<std::uint8_t>{};
    if (!open(MBR)) {
      ++refused;
      EXPECT_EQ(errorcode(), kUnableToRollback) << "crash at call " << n << ": " << last();
      EXPECT_NE(
          store::testing::detail().find("does not match COMITEE.DAT: the file is not in the state it was in"),
          std::string::npos)
          << "crash at call " << n << ": " << last();
      ASSERT_TRUE(fe.exists("TRANSACT"));
      EXPECT_EQ(*fe.contents("TRANSACT"), log);
      EXPECT_EQ(*fe.contents("MEMBERS.DAT"), members);
    } else {
      EXPECT_FALSE(fe.exists("TRANSACT"));
    }
    *fe.contents("COMITEE.DAT") = committees;
    reopen();
    if (HasFatalFailure()) return;
    const std::string now = render();
    EXPECT_TRUE(now == before || now == after) << "crash at call " << n << ":\n" << now;
    EXPECT_FALSE(fe.exists("TRANSACT"));
    store::testing::reset();
  }
  EXPECT_GT(crashes, 5);
  EXPECT_GT(refused, 2);
  EXPECT_LT(refused, crashes);
}

TEST_F(Crash, ProgramEndWithOpenTransactionIsUndoneAtNextOpen) {
  use_memory();
  ASSERT_TRUE(create(MBR));
  add_member("Kept", 1);
  std::string before = render();
  begin_transaction("TRANSACT");
  for (int i = 0; i < 200; ++i) add_member("Lost " + std::to_string(i), 10 + i);  // spills pages
  EXPECT_TRUE(mem_.exists("TRANSACT"));
  store::testing::reset();  // the program ends without commit
  EXPECT_TRUE(mem_.exists("TRANSACT"));
  ASSERT_TRUE(open(MBR)) << last();
  EXPECT_FALSE(mem_.exists("TRANSACT"));
  EXPECT_EQ(render(), before);
  rollback("TRANSACT");  // nothing left to do
  EXPECT_STORE_OK();
}

TEST_F(Crash, RollbackUndoesAndSecondBeginIsRefused) {
  use_memory();
  ASSERT_TRUE(create(MBR));
  add_member("Kept", 1);
  std::string before = render();
  begin_transaction("TRANSACT");
  ASSERT_STORE_OK();
  begin_transaction("TRANSACT");
  EXPECT_EQ(errorcode(), kLogoutAlreadyActive);
  add_member("Gone", 2);
  MBR.NUMBER = 1;
  get(MBR, MBR.BY_NUMBER);
  MBR.NAME = "Changed";
  put(MBR);
  ASSERT_STORE_OK();
  rollback("TRANSACT");
  ASSERT_STORE_OK();
  EXPECT_EQ(render(), before);
  EXPECT_FALSE(mem_.exists("TRANSACT"));
}

}  // namespace

namespace {

// A file whose sync only counts, and fails when told to.
class CountingFile : public store::IoFile {
 public:
  explicit CountingFile(bool fails) : fails_(fails) {}
  bool read(std::uint64_t, void*, std::size_t) override { return false; }
  bool write(std::uint64_t, const void*, std::size_t) override { return false; }
  bool sync() override {
    ++syncs;
    return !fails_;
  }
  bool truncate(std::uint64_t) override { return false; }
  std::uint64_t size() override { return 0; }
  std::atomic<int> syncs{0};

 private:
  bool fails_;
};

}  // namespace

// The disk's environment syncs several files at once on threads it keeps:
// over calls with more and then fewer files, each file is synced exactly
// once a call, and one failing sync, wherever it lies, fails the call; so
// too with the folder synced beside them.
TEST(SyncAll, EveryFileOnceAndAnyFailureCounts) {
  struct Case {
    int files;
    int failing;  // -1 none
  } cases[] = {{2, -1}, {5, -1}, {3, 0}, {8, 7}, {4, 2}, {2, 1}, {16, -1}, {6, 5}, {3, -1}};
  for (int round = 0; round < 20; ++round) {
    for (const Case& c : cases) {
      std::vector<std::unique_ptr<CountingFile>> owned;
      std::vector<store::IoFile*> files;
      for (int i = 0; i < c.files; ++i) {
        owned.push_back(std::make_unique<CountingFile>(i == c.failing));
        files.push_back(owned.back().get());
      }
      EXPECT_EQ(store::posix_env().sync_all(files), c.failing < 0) << c.files << " files, " << c.failing;
      for (const auto& f : owned) EXPECT_EQ(f->syncs.load(), 1) << c.files << " files";
      // With the folder beside them.
      EXPECT_EQ(store::posix_env().sync_all_and_dir(files), c.failing < 0)
          << c.files << " files, " << c.failing;
      for (const auto& f : owned) EXPECT_EQ(f->syncs.load(), 2) << c.files << " files";
    }
  }
}

// Waits (at most a second) until every thread of the process but this one
// has been seen asleep twice in a row, 5 ms apart.
static void wait_until_other_threads_sleep() {
  const std::string self = std::to_string(::gettid());
  auto all_asleep = [&] {
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
      if (task.path().filename() == self) continue;
      std::ifstream in(task.path() / "stat");
      std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      const std::size_t end = stat.rfind(')');
      if (end == std::string::npos || end + 2 >= stat.size() || stat[end + 2] != 'S') return false;
    }
    return true;
  };
  for (int seen = 0, tries = 0; seen < 2 && tries < 200; ++tries) {
    seen = all_asleep() ? seen + 1 : 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// A copy forked after the syncing threads have started has none of them: it
// syncs on threads of its own and is not left waiting for its parent's.
TEST(SyncAll, AForkedCopySyncsOnItsOwnThreads) {
  auto sync_four = [] {
    std::vector<std::unique_ptr<CountingFile>> owned;
    std::vector<store::IoFile*> files;
    for (int i = 0; i < 4; ++i) {
      owned.push_back(std::make_unique<CountingFile>(false));
      files.push_back(owned.back().get());
    }
    bool ok = store::posix_env().sync_all(files) && store::posix_env().sync_all_and_dir(files);
    for (const auto& f : owned) ok = ok && f->syncs.load() == 2;
    return ok;
  };
  ASSERT_TRUE(sync_four());
  // A thread forked in the middle of a call of its own (the allocator's lock
  // held, under the sanitizers most of all) would leave the copy stuck in
  // that lock, not in the syncs this test is about: the fork waits until the
  // parent's syncing threads are all back asleep.
  wait_until_other_threads_sleep();
  const pid_t pid = fork();
  if (pid == 0) {
    alarm(10);  // a copy left waiting ends on the alarm and fails the test
    _exit(sync_four() && sync_four() ? 0 : 1);
  }
  ASSERT_GT(pid, 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "the copy was stopped by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(sync_four());
}

// A disk that stops taking writes part way (it failed, or filled up): within
// the run the files show every write that returned, or fail; none shows an
// older state. The next start, on a sound disk, has every write that
// returned, and at most the one that failed as the disk stopped (its log
// may have reached the disk before the failing sync).
TEST_F(Crash, ADiskThatStopsWritingNeverShowsAnOlderState) {
  use_memory();
  const std::map<unsigned, std::string> states = states_of_adds();
  int refused = 0;
  for (long n = 1;; ++n) {
    SCOPED_TRACE("the disk stops at write or sync " + std::to_string(n));
    Faulty run;
    unsigned done = 0, first_failed = 0;
    if (!adds_failing_at(run.fe, n, /*stop=*/true, done, &first_failed)) break;
    const std::string now = render();
    if (now.ends_with("| sound")) {
      EXPECT_EQ(now, states.at(done));
    } else {
      ++refused;
    }
    reopen();
    const std::string after = render();
    EXPECT_TRUE(after == states.at(done) || after == states.at(done | first_failed)) << after;
  }
  EXPECT_GT(refused, 0);
}
