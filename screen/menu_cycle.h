#pragma once
// The one menu cycle that every menu of the program runs. A menu screen has
// three fields at one spot, named so that the cycle finds them: a hidden
// first-field stop (kFirstStop), a hidden pre-menu stop (kPreMenuStop) and
// the menu field (kMenuField) whose items are the menu's entries, each with
// what choosing it does (MenuItem::call, MenuItem::leave).

#include <span>
#include <string_view>

#include "screen/screen.h"

namespace screen {

inline constexpr std::string_view kFirstStop = "first";
inline constexpr std::string_view kPreMenuStop = "pre-menu";
inline constexpr std::string_view kMenuField = "menu";

// Opens the screen and runs the cycle until the user leaves the menu (Esc on
// the first field, Ctrl+Esc, or an item that leaves). `variable` is the menu
// field's variable, set to blanks on entry. `before_first_key` (optional)
// runs once the screen is open, before the first key is read.
void menu_cycle(const Screen& s, std::span<char> variable, Procedure before_first_key = nullptr);

}  // namespace screen
