// The committee form's write and its dependent updates are one transaction:
// a crash at any write or sync of a rename that rewrites three memberships,
// or of a delete that deletes them, leaves after the next start (which rolls
// back "TRANSACT" as the main menu does) the files as they were before or as
// they are after, never anything between, and sound. A single write or sync
// that fails while the program goes on leaves them so as well.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "forms/forms.h"
#include "store/globals.h"
#include "store/io.h"
#include "store/records.h"
#include "store/testing.h"
#include "tests/forms/form_fixture.h"
#include "tests/support/harness.h"

namespace {

using namespace fixture;

struct Faulty {
  store::FaultEnv fe;
  ~Faulty() {
    store::testing::reset();
    store::set_env(nullptr);
  }
};

void restart() {
  store::testing::reset();
  store::open(store::MBR);
  store::open(store::COM);
  store::open(store::JOI);
  store::rollback("TRANSACT");
}

std::string committees() {
  std::string out;
  store::set(COM.BY_NUMBER);
  for (store::next(COM); store::errorcode() == 0; store::next(COM))
    out += std::to_string(static_cast<std::int32_t>(COM.NUMBER)) + " " + COM.NAME.trimmed() + "\n";
  out += "by name:";
  store::set(COM.BY_NAME);
  for (store::next(COM); store::errorcode() == 0; store::next(COM))
    out += " " + std::to_string(static_cast<std::int32_t>(COM.NUMBER));
  return out + "\n";
}

std::string files() { return committees() + memberships() + (sound() ? "sound\n" : "NOT SOUND\n"); }

using Keys = std::function<void(Harness&)>;

// Committee 1, "Armed Services", seats Adams, Baker and Evans.
void rename_armed(Harness& h) {
  h.type("Armed Forces  ");
  h.keys("C-Enter");
}

void delete_armed(Harness& h) { h.keys("Enter"); }

class CommitteeCrash : public FormTest {
 protected:
  void baseline(store::FaultEnv& fe) {
    store::set_env(&fe);
    store::testing::reset();
    make_roster();
    ASSERT_EQ(store::errorcode(), 0) << store::error();
    restart();
  }

  static void run_form(int action, const Keys& keys, bool continue_stops) {
    G_ACTION = static_cast<std::int16_t>(action);
    G_HSJ = "S";
    COM.NUMBER = 1;
    store::get(COM, COM.BY_NUMBER);
    Harness h;
    h.start(COMMIT_FRM);
    keys(h);
    while (continue_stops && h.waiting() && h.contains("Program Stop")) h.keys("Enter");
  }

  void clean_run(int action, const Keys& keys, std::string& before, std::string& after) {
    Faulty run;
    baseline(run.fe);
    before = files();
    run_form(action, keys, false);
    ASSERT_EQ(G_ACTION, 0);
    restart();
    after = files();
    ASSERT_NE(before, after);
    ASSERT_NE(after.find("sound\n"), std::string::npos);
  }

  void crash_everywhere(int action, const Keys& keys) {
    std::string before, after;
    clean_run(action, keys, before, after);
    if (HasFatalFailure()) return;
    int crashes = 0;
    for (long n = 1;; ++n) {
      SCOPED_TRACE("crash at write or sync " + std::to_string(n));
      Faulty run;
      baseline(run.fe);
      if (HasFatalFailure()) return;
      run.fe.fail_at(n, /*stop=*/true);
      run_form(action, keys, false);
      if (!run.fe.fired()) break;
      ++crashes;
      run.fe.crash(/*tear=*/true);
      run.fe.disarm();
      restart();
      const std::string now = files();
      EXPECT_TRUE(now == before || now == after) << now;
      EXPECT_FALSE(run.fe.exists("TRANSACT"));
    }
    EXPECT_GT(crashes, 10);
  }

  void fail_everywhere(int action, const Keys& keys) {
    std::string before, after;
    clean_run(action, keys, before, after);
    if (HasFatalFailure()) return;
    int failures = 0;
    for (long n = 1;; ++n) {
      SCOPED_TRACE("failure at write or sync " + std::to_string(n));
      Faulty run;
      baseline(run.fe);
      if (HasFatalFailure()) return;
      run.fe.fail_at(n, /*stop=*/false);
      run_form(action, keys, true);
      if (!run.fe.fired()) break;
      ++failures;
      run.fe.disarm();
      EXPECT_EQ(G_ACTION, 0);
      const std::string now = files();
      EXPECT_TRUE(now == before || now == after) << now;
      restart();
      EXPECT_EQ(files(), now) << "the same after the next start";
    }
    EXPECT_GT(failures, 10);
  }
};

TEST_F(CommitteeCrash, RenameWithThreeMembershipsIsAllOrNothing) { crash_everywhere(2, rename_armed); }

TEST_F(CommitteeCrash, DeleteWithThreeMembershipsIsAllOrNothing) { crash_everywhere(3, delete_armed); }

TEST_F(CommitteeCrash, FailedWriteOrSyncWhileGoingOnIsAllOrNothing) {
  fail_everywhere(2, rename_armed);
  fail_everywhere(3, delete_armed);
}

}  // namespace
