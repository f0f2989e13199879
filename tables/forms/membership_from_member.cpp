// JOIN_COM: adds, changes or deletes one membership from the member's side
// (VIEW_COMMS). The member is the one in G_MBR_NUMBER; the committee is
// picked from COMMIT_TAB, which the hidden lookup field opens at once. A
// pick that would seat the member twice on a committee is refused with
// "CREATES DUPLICATE ENTRY" and the list opens again. The write has no
// transaction: it is one record.

#include <cstdint>

#include "form_engine/engine.h"
#include "state/globals.h"
#include "store/fields.h"
#include "store/records.h"
#include "tables/tables.h"

namespace {

using store::COM;
using store::JOI;
using store::MBR;

// clang-format off
constexpr screen::Color kFill   = 0x0E;
constexpr screen::Color kFrame  = 0x05;
constexpr screen::Color kValues = 0x0F;
// clang-format on

const screen::Screen& join_screen() {
  // clang-format off
  static const screen::Screen s = {8, 42, kFill, 0, 0, {
    screen::box    (1,  1, 8, 42,          kFrame, screen::Line::kSingle),
    screen::text   (2,  7,                 kFill, "Match Committee to Congressman:"),
    screen::display(3,  7, 30, G_MESSAGE.span(), kValues),
    screen::text   (5,  7,                 screen::kNoColor, "Member:"),
    screen::text   (6,  4,                 screen::kNoColor, "Committee:"),
    screen::display(5, 15, 25, MBR.NAME.span(),      kValues),
    screen::display(6, 15, 25, JOI.COMM_NAME.span(), kValues),
    screen::hidden (5, 40).named(forms::kFirstStop),
    screen::hidden (6, 15).named(forms::kLookupField),
    screen::hidden (6, 40).named(forms::kCompletion),
    screen::pause  (6, 40, "", kValues).named(forms::kConfirmation),
  }, "JOIN_COM"};
  // clang-format on
  return s;
}

// The member of the view, for the member line: blank when there is none.
void read_member() {
  store::get_or_clear(MBR.BY_NUMBER, G_MBR_NUMBER);
  store::report_fault(screen::stop);
}

void pick_committee() {
  COM.NAME = JOI.COMM_NAME.str();
  store::get(COM, COM.BY_NAME);          // the list opens on the membership's committee, if there is one
  if (!forms::pick(COMMIT_TAB)) return;  // the form ends without writing
  JOI.COMM_NAME = COM.NAME.str();        // its first 50 characters
  screen::display(JOI.COMM_NAME.span());
  // A membership of no member would name a record that is not there (these
  // come before the duplicate tests, which take the member's number).
  read_member();
  if (MBR.NUMBER == 0) {
    G_MESSAGE = "NO MEMBER CHOSEN";
    forms::refuse();
    return;
  }
  // JOI.MBR_NUMBER has five digits: a larger number would name another member.
  if (MBR.NUMBER > store::kLargestSeatedMember) {
    G_MESSAGE = "MEMBER NUMBER TOO LARGE";
    forms::refuse();
    return;
  }
  if (store::duplicate(JOI.PERSON_KEY) || store::duplicate(JOI.BY_MEM)) {
    G_MESSAGE = "CREATES DUPLICATE ENTRY";
    forms::refuse();
    return;
  }
  JOI.MBR_NUMBER = static_cast<std::int32_t>(MBR.NUMBER);
  JOI.CONG_NAME = MBR.NAME.str();
  JOI.COM_NUMBER = static_cast<std::int32_t>(COM.NUMBER);
}

const forms::Form& join_form() {
  static const forms::Form f = {
      .screen = join_screen,
      .file = &JOI,
      .add_preset = [] { JOI.MBR_NUMBER = G_MBR_NUMBER; },
      .handlers = {{forms::kLookupField, pick_committee}},
      .operations = {"Adding to JOIN", "Changing JOIN", "Deleting from JOIN"},
      .refresh = read_member,
  };
  return f;
}

}  // namespace

void JOIN_COM() { forms::run(join_form()); }
