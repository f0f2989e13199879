// The print menu: picks one of the three member listings.

#include <string>
#include <string_view>

#include "menus/look.h"
#include "menus/menus.h"
#include "reports/reports.h"
#include "screen/menu_cycle.h"
#include "screen/screen.h"
#include "state/globals.h"

namespace {

using menus::kItem;
using menus::kLine;
using menus::kSelected;
using menus::kShade;

constexpr screen::Color kTitle = 0x0F;  // white on black

// The half-block shading around the box.
const std::string kShadeFull = screen::repeated(menus::kHalfBlock, 80);
// Fills columns 1..28, up to the box, which starts at column 29 and is 25 wide.
const std::string kShadeLeft = screen::repeated(menus::kHalfBlock, 28);
// Fills columns 54..80. 28 + 25 + 27 = 80, so a wider or narrower box needs these widths changed
// with it.
const std::string kShadeRight = screen::repeated(menus::kHalfBlock, 27);

}  // namespace

// The top border is left open in columns 37..45 for the title: "[" at 37, the seven characters of
// " Print " in 38..44, "]" at 45.
void PRINT_MENU() {
  // Static because the screen below is built once, on the first call, with a span over this
  // storage; a local would be gone by the next call.
  static state::Text<32> choice;
  // clang-format off
  static const screen::Screen s = {25, 80, 0x07, 0, 0, {
    screen::text_down( 1,  1,  8, kShade, kShadeFull),
    screen::text_down( 9,  1,  9, kShade, kShadeLeft),
    screen::text_down( 9, 54,  9, kShade, kShadeRight),
    screen::text_down(18,  1,  8, kShade, kShadeFull),
    screen::box      ( 9, 29,  9, 25, kLine,  screen::Line::kSingle, {.top = {37, 45}}),
    screen::text     ( 9, 37,     kLine,  "["),
    screen::text     ( 9, 38,     kTitle, " Print "),
    screen::text     ( 9, 45,     kLine,  "]"),
    screen::hidden   (10, 42).named(screen::kFirstStop),
    screen::hidden   (10, 42).named(screen::kPreMenuStop),
    screen::menu     (10, 42, choice.span(), screen::kWrap, {
      {11, 35, " All Senators ",         kItem, kSelected, PRINT_SENS},
      {13, 31, " All Representatives ",  kItem, kSelected, PRINT_REPS},
      {15, 33, " All Congressmen ",      kItem, kSelected, PRINT_ALL},
    }).named(screen::kMenuField),
  }, "PRINT_MENU"};
  // clang-format on
  screen::menu_cycle(s, choice.span());
}
