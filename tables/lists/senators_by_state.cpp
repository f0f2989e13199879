// Senators by state: every member in MBR.BY_STATE order, representatives
// skipped.

#include "browse_engine/engine.h"
#include "store/records.h"
#include "tables/lists/member_list_hints.h"
#include "tables/tables.h"

// Reads the state key, which mixes the chambers, and lets the filter keep the records with "S" in
// MBR.HS. MBR.BY_HS, which S_NAME_TAB uses, would give senators alone but by name, not by state.
// The list begins on screen row 8, one lower than in R_ST_TAB, so a page has 14 lines instead of
// 15 and still ends at row 21.
void S_ST_TABLE() {
  using namespace screen;
  using store::MBR;
  // DISTRICT is not shown, yet key_from_row takes it between STATE and PARTY, so without it a row
  // could not give back its full key.
  static browse::Row row{{MBR.STATE, MBR.PARTY, MBR.NAME, MBR.PHONE, MBR.FAX, MBR.DISTRICT}};
  static state::Text<2> locator;
  // Colours the box and the divider; the area behind the hints on rows 23 and 24 spells out the
  // same 0x17 and does not follow a change made here.
  constexpr Color kFrame = 0x17;
  // clang-format off
  static const browse::Browse b{
      .file = MBR, .key = MBR.BY_STATE,
      .selection = browse::Selection::kFilter, .filter = [] { return MBR.HS.str() == "S"; },
      .chamber = "S", .start = browse::Start::kOnFirstStop, .page_rows = 14, .row = row,
      .key_from_row = {MBR.STATE, MBR.DISTRICT, MBR.PARTY, MBR.NAME},
      .locator_field = MBR.STATE, .locator = {locator.span()},
      .form = UPD_MBRS_FRM, .number_key = &MBR.BY_NUMBER,
      .screen = {25, 72, 0x38, 0, 0, {
        area     ( 7,  3, 16, 70, 0x70),
        area     (22, 71,  1,  1, 0x31),
        area     ( 2,  1,  4,  1, 0x1B),
        area     ( 2,  2, 20,  1, 0x1B),
        area     ( 7, 71, 15,  1, 0x1B),
        area     ( 2,  3,  5, 69, 0x1B),
        area     ( 1, 26,  4,  4, 0x1F),
        area     (23,  2,  2, 70, 0x17),
        box      ( 1,  1, 25, 72,     kFrame, Line::kSingle),
        divider  (22,  1,     72,     kFrame, Line::kSingle),
        text     ( 1, 29,         0x1F,   "Senators by State"),
        text     ( 4, 26,         0x1F,   "Which State? ==>"),
        display  ( 4, 43,  2, locator.span(), 0x1E),
        text     ( 6,  4,         0x1F,   "ST    Pty       Name                     Phone           Fax"),
        text     (23,  9,         kNoColor, browse::kHintAdd),
        text     (24,  9,         kNoColor, browse::kHintDelete),
        hidden   ( 4, 43).named(browse::kFirstStop),
        hidden   ( 4, 43).named(browse::kPreFieldStop),
        repeat   ( 8, 14),
        display  ( 8,  4,  2, row.show(MBR.STATE, 2)),
        display  ( 8, 11,  1, row.show(MBR.PARTY, 1)),
        display  ( 8, 16, 25, row.show(MBR.NAME, 25)),
        display  ( 8, 43, 12, row.show(MBR.PHONE, 12)),
        display  ( 8, 58, 12, row.show(MBR.FAX, 12)),
        point    ( 8,  3, 68, kBar).named(browse::kListField),
      }, "S_ST_TABLE"}};
  // clang-format on
  browse::run(b);
}
