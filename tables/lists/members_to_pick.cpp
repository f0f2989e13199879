// All members by name, for the member lookup to pick one from. It has no
// update form: Ins, Del and Ctrl+Enter read or clear the member and change
// nothing, and an empty member file ends it at once as a cancelled lookup.

#include "browse_engine/engine.h"
#include "screen/screen.h"
#include "store/records.h"
#include "tables/tables.h"

void LU_REP() {
  using namespace screen;
  using store::MBR;
  static browse::Row row{{MBR.NAME}};
  static state::Text<25> locator;
  static const std::string shade_left = repeated("▌", 25);
  static const std::string shade_right = repeated("▌", 24);
  constexpr Color kShade = 0x08, kFrame = 0x05, kLabels = 0x0D, kList = 0x70;
  // clang-format off
  static const browse::Browse b{
      .file = MBR, .key = MBR.BY_NAME,
      .start = browse::Start::kBeforeCycle, .page_rows = 14, .row = row,
      .key_from_row = {MBR.NAME},
      .locator_field = MBR.NAME, .locator = {locator.span()},
      .screen = {21, 80, 0x1F, 3, 1, {
        text_down( 1,  1, 21, kShade, shade_left),
        text_down( 1, 57, 21, kShade, shade_right),
        area     ( 1, 26, 21, 31, 0x0E),
        area     ( 6, 28, 15, 27, kList),
        area     ( 1, 38,  3,  8, kLabels),
        area     ( 2, 45,  2,  6, kLabels),
        area     ( 2, 34,  2,  4, kLabels),
        box      ( 1, 26, 21, 31, kFrame, Line::kSingle, {.top = {37, 45}}),
        divider  ( 5, 26, 31,     kFrame, Line::kSingle),
        text     ( 1, 38,         kLabels,  "Members"),          // the box's gap is in its own colour
        text     ( 2, 36,         kNoColor, "Locate who?"),
        text     ( 3, 34,         kNoColor, "(Type Last Name)"),
        display  ( 4, 29, 25, locator.span()),
        hidden   ( 4, 29).named(browse::kFirstStop),
        hidden   ( 4, 29).named(browse::kPreFieldStop),
        repeat   ( 7, 14),
        display  ( 7, 29, 25, row.show(MBR.NAME, 25)),
        point    ( 7, 28, 27, kBar).named(browse::kListField),
      }, "LU_REP"}};
  // clang-format on
  browse::run(b);
}
