// All members by state: the whole of MBR.BY_STATE.

#include "browse_engine/engine.h"
#include "store/records.h"
#include "tables/lists/member_list_hints.h"
#include "tables/tables.h"

// Runs through the members of both chambers state by state. A state alone does not single out a
// member, so a row's key is put together from four fields, while the typed text is matched against
// the state only. The headings reach down to screen row 6, so the list starts at row 8 and its 14
// lines end at 21, just above the divider on 22; page_rows and the repeat count must stay equal.
void A_ST_TABLE() {
  using namespace screen;
  using store::MBR;
  // STATE, DISTRICT, PARTY and NAME make up key_from_row and have to stay even if a column is
  // dropped. HS is here for display only, to tell senators from representatives.
  static browse::Row row{{MBR.STATE, MBR.DISTRICT, MBR.PARTY, MBR.HS, MBR.NAME, MBR.PHONE, MBR.FAX}};
  // Two characters, as wide as the state column and the entry field at column 47.
  static state::Text<2> locator;
  constexpr Color kFrame = 0x05;
  // clang-format off
  static const browse::Browse b{
      .file = MBR, .key = MBR.BY_STATE,
      .chamber = " ", .start = browse::Start::kBeforeCycle, .page_rows = 14, .row = row,
      .key_from_row = {MBR.STATE, MBR.DISTRICT, MBR.PARTY, MBR.NAME},
      .locator_field = MBR.STATE, .locator = {locator.span()},
      .form = UPD_MBRS_FRM, .number_key = &MBR.BY_NUMBER,
      .screen = {25, 80, 0x70, 0, 0, {
        area     ( 1,  5,  6, 71, 0x0B),
        area     (22,  5,  4, 71, 0x0B),
        area     ( 1,  2, 25,  3, 0x0E),
        area     ( 2, 76, 24,  4, 0x0E),
        area     ( 7, 76, 15,  3, 0x70),
        area     ( 7,  3, 15,  2, 0x70),
        area     ( 1, 29,  1,  1, 0x0D),
        area     (23,  2,  2, 78, 0x07),
        box      ( 1,  1, 25, 80,     kFrame, Line::kSingle),
        divider  (22,  1,     80,     kFrame, Line::kSingle),
        text     ( 1, 29,         0x0D,   "All Congressmen By State"),
        text     ( 4, 30,         0x0D,   "Which State? ==>"),
        display  ( 4, 47,  2, locator.span(), 0x0E),
        text     ( 6,  4,         0x0D,   "St  Dist  Pty   H/S      Name                     Phone         Fax"),
        text     (23, 11,         kNoColor, browse::kHintAdd),
        text     (24, 11,         kNoColor, browse::kHintDelete),
        hidden   ( 4, 47).named(browse::kFirstStop),
        hidden   ( 4, 47).named(browse::kPreFieldStop),
        repeat   ( 8, 14),
        display  ( 8,  4,  2, row.show(MBR.STATE, 2)),
        display  ( 8,  9,  2, row.show(MBR.DISTRICT, 2)),
        display  ( 8, 15,  1, row.show(MBR.PARTY, 1)),
        display  ( 8, 21,  1, row.show(MBR.HS, 1)),
        display  ( 8, 24, 25, row.show(MBR.NAME, 25)),
        display  ( 8, 52, 12, row.show(MBR.PHONE, 12)),
        display  ( 8, 66, 12, row.show(MBR.FAX, 12)),
        point    ( 8,  3, 76, kBar).named(browse::kListField),
      }, "A_ST_TABLE"}};
  // clang-format on
  browse::run(b);
}
