// GET_COM: the committee lookup. A three-column window that shows the number
// of the committee chosen; its hidden lookup field opens COMMIT_TAB2 at once,
// on the committee chosen last, listing the chamber in G_HSJ (all when it is
// blank). A pick puts the committee's number into G_COM_NUMBER and returns
// G_ACTION 0; leaving the list with Esc or Ctrl+Esc, or a list that had no
// committee to offer even after offering an add, leaves both as they were.

#include <cstdint>
#include <string>

#include "browse/browses.h"
#include "forms/engine.h"
#include "forms/forms.h"
#include "store/globals.h"
#include "store/records.h"

namespace {

using store::COM;

constexpr int kLookupField = 2;

store::Text<3> g_shown;  // the number display: right-aligned, blanks for leading zeros

void show_number(std::int32_t n) {
  std::string s = std::to_string(n % 1000);
  if (s.size() < g_shown.size()) s.insert(0, g_shown.size() - s.size(), ' ');
  g_shown = s;
}

const screen::Screen& lookup_screen() {
  // clang-format off
  static const screen::Screen s = {1, 3, 0x4F, 0, 0, {
    screen::area   (1, 1, 1, 1, 0x00),
    screen::hidden (1, 1),                        // 1 first field
    screen::hidden (1, 1),                        // 2 the lookup field
    screen::display(1, 1, 3, g_shown.span()),
    screen::hidden (1, 4),                        // 3 completion
  }, "GET_COM"};
  // clang-format on
  return s;
}

void lookup() {
  COM.NUMBER = G_COM_NUMBER;
  store::get(COM, COM.BY_NUMBER);  // the list opens on the committee chosen last, if there is one
  const std::int16_t saved = G_ACTION;
  G_ACTION = 4;
  COMMIT_TAB2();
  if (G_ACTION != 0) {
    G_ACTION = saved;
    forms::leave();
    return;
  }
  show_number(COM.NUMBER);
  screen::display(g_shown.span());
  G_COM_NUMBER = COM.NUMBER;
  G_ACTION = saved;
}

const forms::Form& lookup_form() {
  static const forms::Form f = {
      .screen = lookup_screen,
      .handlers = {{kLookupField, lookup}},
      .refresh = [] { show_number(G_COM_NUMBER); },
      .lookup = true,
  };
  return f;
}

}  // namespace

void GET_COM() { forms::run(lookup_form()); }
