// GET_MBRS: the member lookup. A one-line window that shows the number of
// the member chosen; its hidden lookup field opens LU_REP at once, on the
// member chosen last. A pick puts the member's number into G_MBR_NUMBER and
// returns G_ACTION 0; leaving the list with Esc or Ctrl+Esc leaves both as
// they were.

#include "form_engine/engine.h"
#include "state/globals.h"
#include "store/records.h"
#include "tables/tables.h"

namespace {

using store::MBR;

state::Text<4> g_shown;  // the number display

const screen::Screen& lookup_screen() {
  // clang-format off
  static const screen::Screen s = {1, 4, 0x0E, 9, 46, {
    screen::hidden (1, 1).named(forms::kFirstStop),
    screen::hidden (1, 1).named(forms::kLookupField),
    screen::display(1, 1, 4, g_shown.span()),
    screen::hidden (1, 5).named(forms::kCompletion),
  }, "GET_MBRS"};
  // clang-format on
  return s;
}

}  // namespace

void GET_MBRS() {
  static const forms::Lookup l = {
      .screen = lookup_screen,
      .list = LU_REP,
      .number_key = MBR.BY_NUMBER,
      .number = G_MBR_NUMBER,
      .shown = g_shown.span(),
  };
  forms::run(l);
}
