// The menu cycle shared by every menu: field 1, a hidden stop that Esc
// leaves the menu from; field 2, a hidden stop that tells a user backing out
// (Esc) from one coming forward; field 3, the menu field itself. Esc in the
// menu field falls back through field 2 onto field 1 and out; Ctrl+Esc
// leaves at once.

#include "screen/menu_cycle.h"

#include <algorithm>

#include "screen/keys.h"

namespace screen {

void menu_cycle(const Screen& s, std::span<char> variable, Procedure before_first_key) {
  Window window(s);
  hide_cursor();
  std::fill(variable.begin(), variable.end(), ' ');
  if (before_first_key != nullptr) before_first_key();

  cycle([&] {
    const std::string_view f = field_name();
    const int k = keycode();
    if (f == kFirstStop) return k == key::Esc ? Step::kReturn : Step::kGoOn;
    if (f == kPreMenuStop) {
      select(k == key::Esc ? kFirstStop : kMenuField);
      return Step::kGoOn;
    }
    if (f != kMenuField) return Step::kGoOn;
    const MenuItem* item = chosen_item();
    if (item == nullptr) return Step::kGoOn;
    if (item->leave) return Step::kReturn;
    if (item->call != nullptr) {
      item->call();
    } else {
      beep();
    }
    return Step::kGoOn;
  });
}

}  // namespace screen
