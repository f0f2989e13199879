#pragma once
// The look the menus of half blocks share: the shading, the box lines and the
// items.

#include "screen/screen.h"

namespace menus {

inline constexpr screen::Color kShade = 0x08;     // dark grey half blocks on black
inline constexpr screen::Color kLine = 0x01;      // blue box lines on black
inline constexpr screen::Color kItem = 0x0E;      // yellow on black
inline constexpr screen::Color kSelected = 0x4E;  // yellow on red
inline constexpr const char* kHalfBlock = "▐";

}  // namespace menus
