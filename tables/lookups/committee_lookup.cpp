// GET_COM: the committee lookup. A three-column window that shows the number
// of the committee chosen; its hidden lookup field opens COMMIT_TAB2 at once,
// on the committee chosen last, listing the chamber in G_HSJ (all when it is
// blank). A pick puts the committee's number into G_COM_NUMBER and returns
// G_ACTION 0; leaving the list with Esc or Ctrl+Esc, or a list that had no
// committee to offer even after offering an add, leaves both as they were.

#include "form_engine/engine.h"
#include "state/globals.h"
#include "store/records.h"
#include "tables/tables.h"

namespace {

using store::COM;

state::Text<3> g_shown;  // the number display

const screen::Screen& lookup_screen() {
  // clang-format off
  static const screen::Screen s = {1, 3, 0x4F, 0, 0, {
    screen::area   (1, 1, 1, 1, 0x00),
    screen::hidden (1, 1).named(forms::kFirstStop),
    screen::hidden (1, 1).named(forms::kLookupField),
    screen::display(1, 1, 3, g_shown.span()),
    screen::hidden (1, 4).named(forms::kCompletion),
  }, "GET_COM"};
  // clang-format on
  return s;
}

}  // namespace

void GET_COM() {
  static const forms::Lookup l = {
      .screen = lookup_screen,
      .list = COMMIT_TAB2,
      .number_key = COM.BY_NUMBER,
      .number = G_COM_NUMBER,
      .shown = g_shown.span(),
  };
  forms::run(l);
}
