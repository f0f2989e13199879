// The member form's write and its dependent updates are one transaction: a
// crash at any write or sync of a rename that rewrites three memberships, or
// of a delete that deletes them, leaves after the next start (which rolls
// back "TRANSACT" as the main menu does) the files as they were before or
// as they are after, never anything between; every key agrees with its data
// file. A single write or sync that fails while the program goes on leaves
// them so as well.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "state/globals.h"
#include "store/io.h"
#include "store/records.h"
#include "store/testing.h"
#include "tables/tables.h"
#include "tests/forms/crash_fixture.h"
#include "tests/forms/form_fixture.h"
#include "tests/support/harness.h"

namespace {

using namespace fixture;

std::string member_files() { return members() + memberships() + (sound() ? "sound\n" : "NOT SOUND\n"); }

void rename_adams(Harness& h) {
  h.type("Adams, Anne");
  h.keys("C-Enter");
}

void delete_adams(Harness& h) { h.keys("Enter"); }

class FormCrash : public CrashTest {
 protected:
  std::string files() override { return member_files(); }
  // Member 1.
  void run_form(int action, const Keys& keys, bool continue_stops) override {
    prepare(action, 1);
    Harness h;
    h.start(UPD_MBRS_FRM);
    keys(h);
    while (continue_stops && h.waiting() && h.contains("Program Stop")) h.keys("Enter");
  }
};

TEST_F(FormCrash, RenameWithThreeMembershipsIsAllOrNothing) { crash_everywhere(2, rename_adams); }

TEST_F(FormCrash, DeleteWithThreeMembershipsIsAllOrNothing) { crash_everywhere(3, delete_adams); }

// A write that fails shows the stop box with "Error: ", the store's text and
// the operation (the box keeps 46 characters of it); continuing ends the
// form with nothing written.
TEST_F(FormCrash, FailedAddShowsTheErrorAndTheOperation) {
  int boxes = 0;
  for (long n = 1;; ++n) {
    SCOPED_TRACE("failure at write or sync " + std::to_string(n));
    Faulty run;
    baseline(run.fe);
    const std::string before = files();
    run.fe.fail_at(n, /*stop=*/false);
    G_HSJ = "S";
    prepare(1);
    Harness h;
    h.start(UPD_MBRS_FRM);
    h.type("Newman, Nia");
    h.keys("Enter");
    h.type("dtx");
    h.keys("C-Enter");
    if (!run.fe.fired()) break;
    if (h.contains("Program Stop")) {
      ++boxes;
      EXPECT_TRUE(h.contains("'Error: UNABLE TO LOG TRANSACTION Adding to MEM'"));
      h.keys("Enter");
      ASSERT_TRUE(h.finished());
      EXPECT_EQ(files(), before);
    } else {
      ASSERT_TRUE(h.finished());  // failed after the commit point: written
      EXPECT_NE(files().find("6 Newman, Nia"), std::string::npos);
    }
    EXPECT_EQ(G_ACTION, 0);
  }
  // The writes and syncs before the commit point: the log's creation, its
  // one write and its sync with the folder's.
  EXPECT_GE(boxes, 4);
}

TEST_F(FormCrash, FailedWriteOrSyncWhileGoingOnIsAllOrNothing) {
  fail_everywhere(2, rename_adams);
  fail_everywhere(3, delete_adams);
}

}  // namespace
