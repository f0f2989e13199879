// GET_COM: the committee lookup. A tiny window showing the number of the
// committee chosen; its hidden lookup field opens COMMIT_TAB2 in lookup mode
// at once. A pick hands the committee's number back in G_COM_NUMBER with
// G_ACTION 0; leaving the list keeps both as they were.

#include <cstdio>

#include "browse/browses.h"
#include "forms/forms.h"
#include "screen/keys.h"
#include "screen/screen.h"
#include "store/globals.h"
#include "store/records.h"

namespace {

using store::COM;

constexpr int kFirstField = 1, kLookupField = 2, kCompletionField = 3;

store::Text<3> shown;  // G_COM_NUMBER, right-aligned, blanks for leading zeros

void show_number(std::int32_t n) {
  char digits[8];
  std::snprintf(digits, sizeof digits, "%3d", static_cast<int>(n % 1000));
  shown = digits;
  screen::display(shown.span());
}

// True when COMMIT_TAB2 would list no committee at all (its filter: the
// chamber in G_HSJ, or all when it is blank); the buffer is left cleared.
bool list_empty() {
  store::set(COM.BY_NAME);
  bool empty = true;
  for (store::next(COM); store::errorcode() == store::kOk; store::next(COM)) {
    if (G_HSJ.blank() || COM.HSJ.str() == G_HSJ.str()) {
      empty = false;
      break;
    }
  }
  if (empty) store::clear(COM);
  return empty;
}

}  // namespace

void GET_COM() {
  // clang-format off
  static const screen::Screen s = {1, 3, 0x4F, 0, 0, {
    screen::area   (1, 1, 1, 1, 0x00),
    screen::hidden (1, 1),                    // 1 first field
    screen::hidden (1, 1),                    // 2 lookup field
    screen::display(1, 1, 3, shown.span()),   //   the number chosen
    screen::hidden (1, 4),                    // 3 completion field
  }, "GET_COM"};
  // clang-format on
  screen::Window window(s);
  screen::hide_cursor();
  screen::PassOptions options;
  for (;;) {
    show_number(G_COM_NUMBER);
    const screen::Pass pass = screen::accept_pass(options);
    if (pass == screen::Pass::kLeave) return;
    if (pass == screen::Pass::kAgain) continue;
    switch (screen::field()) {
      case kFirstField:
        if (screen::keycode() == key::Esc) return;
        break;
      case kLookupField: {
        COM.NUMBER = G_COM_NUMBER;
        store::get(COM, COM.BY_NUMBER);  // the list opens on the committee chosen last
        const std::int16_t action = G_ACTION;
        G_ACTION = 4;
        COMMIT_TAB2();
        if (G_ACTION != 0) {
          G_ACTION = action;
          // The first field takes the key that left the list: Esc ends
          // the lookup, Ctrl+Esc too, another key opens the list again. A
          // list that offered an add and is still empty ends it as well.
          const int left_with = screen::closing_key();
          if (list_empty()) return;
          screen::select(kFirstField);
          screen::set_keycode(left_with);
          break;
        }
        show_number(COM.NUMBER);
        G_COM_NUMBER = COM.NUMBER;
        G_ACTION = action;
        break;
      }
      case kCompletionField:
        G_ACTION = 0;
        return;
      default:
        break;
    }
  }
}
