// Senators by name: the only key-range list of members, over MBR.BY_HS held
// at the chamber "S".

#include "browse_engine/engine.h"
#include "store/records.h"
#include "tables/lists/member_list_hints.h"
#include "tables/tables.h"

// Needs no filter: the range function puts "S" into the record buffer's MBR.HS, and the list is
// held to the part of MBR.BY_HS with that value. Within it the name is the next part of the key,
// so the names come in order and the locator can search on NAME. The range writes to the shared
// MBR buffer, so whatever chamber stood there before is overwritten.
void S_NAME_TAB() {
  using namespace screen;
  using store::MBR;
  // HS has no column but must stay, as key_from_row is the pair HS and NAME. It stands last here
  // and first in the key, so the order of fields in the row is free.
  static browse::Row row{{MBR.NAME, MBR.PARTY, MBR.STATE, MBR.PHONE, MBR.FAX, MBR.HS}};
  // As long as the 25 characters the name column shows.
  static state::Text<25> locator;
  constexpr Color kFrame = 0x17;
  // clang-format off
  static const browse::Browse b{
      .file = MBR, .key = MBR.BY_HS,
      .selection = browse::Selection::kKeyRange, .range = [] { MBR.HS = "S"; },
      .chamber = "S", .start = browse::Start::kOnFirstStop, .page_rows = 15, .row = row,
      .key_from_row = {MBR.HS, MBR.NAME},
      .locator_field = MBR.NAME, .locator = {locator.span()},
      .form = UPD_MBRS_FRM, .number_key = &MBR.BY_NUMBER,
      .screen = {25, 74, 0x1F, 0, 0, {
        area     ( 6,  6, 17, 65, 0x70),
        area     ( 6,  3, 16,  3, 0x70),
        area     ( 6, 70, 16,  3, 0x70),
        area     (23,  2,  2, 72, 0x17),
        box      ( 1,  1, 25, 74,     kFrame, Line::kSingle),
        divider  (22,  1,     74,     kFrame, Line::kSingle),
        text     ( 1, 32,         0x1F,   "U.S. Senators"),
        text     ( 3, 16,         0x1F,   "Type last name ===>"),
        display  ( 3, 36, 25, locator.span(), 0x1E),
        text     ( 5,  7,         0x1F,   "Senator                 Pty    St      Phone          Fax"),
        text     (23,  9,         kNoColor, browse::kHintAdd),
        text     (24,  9,         kNoColor, browse::kHintDelete),
        hidden   ( 3, 36).named(browse::kFirstStop),
        hidden   ( 3, 36).named(browse::kPreFieldStop),
        repeat   ( 7, 15),
        display  ( 7,  4, 25, row.show(MBR.NAME, 25)),
        display  ( 7, 32,  1, row.show(MBR.PARTY, 1)),
        display  ( 7, 38,  2, row.show(MBR.STATE, 2)),
        display  ( 7, 45, 12, row.show(MBR.PHONE, 12)),
        display  ( 7, 60, 12, row.show(MBR.FAX, 12)),
        point    ( 7,  3, 70, kBar).named(browse::kListField),
      }, "S_NAME_TAB"}};
  // clang-format on
  browse::run(b);
}
