#pragma once
// The one menu cycle that every menu of the program runs. A menu screen has
// three fields at one spot: a hidden first-field stop, a hidden pre-menu stop
// and the menu field whose items are the menu's entries.

#include <span>

#include "screen/screen.h"

namespace menus {

// What choosing an item does: call a procedure, or return from the menu.
struct Action {
  screen::Procedure call = nullptr;  // nullptr with leave = false: beep only
  bool leave = false;                // return from the menu (" Quit ")
};

// Opens the screen and runs the cycle until the user leaves the menu (Esc on
// the first field, Ctrl+Esc, or an item whose action leaves). actions[i] is
// the action of choice i + 1; a choice outside them does nothing.
// `variable` is the menu field's variable, set to blanks on entry.
// With rollback_first, the "TRANSACT" log is rolled back before the first key.
void menu_cycle(const screen::Screen& s, std::span<char> variable, std::span<const Action> actions,
                bool rollback_first = false);

}  // namespace menus
