// The chamber views: the members of one Senate, House or joint committee,
// by name, over JOI.BY_COMMITTEE held at the committee's number. The
// committee comes from the committee lookup at the start (unless the
// committees menu has already looked it up) and again on Ctrl+F12; its name
// is read from the committee file at the top of every pass. Ins adds a
// membership through the view's own form, which asks for the member.

#include "browse_engine/engine.h"
#include "screen/keys.h"
#include "state/globals.h"
#include "store/fields.h"
#include "store/records.h"
#include "tables/tables.h"

namespace {

using store::COM;
using store::JOI;

void look_up_unless_chosen(browse::Engine&) {
  if (G_COM_CHOSEN == 0) GET_COM();
}

void range() { JOI.COM_NUMBER = G_COM_NUMBER; }

// The committee listed, for the title and for a new membership; a committee
// that no longer exists leaves the title blank.
void read_committee() {
  store::get_or_clear(COM.BY_NUMBER, G_COM_NUMBER);
  store::report_fault(screen::stop);
  screen::display(COM.NAME.span().first(30));
}

// Ctrl+F12: another committee, from the lookup over the chamber in G_HSJ.
// That is the view's own letter until a membership form's member list sets
// its own: after the list of all members (the joint form's) it is blank, and
// the lookup offers the committees of every chamber.
void choose_another(browse::Engine& e) {
  GET_COM();
  e.range_chosen(G_COM_NUMBER);
}

}  // namespace

void SEN_COM_TAB() {
  using namespace screen;
  static browse::Row row{JOI.CONG_NAME, JOI.COM_NUMBER};  // two fields, not one cut to a width
  // clang-format off
  static const browse::Browse b{
      .file = JOI, .key = JOI.BY_COMMITTEE,
      .selection = browse::Selection::kKeyRange, .range = range,
      .chamber = "S", .start = browse::Start::kOnFirstStop, .page_rows = 19, .row = row,
      .key_from_row = {JOI.COM_NUMBER, JOI.CONG_NAME},
      .locator_field = std::nullopt, .locator = {},
      .form = JOIN_FRM1,
      .screen = {25, 33, 0x1F, 1, 25, {
        area     ( 5,  4, 21, 27, 0x70),
        box      ( 1,  1, 25, 33, 0x18, Line::kSingle, {.top = {6, 27}}),
        text     ( 1,  7,         kNoColor, "Senate Committee on:"),
        display  ( 3,  3, 30, COM.NAME.span().first(30), 0x1E),
        hidden   ( 3,  3).named(browse::kFirstStop),
        hidden   ( 3,  3).named(browse::kPreFieldStop),
        repeat   ( 6, 19),
        display  ( 6,  5, 25, row.show(JOI.CONG_NAME, 25)),
        point    ( 6,  4, 27, kBar).named(browse::kListField),
      }, "SEN_COM_TAB"},
      .at_start = look_up_unless_chosen, .top_of_pass = read_committee,
      .extra_key = key::CtrlF12, .on_extra_key = choose_another};
  // clang-format on
  browse::run(b);
}

void H_COM_TAB() {
  using namespace screen;
  static browse::Row row{JOI.CONG_NAME, JOI.COM_NUMBER};  // two fields, not one cut to a width
  // clang-format off
  static const browse::Browse b{
      .file = JOI, .key = JOI.BY_COMMITTEE,
      .selection = browse::Selection::kKeyRange, .range = range,
      .chamber = "H", .start = browse::Start::kOnFirstStop, .page_rows = 19, .row = row,
      .key_from_row = {JOI.COM_NUMBER, JOI.CONG_NAME},
      .locator_field = std::nullopt, .locator = {},
      .form = JOIN_FRM2,
      .screen = {25, 33, 0x4F, 1, 25, {
        area     ( 5,  4, 20, 27, 0x70),
        box      ( 1,  1, 25, 33, 0x47, Line::kSingle, {.top = {7, 27}}),
        text     ( 1,  8,         0x4F, "House Committee On:"),
        display  ( 3,  3, 30, COM.NAME.span().first(30), 0x4E),
        hidden   ( 3,  3).named(browse::kFirstStop),
        hidden   ( 3,  3).named(browse::kPreFieldStop),
        repeat   ( 6, 19),
        display  ( 6,  5, 25, row.show(JOI.CONG_NAME, 25)),
        point    ( 6,  4, 27, kBar).named(browse::kListField),
      }, "H_COM_TAB"},
      .at_start = look_up_unless_chosen, .top_of_pass = read_committee,
      .extra_key = key::CtrlF12, .on_extra_key = choose_another};
  // clang-format on
  browse::run(b);
}

void J_COM_TAB() {
  using namespace screen;
  static browse::Row row{JOI.CONG_NAME, JOI.COM_NUMBER};  // two fields, not one cut to a width
  // clang-format off
  static const browse::Browse b{
      .file = JOI, .key = JOI.BY_COMMITTEE,
      .selection = browse::Selection::kKeyRange, .range = range,
      .chamber = "J", .start = browse::Start::kOnFirstStop, .page_rows = 18, .row = row,
      .key_from_row = {JOI.COM_NUMBER, JOI.CONG_NAME},
      .locator_field = std::nullopt, .locator = {},
      .form = JOIN_FRM_J,
      .screen = {25, 33, 0x07, 1, 25, {
        area     ( 6,  4, 19, 27, 0x70),
        area     ( 2,  8,  1,  1, 0x0D),
        box      ( 1,  1, 25, 33, 0x05, Line::kSingle),
        text     ( 2,  8,         kNoColor, "J"),
        text     ( 2,  9,         0x0D, "oint Committee On:"),
        display  ( 4,  3, 30, COM.NAME.span().first(30), 0x0E),
        hidden   ( 4,  3).named(browse::kFirstStop),
        hidden   ( 4,  3).named(browse::kPreFieldStop),
        repeat   ( 7, 18),
        display  ( 7,  5, 25, row.show(JOI.CONG_NAME, 25)),
        point    ( 7,  4, 27, kBar).named(browse::kListField),
      }, "J_COM_TAB"},
      .at_start = look_up_unless_chosen, .top_of_pass = read_committee,
      .extra_key = key::CtrlF12, .on_extra_key = choose_another};
  // clang-format on
  browse::run(b);
}
