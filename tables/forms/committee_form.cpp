// COMMIT_FRM: adds, changes or deletes one committee. The committee lists
// call it with G_HSJ as the last list or the committees menu left it: a
// chamber letter keeps the committee in that chamber, a blank lets it take
// any. A rename carries the new name to the committee's memberships and a
// delete deletes them, in the same transaction as the committee's write.

#include <string>

#include "form_engine/engine.h"
#include "state/globals.h"
#include "store/records.h"
#include "tables/tables.h"

namespace {

using screen::MenuItem;
using store::COM;

constexpr std::string_view kName = "name";  // the name's entry field
constexpr std::string_view kHsj = "hsj";    // the chamber's menu field
constexpr std::size_t kNameShown = 60;

// clang-format off
constexpr screen::Color kFill    = 0x67;  // the window
constexpr screen::Color kFrame   = 0x68;  // the double-line box
constexpr screen::Color kValues  = 0x6F;  // behind the entry fields, the chamber caption
constexpr screen::Color kMessage = 0x6E;  // the message line
constexpr screen::Color kBar     = 0x70;  // a data field while selected
// clang-format on

const screen::Screen& committee_screen() {
  constexpr int kLeft = screen::kLeft, kNum = screen::kNumLock, kFull = screen::kCompleteFull;
  // clang-format off
  static const screen::Screen s = {12, 73, kFill, 0, 0, {
    screen::area     ( 4, 13,  8, 60,     kValues),
    screen::box      ( 1,  1, 12, 73,     kFrame, screen::Line::kDouble),
    screen::display  ( 2, 21, 30,         G_MESSAGE.span(), kMessage),
    screen::text     ( 4,  7,             screen::kNoColor, "Name:"),
    screen::text     ( 5,  8,             screen::kNoColor, "HSJ:"),
    screen::text     ( 5, 17,             kValues, "ouse/"),
    screen::text     ( 5, 23,             kValues, "enate/"),
    screen::text     ( 5, 30,             kValues, "oint"),
    screen::text     ( 6,  4,             screen::kNoColor, "Address:"),
    screen::text     ( 7, 13,             kValues, "Washington, D.C. 20515"),
    screen::text     ( 8,  6,             screen::kNoColor, "Phone:"),
    screen::text     ( 9,  8,             screen::kNoColor, "Fax:"),
    screen::text     (10,  5,             screen::kNoColor, "E-Mail:"),
    screen::hidden   ( 2, 51).named(forms::kFirstStop),
    screen::entry    ( 4, 13, 60, COM.NAME.span(),    kBar, kLeft).named(kName),
    screen::menu     ( 5, 13, COM.HSJ.span(), screen::kWrap | screen::kLetter, {
      MenuItem{5, 16, "H", kValues, kBar},
      MenuItem{5, 22, "S", kValues, kBar},
      MenuItem{5, 29, "J", kValues, kBar},
    }).named(kHsj),
    screen::entry    ( 6, 13, 50, COM.ADDRESS.span(), kBar, kLeft).named("address"),
    screen::entry    ( 8, 13, 12, COM.PHONE.span(),   kBar, kLeft | kNum | kFull).named("phone"),
    screen::entry    ( 9, 13, 12, COM.FAX.span(),     kBar, kLeft | kNum | kFull).named("fax"),
    screen::entry    (10, 13, 50, COM.EMAIL.span(),   kBar, kLeft).named("email"),
    screen::hidden   ( 9, 50).named(forms::kCompletion),
    screen::pause    ( 9, 50, "", kBar).named(forms::kConfirmation),
  }, "COMMIT_FRM"};
  // clang-format on
  return s;
}

// The entry shows 60 of the name's 100 characters and stores what it shows.
// A change that leaves those 60 as they were keeps the rest of the name.
void name() {
  if (G_ACTION != action::kChange) return;
  const std::string before = forms::saved(COM.NAME);
  if (COM.NAME.str().compare(0, kNameShown, before, 0, kNameShown) == 0) COM.NAME = before;
}

// A list of one chamber keeps its committees in that chamber.
void hsj() {
  if (!G_HSJ.blank() && COM.HSJ.str() != G_HSJ.str()) forms::refuse();
}

const forms::Form& committee_form() {
  static const forms::Form f = {
      .screen = committee_screen,
      .file = &COM,
      .add_preset = [] { COM.HSJ = G_HSJ.str(); },
      .saved = {COM.NAME},
      .handlers = {{kName, name}, {kHsj, hsj}},
      .transaction = true,
      .operations = {"Adding to COMITEE", "Changing COMITEE", "Deleting from COMITEE"},
      .dependents = forms::Dependents{.key = store::JOI.BY_COMMITTEE,
                                      .number = store::JOI.COM_NUMBER,
                                      .copy = store::JOI.COMM_NAME,
                                      .name = COM.NAME,
                                      .owner = COM.NUMBER},
  };
  return f;
}

}  // namespace

void COMMIT_FRM() { forms::run(committee_form()); }
