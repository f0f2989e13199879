// The committees one member can sit on, by name: those of the member's
// chamber (MBR.HS of the member in the buffer) and the joint committees.
// JOIN_COM calls it in lookup mode; committees are added, changed and
// deleted through COMMIT_FRM.

#include "browse_engine/engine.h"
#include "screen/screen.h"
#include "store/records.h"
#include "tables/tables.h"

void COMMIT_TAB() {
  using namespace screen;
  using store::COM;
  using store::MBR;
  static browse::Row row{{COM.HSJ, COM.NAME}};
  static state::Text<30> locator;
  constexpr Color kFrame = 0x05, kLabels = 0x0D;
  // clang-format off
  static const browse::Browse b{
      .file = COM, .key = COM.BY_NAME,
      .selection = browse::Selection::kFilter,
      .filter = [] { return COM.HSJ.str() == "J" || COM.HSJ.str() == MBR.HS.str(); },
      .start = browse::Start::kOnFirstStop, .page_rows = 18, .row = row,
      .key_from_row = {COM.NAME},
      .locator_field = COM.NAME, .locator = {locator.span()},
      .form = COMMIT_FRM, .number_key = &COM.BY_NUMBER,
      .screen = {25, 40, 0x05, 1, 22, {
        area     ( 6,  3, 19, 36, 0x70),
        box      ( 1,  1, 25, 40, kFrame, Line::kSingle),
        text     ( 2, 12,         kLabels, "Which Committee?"),
        text     ( 3, 10,         kLabels, "(Start Typing Name)"),
        text     ( 5,  3,         kLabels, "Which"),
        text     ( 5, 12,         kLabels, "Committee Name"),
        display  ( 4,  5, 30, locator.span(), 0x0E),
        hidden   ( 4,  5).named(browse::kFirstStop),
        hidden   ( 4,  5).named(browse::kPreFieldStop),
        repeat   ( 7, 18),
        display  ( 7,  4,  1, row.show(COM.HSJ, 1)),
        display  ( 7,  8, 30, row.show(COM.NAME, 30)),
        point    ( 7,  3, 36, kBar).named(browse::kListField),
      }, "COMMIT_TAB"}};
  // clang-format on
  browse::run(b);
}
