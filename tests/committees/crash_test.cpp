// The committee form's write and its dependent updates are one transaction:
// a crash at any write or sync of a rename that rewrites three memberships,
// or of a delete that deletes them, leaves after the next start (which rolls
// back "TRANSACT" as the main menu does) the files as they were before or as
// they are after, never anything between, and sound. A single write or sync
// that fails while the program goes on leaves them so as well.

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

// Committee 1, "Armed Services", seats Adams, Baker and Evans.
void rename_armed(Harness& h) {
  h.type("Armed Forces  ");
  h.keys("C-Enter");
}

void delete_armed(Harness& h) { h.keys("Enter"); }

class CommitteeCrash : public CrashTest {
 protected:
  std::string files() override {
    return committees() + memberships() + (sound() ? "sound\n" : "NOT SOUND\n");
  }
  // Committee 1, from the Senate's list.
  void run_form(int action, const Keys& keys, bool continue_stops) override {
    G_ACTION = static_cast<std::int16_t>(action);
    G_HSJ = "S";
    COM.NUMBER = 1;
    store::get(COM, COM.BY_NUMBER);
    Harness h;
    h.start(COMMIT_FRM);
    keys(h);
    while (continue_stops && h.waiting() && h.contains("Program Stop")) h.keys("Enter");
  }
};

TEST_F(CommitteeCrash, RenameWithThreeMembershipsIsAllOrNothing) { crash_everywhere(2, rename_armed); }

TEST_F(CommitteeCrash, DeleteWithThreeMembershipsIsAllOrNothing) { crash_everywhere(3, delete_armed); }

TEST_F(CommitteeCrash, FailedWriteOrSyncWhileGoingOnIsAllOrNothing) {
  fail_everywhere(2, rename_armed);
  fail_everywhere(3, delete_armed);
}

}  // namespace
