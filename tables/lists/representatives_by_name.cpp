// Representatives by name: MBR.BY_NAME, senators skipped.

#include "browse_engine/engine.h"
#include "store/records.h"
#include "tables/lists/member_list_hints.h"
#include "tables/tables.h"

// Follows the name key through both chambers and keeps a record when the filter finds "H" in
// MBR.HS. The filter looks at the record buffer, not at the row, so it can test a field the row
// does not hold. The same letter is given again as the chamber, and the two have to be changed
// together.
void R_NAM_TAB() {
  using namespace screen;
  using store::MBR;
  // HS is left out: it would read H on each line, and the key here is the name alone. S_NAME_TAB
  // does carry it, because its key begins with the chamber.
  static browse::Row row{{MBR.NAME, MBR.PARTY, MBR.STATE, MBR.DISTRICT, MBR.PHONE, MBR.FAX}};
  // Has to outlive the call, since b is built once and goes on using this span.
  static state::Text<25> locator;
  constexpr Color kFrame = 0x48;
  // clang-format off
  static const browse::Browse b{
      .file = MBR, .key = MBR.BY_NAME,
      .selection = browse::Selection::kFilter, .filter = [] { return MBR.HS.str() == "H"; },
      .chamber = "H", .start = browse::Start::kOnFirstStop, .page_rows = 15, .row = row,
      .key_from_row = {MBR.NAME},
      .locator_field = MBR.NAME, .locator = {locator.span()},
      .form = UPD_MBRS_FRM, .number_key = &MBR.BY_NUMBER,
      .screen = {25, 72, 0x4F, 0, 0, {
        area     ( 6,  3, 16, 68, 0x70),
        area     (23,  2,  2, 71, 0x47),
        box      ( 1,  1, 25, 72,     kFrame, Line::kSingle),
        divider  (22,  1,     72,     kFrame, Line::kSingle),
        text     ( 1, 27,         kNoColor, "U. S. Representatives"),
        text     ( 3, 12,         kNoColor, "Type last name ==>"),
        display  ( 3, 31, 25, locator.span(), 0x4E),
        text     ( 5,  8,         kNoColor, "Name                   Pty   St Dist  Phone        Fax"),
        text     (23,  8,         kNoColor, browse::kHintAdd),
        text     (24,  8,         kNoColor, browse::kHintDelete),
        hidden   ( 3, 31).named(browse::kFirstStop),
        hidden   ( 3, 31).named(browse::kPreFieldStop),
        repeat   ( 7, 15),
        display  ( 7,  4, 25, row.show(MBR.NAME, 25)),
        display  ( 7, 32,  1, row.show(MBR.PARTY, 1)),
        display  ( 7, 37,  2, row.show(MBR.STATE, 2)),
        display  ( 7, 41,  2, row.show(MBR.DISTRICT, 2)),
        display  ( 7, 45, 12, row.show(MBR.PHONE, 12)),
        display  ( 7, 58, 12, row.show(MBR.FAX, 12)),
        point    ( 7,  3, 68, kBar).named(browse::kListField),
      }, "R_NAM_TAB"}};
  // clang-format on
  browse::run(b);
}
