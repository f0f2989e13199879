// The membership forms of the chamber views: JOIN_FRM1 (a Senate committee),
// JOIN_FRM2 (a House committee) and JOIN_FRM_J (a joint committee). The
// committee is the one in the committee record buffer; the member is picked
// from the view's member list, which the form's hidden lookup field opens as
// soon as the cycle reaches it. A pick that would seat the member twice is
// refused with "CREATES DUPLICATE ENTRY" and the list opens again, and so is
// any pick while the view has no committee ("NO COMMITTEE CHOSEN"). The write
// is a single record, without a transaction.

#include "form_engine/engine.h"
#include "state/globals.h"
#include "store/records.h"
#include "tables/tables.h"

namespace {

using store::COM;
using store::JOI;
using store::MBR;

// clang-format off
constexpr screen::Color kFill  = 0x4F;
constexpr screen::Color kFrame = 0x47;  // the box and the labels
constexpr screen::Color kBar   = 0x70;
// clang-format on

// The three forms share one layout; each has its own help topic.
screen::Screen join_screen(std::string_view topic) {
  // clang-format off
  return {7, 48, kFill, 0, 0, {
    screen::box    (1,  1, 7, 48, kFrame, screen::Line::kDouble),
    screen::text   (4,  3,        kFrame, "Congressman's Name:"),
    screen::text   (5,  7,        kFrame, "Committee Name:"),
    screen::display(2, 11, 30, G_MESSAGE.span(), 0x4E),
    screen::display(4, 22, 25, JOI.CONG_NAME.span().first(25), 0x4F),
    screen::display(5, 22, 25, JOI.COMM_NAME.span().first(25), 0x4F),
    screen::hidden (5, 47).named(forms::kFirstStop),
    screen::hidden (4, 22).named(forms::kLookupField),  // over JOI.CONG_NAME
    screen::hidden (4, 47).named(forms::kCompletion),
    screen::pause  (4, 47, "", kBar).named(forms::kConfirmation),
  }, topic};
  // clang-format on
}

// The lookup field: the member list in lookup mode, opening on the member of
// the membership (a change) or where the list starts (an add).
void pick_member(screen::Procedure list) {
  MBR.NAME = JOI.CONG_NAME.str();
  store::get(MBR, MBR.BY_NAME);
  // Nothing picked (the list was left with Esc or Ctrl+Esc, or it had no
  // member to offer): the form ends without writing.
  if (!forms::pick(list)) return;
  JOI.CONG_NAME = MBR.NAME.str();
  screen::display(JOI.CONG_NAME.span().first(25));
  // A seat must name a committee: a view with none chosen, or whose committee
  // is gone, has a cleared committee record, and committees count from 1.
  if (JOI.COM_NUMBER == 0) {
    G_MESSAGE = "NO COMMITTEE CHOSEN";
    forms::refuse();
    return;
  }
  if (store::duplicate(JOI.PERSON_KEY) || store::duplicate(JOI.BY_COMMITTEE)) {
    G_MESSAGE = "CREATES DUPLICATE ENTRY";
    forms::refuse();
    return;
  }
  JOI.MBR_NUMBER = static_cast<std::int32_t>(MBR.NUMBER);
}

void add_preset() {
  JOI.COM_NUMBER = static_cast<std::int32_t>(COM.NUMBER);
  JOI.COMM_NAME = COM.NAME.str();  // its first 50 characters
}

forms::Form join_form(const screen::Screen& (*screen)(), void (*lookup)()) {
  return {
      .screen = screen,
      .file = &JOI,
      .add_preset = add_preset,
      .handlers = {{forms::kLookupField, lookup}},
      .operations = {"Adding to JOIN", "Changing JOIN", "Deleting from JOIN"},
  };
}

}  // namespace

void JOIN_FRM1() {
  static const forms::Form f = join_form(
      []() -> const screen::Screen& {
        static const screen::Screen s = join_screen("JOIN_FRM1");
        return s;
      },
      [] { pick_member(S_NAME_TAB); });
  forms::run(f);
}

void JOIN_FRM2() {
  static const forms::Form f = join_form(
      []() -> const screen::Screen& {
        static const screen::Screen s = join_screen("JOIN_FRM2");
        return s;
      },
      [] { pick_member(R_NAM_TAB); });
  forms::run(f);
}

void JOIN_FRM_J() {
  static const forms::Form f = join_form(
      []() -> const screen::Screen& {
        static const screen::Screen s = join_screen("JOIN_FRM_J");
        return s;
      },
      [] { pick_member(A_NAME_TAB); });
  forms::run(f);
}
