// An import cut off by a crash or by a failing write, at every write and
// sync it makes: afterwards the files hold the roster as it was before the
// import or with all of it, never a part.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/shared_files.h"
#include "roster/roster.h"
#include "store/io.h"
#include "store/records.h"
#include "store/store.h"
#include "store/testing.h"
#include "tests/roster/roster_fixture.h"

namespace roster {
namespace {

namespace fs = std::filesystem;
using roster_test::Contents;
using roster_test::RosterTest;

// The data files in memory; the store forgets them when it goes.
struct Faulty {
  store::FaultEnv fe;
  Faulty() {
    store::set_env(&fe);
    store::testing::reset();
  }
  ~Faulty() {
    store::testing::reset();
    store::set_env(nullptr);
  }
};

class RosterCrash : public RosterTest {
 protected:
  void SetUp() override {
    RosterTest::SetUp();
    base_ = scratch("base");
    roster_test::write(base_ / "members.csv",
                       "number,name,party,state,district,chamber\r\n"
                       "1,\"Doe, Jane\",D,OR,03,H\r\n"
                       "2,\"Roe, Richard\",R,KS,,S\r\n");
    roster_test::write(base_ / "committees.csv", "number,name,chamber\r\n1,Agriculture,H\r\n");
    roster_test::write(base_ / "memberships.csv", "member_number,committee_number\r\n1,1\r\n");

    more_ = scratch("more");
    std::string members = "name,party,state,district,chamber\r\n";
    std::string committees = "name,chamber\r\n";
    std::string memberships = "member_number,committee_number\r\n";
    for (int i = 0; i < 12; ++i)
      members += "\"New" + std::to_string(i) + ", Member\",R,TX,0" + std::to_string(i % 9 + 1) + ",H\r\n";
    for (int i = 0; i < 4; ++i) committees += "Panel " + std::to_string(i) + ",J\r\n";
    for (int i = 0; i < 12; ++i)
      memberships += std::to_string(3 + i) + "," + std::to_string(2 + i % 4) + "\r\n";
    memberships += "2,2\r\n";
    roster_test::write(more_ / "members.csv", members);
    roster_test::write(more_ / "committees.csv", committees);
    roster_test::write(more_ / "memberships.csv", memberships);
  }

  // The files with the base roster, in a fresh environment.
  void baseline() {
    ASSERT_EQ(import(base_.string()), 0) << err_.str();
    store::testing::reset();
  }

  // The contents before and after a clean import of `more_`.
  void states(Contents& before, Contents& after) {
    Faulty run;
    baseline();
    before = contents();
    ASSERT_EQ(import(more_.string()), 0) << err_.str();
    store::testing::reset();
    after = contents();
    ASSERT_EQ(after.members.size(), 14u);
    ASSERT_EQ(after.memberships.size(), 14u);
  }

  fs::path base_, more_;
};

TEST_F(RosterCrash, ACrashAtAnyWriteOrSyncLeavesAllOrNothing) {
  Contents before, after;
  states(before, after);
  if (HasFatalFailure()) return;
  int crashes = 0;
  for (long n = 1;; ++n) {
    Faulty run;
    baseline();
    if (HasFatalFailure()) return;
    run.fe.fail_at(n, /*stop=*/true);
    import(more_.string());
    if (!run.fe.fired()) break;
    ++crashes;
    run.fe.crash(/*tear=*/true);
    run.fe.disarm();
    store::testing::reset();
    Contents now = contents();  // the first open undoes what the log holds
    EXPECT_TRUE(now == before || now == after) << "crash at call " << n;
    EXPECT_FALSE(run.fe.exists("TRANSACT")) << "crash at call " << n;
    std::string report;
    EXPECT_TRUE(store::check_files(report)) << "crash at call " << n << "\n" << report;
  }
  EXPECT_GT(crashes, 10);
}

TEST_F(RosterCrash, AFailingWriteIsReportedAndWritesNothing) {
  Contents before, after;
  states(before, after);
  if (HasFatalFailure()) return;
  int failures = 0;
  for (long n = 1;; ++n) {
    Faulty run;
    baseline();
    if (HasFatalFailure()) return;
    run.fe.fail_at(n, /*stop=*/false);
    err_.str("");
    int status = import(more_.string());
    if (!run.fe.fired()) {
      EXPECT_EQ(status, 0);
      break;
    }
    ++failures;
    run.fe.disarm();
    store::testing::reset();
    Contents now = contents();
    if (status == 0) {
      EXPECT_EQ(now, after) << "failure at call " << n;  // a failure after the commit point
    } else {
      EXPECT_EQ(now, before) << "failure at call " << n << "\n" << err_.str();
      EXPECT_NE(err_.str().find("nothing was imported"), std::string::npos) << err_.str();
    }
  }
  EXPECT_GT(failures, 10);
}

// The bundled roster, with the office data of its representatives, goes in
// as one transaction too: cut off anywhere, the files hold none of it or all.
TEST_F(RosterCrash, TheBundledRosterIsAllOrNothingWhereverItIsCutOff) {
  Contents after;
  long calls = 0;
  auto empty_files = [] {
    for (store::File* f : {static_cast<store::File*>(&store::MBR), static_cast<store::File*>(&store::COM),
                           static_cast<store::File*>(&store::JOI)}) {
      ASSERT_TRUE(store::create(*f)) << store::error();
      store::close(*f);
    }
    store::testing::reset();
  };
  {
    Faulty run;
    empty_files();
    const long before = run.fe.count();
    ASSERT_EQ(import(bundled_roster_dir(app::shared_folders())), 0) << err_.str();
    calls = run.fe.count() - before;
    store::testing::reset();
    after = contents();
  }
  ASSERT_EQ(after.members.size(), 549u);
  ASSERT_GT(calls, 20);
  // Points spread over the whole run, and each of the first and the last
  // calls.
  std::vector<long> points;
  for (long n = 1; n <= std::min(6L, calls); ++n) points.push_back(n);
  for (long i = 1; i <= 12; ++i) points.push_back(calls * i / 13);
  for (long n = std::max(1L, calls - 6); n <= calls; ++n) points.push_back(n);
  int none = 0, all = 0;
  for (long n : points) {
    SCOPED_TRACE("crash at call " + std::to_string(n) + " of " + std::to_string(calls));
    Faulty run;
    empty_files();
    run.fe.fail_at(n, /*stop=*/true);
    import(bundled_roster_dir(app::shared_folders()));
    ASSERT_TRUE(run.fe.fired());
    run.fe.crash(/*tear=*/true);
    run.fe.disarm();
    store::testing::reset();
    const Contents now = contents();
    if (now == after) {
      ++all;
    } else if (now == Contents{}) {
      ++none;
    } else {
      ADD_FAILURE() << "a part: " << now.members.size() << " members, " << now.memberships.size()
                    << " memberships";
    }
    EXPECT_FALSE(run.fe.exists("TRANSACT"));
  }
  EXPECT_GT(none, 0);
  EXPECT_GT(all, 0) << "the last calls come after the commit";
}

}  // namespace
}  // namespace roster
