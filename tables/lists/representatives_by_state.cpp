// Representatives by state: MBR.BY_STATE, senators skipped.

#include "browse_engine/engine.h"
#include "store/records.h"
#include "tables/lists/member_list_hints.h"
#include "tables/tables.h"

// Selects by filter because MBR.BY_STATE starts with the state and holds both chambers, so no
// single stretch of it contains just the representatives. A key range would need the chamber at
// the head of the key, as in S_NAME_TAB. Typing moves by state only; district, party and name then
// order the members within it.
void R_ST_TAB() {
  using namespace screen;
  using store::MBR;
  // The first four fields are the parts of key_from_row, and here each also has a column. The name
  // takes columns 21 to 45 and the phone starts at 47, so a wider name would run into it.
  static browse::Row row{{MBR.STATE, MBR.DISTRICT, MBR.PARTY, MBR.NAME, MBR.PHONE, MBR.FAX}};
  // Sized to the state code; the display of the locator repeats the 2.
  static state::Text<2> locator;
  constexpr Color kFrame = 0x48;
  // clang-format off
  static const browse::Browse b{
      .file = MBR, .key = MBR.BY_STATE,
      .selection = browse::Selection::kFilter, .filter = [] { return MBR.HS.str() == "H"; },
      .chamber = "H", .start = browse::Start::kOnFirstStop, .page_rows = 15, .row = row,
      .key_from_row = {MBR.STATE, MBR.DISTRICT, MBR.PARTY, MBR.NAME},
      .locator_field = MBR.STATE, .locator = {locator.span()},
      .form = UPD_MBRS_FRM, .number_key = &MBR.BY_NUMBER,
      .screen = {25, 75, 0x4F, 0, 0, {
        area     ( 6,  3, 16, 71, 0x70),
        area     (23,  2,  2, 73, 0x47),
        box      ( 1,  1, 25, 75,     kFrame, Line::kSingle),
        divider  (22,  1,     75,     kFrame, Line::kSingle),
        text     ( 1, 28,         kNoColor, "Representatives by State"),
        text     ( 3, 23,         kNoColor, "Which State? ==>"),
        display  ( 3, 40,  2, locator.span(), 0x4E),
        text     ( 5,  4,         kNoColor, "St  Dist   Pty       Name                    Phone          Fax"),
        text     (23,  9,         kNoColor, browse::kHintAdd),
        text     (24,  9,         kNoColor, browse::kHintDelete),
        hidden   ( 3, 40).named(browse::kFirstStop),
        hidden   ( 3, 40).named(browse::kPreFieldStop),
        repeat   ( 7, 15),
        display  ( 7,  4,  2, row.show(MBR.STATE, 2)),
        display  ( 7,  9,  2, row.show(MBR.DISTRICT, 2)),
        display  ( 7, 16,  1, row.show(MBR.PARTY, 1)),
        display  ( 7, 21, 25, row.show(MBR.NAME, 25)),
        display  ( 7, 47, 12, row.show(MBR.PHONE, 12)),
        display  ( 7, 61, 12, row.show(MBR.FAX, 12)),
        point    ( 7,  3, 71, kBar).named(browse::kListField),
      }, "R_ST_TAB"}};
  // clang-format on
  browse::run(b);
}
