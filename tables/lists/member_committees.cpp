// The committees of one member: the member's memberships along JOI.BY_MEM,
// held at the member's number, in the order of the committee names the
// memberships carry. Each row's chamber and name are read from the committee
// file; a membership whose committee is gone shows a blank row. It opens on
// the member lookup; Ctrl+F12 chooses another member, and memberships are
// added and removed through JOIN_COM.

#include <cstdint>
#include <optional>

#include "browse_engine/engine.h"
#include "screen/keys.h"
#include "screen/screen.h"
#include "state/globals.h"
#include "store/fields.h"
#include "store/records.h"
#include "tables/tables.h"

namespace {

using store::COM;
using store::JOI;
using store::MBR;

// The member the view lists, for its title: blank when there is none.
void read_member() {
  store::get_or_clear(MBR.BY_NUMBER, G_MBR_NUMBER);
  store::report_fault(screen::stop);
  screen::display(MBR.NAME.span());
}

// The committee of the membership just read, or blanks when it is gone.
void read_committee() {
  store::get_or_clear(COM.BY_NUMBER, JOI.COM_NUMBER);
  store::report_fault(screen::stop);
}

// The member's seats: JOI.MBR_NUMBER has five digits, so a member numbered
// above them holds none, and its number cut to five digits would list
// another member's. Such a member's list is held at 0, which names no member.
void put_member() {
  JOI.MBR_NUMBER = G_MBR_NUMBER >= 0 && G_MBR_NUMBER <= store::kLargestSeatedMember ? G_MBR_NUMBER : 0;
}

void choose_member(browse::Engine& e) {
  GET_MBRS();
  e.range_chosen(G_MBR_NUMBER);
}

}  // namespace

void VIEW_COMMS() {
  using namespace screen;
  static browse::Row row{{COM.HSJ, COM.NAME, JOI.MBR_NUMBER, JOI.COMM_NAME}};
  static const std::string shade_row = repeated("▌", 80);
  static const std::string shade_left = repeated("▌", 21);
  static const std::string shade_right = repeated("▌", 20);
  constexpr Color kShade = 0x08, kFrame = 0x05, kList = 0x70;
  // clang-format off
  static const browse::Browse b{
      .file = JOI, .key = JOI.BY_MEM,
      .selection = browse::Selection::kKeyRange, .range = put_member,
      .start = browse::Start::kOnFirstStop, .page_rows = 9, .row = row,
      .key_from_row = {JOI.MBR_NUMBER, JOI.COMM_NAME},
      .locator_field = std::nullopt,
      .form = JOIN_COM,
      .screen = {25, 80, 0x4F, 0, 0, {
        text_down( 1,  1,  6, kShade, shade_row),
        text_down( 7,  1, 14, kShade, shade_left),
        text_down( 7, 61, 14, kShade, shade_right),
        text_down(21,  1,  5, kShade, shade_row),
        area     ( 7, 22, 14, 39, 0x0D),
        area     (10, 24, 10, 35, kList),
        box      ( 7, 22, 14, 39, kFrame, Line::kSingle, {.top = {33, 48}}),
        divider  ( 9, 22, 39,     kFrame, Line::kSingle),
        text     ( 7, 34,         0x0D,     "Committees for"),   // the box's gap is in its own colour
        display  ( 8, 29, 25, MBR.NAME.span(), 0x0E),
        hidden   ( 8, 29).named(browse::kFirstStop),
        hidden   ( 8, 29).named(browse::kPreFieldStop),
        repeat   (11, 9),
        display  (11, 25,  1, row.show(COM.HSJ, 1)),
        display  (11, 28, 30, row.show(COM.NAME, 30)),
        point    (11, 24, 35, kBar).named(browse::kListField),
      }, "VIEW_COMMS"},
      .at_start = [](browse::Engine&) { GET_MBRS(); },
      .top_of_pass = read_member,
      .extra_key = key::CtrlF12,
      .on_extra_key = choose_member,
      .before_row = read_committee};
  // clang-format on
  browse::run(b);
}
