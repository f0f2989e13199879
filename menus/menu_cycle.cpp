// The menu cycle shared by every menu. A menu screen holds three fields at
// one spot: field 1, a hidden stop that Esc leaves the menu from; field 2, a
// hidden stop that tells a user backing out (Esc) from one coming forward;
// field 3, the menu field itself. Esc in the menu field falls back through
// field 2 onto field 1 and out; Ctrl+Esc leaves at once.

#include "menus/menu_cycle.h"

#include <algorithm>

#include "screen/keys.h"
#include "store/store.h"

namespace menus {

namespace {
constexpr int kFirstField = 1;
constexpr int kPreMenuField = 2;
constexpr int kMenuField = 3;
}  // namespace

void menu_cycle(const screen::Screen& s, std::span<char> variable, std::span<const Action> actions,
                bool rollback_first) {
  screen::Window window(s);
  screen::hide_cursor();
  std::fill(variable.begin(), variable.end(), ' ');
  if (rollback_first) store::rollback("TRANSACT");

  for (;;) {
    const screen::Pass pass = screen::accept_pass();
    if (pass == screen::Pass::kLeave) return;
    if (pass == screen::Pass::kAgain) continue;
    const int k = screen::keycode();
    switch (screen::field()) {
      case kFirstField:
        if (k == key::Esc) return;
        break;
      case kPreMenuField:
        screen::select(k == key::Esc ? kFirstField : kMenuField);
        break;
      case kMenuField: {
        const int c = screen::choice();
        if (c < 1 || c > static_cast<int>(actions.size())) break;
        const Action& a = actions[static_cast<std::size_t>(c - 1)];
        if (a.leave) return;
        if (a.call != nullptr) {
          a.call();
        } else {
          screen::beep();
        }
        break;
      }
      default:
        break;
    }
  }
}

}  // namespace menus
