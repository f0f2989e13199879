// All members by name: the whole of MBR.BY_NAME.

#include "browse_engine/engine.h"
#include "store/records.h"
#include "tables/lists/member_list_hints.h"
#include "tables/tables.h"

// Lists both chambers together, so it sets neither a filter nor a range and gives a blank as its
// chamber where the one-chamber lists give a letter. The description b is built on the first call
// and reused on later ones. browse::run then works from it, with row carrying a record's fields to
// the screen, locator holding the typed name and UPD_MBRS_FRM taking the changes.
void A_NAME_TAB() {
  using namespace screen;
  using store::MBR;
  // key_from_row names NAME, so it must stay here whatever columns are shown. FAX, the last
  // column, starts at 61 and is 12 wide: it ends at 72, inside the bar, which covers 3 to 73.
  static browse::Row row{{MBR.NAME, MBR.HS, MBR.PARTY, MBR.STATE, MBR.DISTRICT, MBR.PHONE, MBR.FAX}};
  // Static because b keeps the span taken on the first call; a local would be gone by the next
  // one.
  static state::Text<25> locator;
  constexpr Color kFrame = 0x05;
  // clang-format off
  static const browse::Browse b{
      .file = MBR, .key = MBR.BY_NAME,
      .chamber = " ", .start = browse::Start::kBeforeCycle, .page_rows = 15, .row = row,
      .key_from_row = {MBR.NAME},
      .locator_field = MBR.NAME, .locator = {locator.span()},
      .form = UPD_MBRS_FRM, .number_key = &MBR.BY_NUMBER,
      .screen = {25, 75, 0x07, 0, 0, {
        area     ( 6,  6, 17, 65, 0x70),
        area     ( 6,  3, 16,  3, 0x70),
        area     ( 6, 71, 16,  3, 0x70),
        area     ( 3, 16,  1, 19, 0x0D),
        area     ( 1,  1,  1,  1, 0x05),
        area     ( 1, 32,  1,  1, 0x0D),
        box      ( 1,  1, 25, 75,     kFrame, Line::kSingle),
        divider  (22,  1,     75,     kFrame, Line::kSingle),
        text     ( 1, 32,         0x0D,   "All Congressmen"),
        text     ( 3, 16,         0x0D,   "Type Last Name ===>"),
        display  ( 3, 36, 25, locator.span(), 0x0E),
        text     ( 5,  7,         0x0D,   "Congressman            H/S Pty  ST Dist   Phone          Fax"),
        text     (23, 11,         kNoColor, browse::kHintAdd),
        text     (24, 11,         kNoColor, browse::kHintDelete),
        hidden   ( 3, 36).named(browse::kFirstStop),
        hidden   ( 3, 36).named(browse::kPreFieldStop),
        repeat   ( 7, 15),
        display  ( 7,  4, 25, row.show(MBR.NAME, 25)),
        display  ( 7, 31,  1, row.show(MBR.HS, 1)),
        display  ( 7, 35,  1, row.show(MBR.PARTY, 1)),
        display  ( 7, 39,  2, row.show(MBR.STATE, 2)),
        display  ( 7, 43,  2, row.show(MBR.DISTRICT, 2)),
        display  ( 7, 47, 12, row.show(MBR.PHONE, 12)),
        display  ( 7, 61, 12, row.show(MBR.FAX, 12)),
        point    ( 7,  3, 71, kBar).named(browse::kListField),
      }, "A_NAME_TAB"}};
  // clang-format on
  browse::run(b);
}
