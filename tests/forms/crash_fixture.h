#pragma once
// The crash tests of the forms that write under "TRANSACT": a faulty store
// environment for one run, the next start of the program, and the runs that
// cut the program off (or fail it) at every write and sync, comparing the
// files after the next start with the files before and after a clean run.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "state/globals.h"
#include "store/io.h"
#include "store/records.h"
#include "store/testing.h"
#include "tests/forms/form_fixture.h"
#include "tests/support/harness.h"

namespace fixture {

// A faulty environment for one run; the store forgets it when it goes.
struct Faulty {
  store::FaultEnv fe;
  ~Faulty() {
    store::testing::reset();
    store::set_env(nullptr);
  }
};

// The next start of the program: files opened, an unfinished transaction
// rolled back.
inline void restart() {
  store::testing::reset();
  store::open(store::MBR);
  store::open(store::COM);
  store::open(store::JOI);
  store::rollback("TRANSACT");
}

// The user's part: the keys of the form, then Enter in every stop box.
using Keys = std::function<void(Harness&)>;

// A form's write and its dependent updates under faults: a crash, or a
// failure the program goes on from, at every write and sync of the store.
class CrashTest : public FormTest {
 protected:
  // The files as text (ending "sound" or "NOT SOUND"), and the form run on
  // its record with the given action and keys: with `continue_stops` the user
  // continues past every stop box, otherwise the program is cut off where it
  // stands.
  virtual std::string files() = 0;
  virtual void run_form(int action, const Keys& keys, bool continue_stops) = 0;

  void baseline(store::FaultEnv& fe) {
    store::set_env(&fe);
    store::testing::reset();
    make_roster();
    ASSERT_EQ(store::errorcode(), 0) << store::error();
    restart();
  }

  // The files before and after a clean run.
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

}  // namespace fixture
