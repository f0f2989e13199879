// The committees of the chamber in G_HSJ (all of them when it is blank), by
// name: the list of the committee lookup. Each row keeps the name cut to its
// 70-character column beside the whole name its key needs.

#include "browse_engine/engine.h"
#include "state/globals.h"
#include "store/records.h"
#include "tables/tables.h"

void COMMIT_TAB2() {
  using namespace screen;
  using store::COM;
  static browse::Row row{{COM.HSJ, {COM.NAME, 70}, COM.NAME}};
  static state::Text<30> locator;
  // clang-format off
  static const browse::Browse b{
      .file = COM, .key = COM.BY_NAME,
      .selection = browse::Selection::kFilter,
      .filter = [] { return G_HSJ.blank() || COM.HSJ.str() == G_HSJ.str(); },
      .start = browse::Start::kOnFirstStop, .page_rows = 18, .row = row,
      .key_from_row = {COM.NAME},
      .locator_field = COM.NAME, .locator = {locator.span()},
      .form = COMMIT_FRM, .number_key = &COM.BY_NUMBER,
      .screen = {25, 80, 0x0E, 0, 0, {
        area     ( 6,  3, 19, 76, 0x70),
        area     ( 1,  1,  1, 80, 0x05),
        box      ( 1,  1, 25, 80, 0x05, Line::kSingle, {.top = {33, 50}}),
        text     ( 1, 34,         0x0D, "Which Committee?"),
        text     ( 2, 32,         0x0D, "(Start Typing Name)"),
        text     ( 3, 24,         0x0D, "==>"),
        text     ( 4,  3,         0x0D, "House,"),
        text     ( 5,  3,         0x0D, "Sen,Jnt."),
        text     ( 5, 17,         0x0D, "Committee Name"),
        display  ( 3, 28, 30, locator.span()),
        hidden   ( 3, 28).named(browse::kFirstStop),
        hidden   ( 3, 28).named(browse::kPreFieldStop),
        repeat   ( 7, 18),
        display  ( 7,  4,  1, row.show(COM.HSJ, 1)),
        display  ( 7,  8, 70, row.show(COM.NAME, 70, 70)),
        point    ( 7,  3, 76, kBar).named(browse::kListField),
      }, "COMMIT_TAB2"}};
  // clang-format on
  browse::run(b);
}
