// GET_MBRS: the member lookup. A one-line window that shows the number of
// the member chosen; its hidden lookup field opens LU_REP at once, on the
// member chosen last. A pick puts the member's number into G_MBR_NUMBER and
// returns G_ACTION 0; leaving the list with Esc or Ctrl+Esc leaves both as
// they were.

#include <cstdint>
#include <string>

#include "browse/browses.h"
#include "forms/engine.h"
#include "forms/forms.h"
#include "store/globals.h"
#include "store/records.h"

namespace {

using store::MBR;

constexpr int kLookupField = 2;

store::Text<4> g_shown;  // the number display: right-aligned, blanks for leading zeros

void show_number(std::int32_t n) {
  std::string s = std::to_string(n);
  if (s.size() < g_shown.size()) s.insert(0, g_shown.size() - s.size(), ' ');
  g_shown = s;
}

const screen::Screen& lookup_screen() {
  // clang-format off
  static const screen::Screen s = {1, 4, 0x0E, 9, 46, {
    screen::hidden (1, 1),                        // 1 first field
    screen::hidden (1, 1),                        // 2 the lookup field
    screen::display(1, 1, 4, g_shown.span()),
    screen::hidden (1, 5),                        // 3 completion
  }, "GET_MBRS"};
  // clang-format on
  return s;
}

void lookup() {
  MBR.NUMBER = G_MBR_NUMBER;
  store::get(MBR, MBR.BY_NUMBER);  // the list opens on the member chosen last, if there is one
  const std::int16_t saved = G_ACTION;
  G_ACTION = 4;
  LU_REP();
  if (G_ACTION != 0) {
    // The list was left with Esc or Ctrl+Esc, or had no member to offer:
    // the lookup ends as left without a pick.
    G_ACTION = saved;
    forms::leave();
    return;
  }
  show_number(MBR.NUMBER);
  screen::display(g_shown.span());
  G_MBR_NUMBER = MBR.NUMBER;
  G_ACTION = saved;
}

const forms::Form& lookup_form() {
  static const forms::Form f = {
      .screen = lookup_screen,
      .handlers = {{kLookupField, lookup}},
      .refresh = [] { show_number(G_MBR_NUMBER); },
      .lookup = true,
  };
  return f;
}

}  // namespace

void GET_MBRS() { forms::run(lookup_form()); }
