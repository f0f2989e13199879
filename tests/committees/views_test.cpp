// The chamber views, the committee list and lookup, and the committees menu
// on the headless screen.

#include <gtest/gtest.h>

#include "browse/browses.h"
#include "forms/forms.h"
#include "menus/menus.h"
#include "tests/committees/committee_fixture.h"
#include "tests/support/golden.h"
#include "tests/support/screen_checks.h"

namespace {

using namespace committees;

class Views : public CommitteeTest {};

TEST_F(Views, Debug) {
  seed();
  G_COM_NUMBER = 4;
  G_COM_CHOSEN = 1;
  store::clear(store::JOI, -1);
  store::JOI.COM_NUMBER = 4;
  store::set(store::JOI.BY_COMMITTEE, store::JOI.BY_COMMITTEE, 0);
  for (store::next(store::JOI); store::errorcode() == 0; store::next(store::JOI))
    std::cout << static_cast<int>(store::JOI.COM_NUMBER) << " " << store::JOI.CONG_NAME.trimmed() << "\n";
  std::cout << store::errorcode() << "\n";
  Harness h;
  h.start(SEN_COM_TAB);
  std::cout << h.dump();
}

}  // namespace
