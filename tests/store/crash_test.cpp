// Crash at every write and every sync, and writes that fail: after reopening,
// the files hold the state before or after the operation, never anything
// else, and every key agrees with its data file.

#include <functional>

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
  // order, and whether the integrity check finds the file sound.
  static std::string render() {
    std::string out;
    for (Key* k : {&MBR.BY_NAME, &MBR.BY_NUMBER}) {
      set(*k);
      for (next(MBR); errorcode() == 0; next(MBR))
        out += MBR.NAME.trimmed() + "#" + std::to_string(static_cast<std::int32_t>(MBR.NUMBER)) + " ";
      out += "| ";
    }
    std::string report;
    check_files(report);
    out += report.find("MEMBERS.DAT: sound") != std::string::npos ? "sound" : report;
    return out;
  }

  static void add_member(const std::string& name, std::int32_t number) {
    clear(MBR);
    MBR.NAME = name;
    MBR.NUMBER = number;
    MBR.HS = "S";
    add(MBR);
  }

  // A fresh environment holding the baseline files.
  void baseline(FaultEnv& fe) {
    set_env(&fe);
    store::testing::reset();
    ASSERT_TRUE(create(MBR)) << last();
    ASSERT_TRUE(create(COM)) << last();
    ASSERT_TRUE(create(JOI)) << last();
    for (int i = 1; i <= 40; ++i) add_member("Member " + std::to_string(i), i);
    ASSERT_STORE_OK();
  }

  void reopen() {
    store::testing::reset();
    ASSERT_TRUE(open(MBR)) << last();
  }

  // Runs op once cleanly for the state after it; then crashes it at every
  // write and sync in turn and checks the state after recovery.
  void crash_everywhere(const std::function<void()>& op) {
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
      Faulty run;
      FaultEnv& fe = run.fe;
      baseline(fe);
      if (HasFatalFailure()) return;
      reopen();
      fe.fail_at(n, /*stop=*/true);
      op();
      if (!fe.fired()) break;
      ++crashes;
      fe.crash(/*tear=*/true);
      fe.disarm();
      reopen();
      if (HasFatalFailure()) return;
      std::string now = render();
      EXPECT_TRUE(now == before || now == after) << "crash at call " << n << ":\n" << now;
      EXPECT_FALSE(fe.exists("TRANSACT"));
      EXPECT_TRUE(Journal::idle("LAWDESK.JNL"));
      store::testing::reset();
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

TEST_F(Crash, SingleAddIsAllOrNothing) {
  use_memory();
  crash_everywhere([] { add_member("Newcomer", 99); });
}

TEST_F(Crash, SingleChangeAndDeleteAreAllOrNothing) {
  use_memory();
  crash_everywhere([] {
    MBR.NUMBER = 7;
    get(MBR, MBR.BY_NUMBER);
    MBR.NAME = "Renamed";
    put(MBR);
  });
  crash_everywhere([] {
    MBR.NUMBER = 8;
    get(MBR, MBR.BY_NUMBER);
    erase(MBR);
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
