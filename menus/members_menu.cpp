// The members menu: picks one of the six member lists, by name or by state.

#include <string>
#include <string_view>

#include "menus/look.h"
#include "menus/menus.h"
#include "screen/menu_cycle.h"
#include "screen/screen.h"
#include "state/globals.h"
#include "tables/tables.h"

namespace {

using menus::kItem;
using menus::kLine;
using menus::kSelected;
using menus::kShade;

constexpr screen::Color kGrey = 0x07;   // light grey on black
constexpr screen::Color kWhite = 0x0F;  // white on black

// The half-block shading round the two boxes.
const std::string kShade80 = screen::repeated(menus::kHalfBlock, 80);
const std::string kShade33 = screen::repeated(menus::kHalfBlock, 33);
const std::string kShade32 = screen::repeated(menus::kHalfBlock, 32);
const std::string kShade21 = screen::repeated(menus::kHalfBlock, 21);

}  // namespace

void MBR_MNU() {
  static state::Text<32> choice;
  // clang-format off
  static const screen::Screen s = {25, 80, 0x07, 0, 0, {
    screen::text_down( 1,  1,  5, kShade, kShade80),
    screen::text_down( 6,  1,  2, kShade, kShade33),
    screen::text_down( 6, 49,  2, kShade, kShade32),
    screen::text_down( 8,  1, 11, kShade, kShade21),
    screen::text_down( 8, 60, 11, kShade, kShade21),
    screen::text_down(19,  1,  7, kShade, kShade80),
    screen::box      ( 6, 34,  3, 15, kLine, screen::Line::kSingle),   // the title box, standing on
    screen::box      ( 8, 22, 11, 38, kLine, screen::Line::kSingle),   // the menu box
    screen::divider_down( 8, 41, 11,  kLine, screen::Line::kSingle),   // by name | by state
    screen::text     ( 7, 36,     kGrey,  "Select View"),
    screen::text     (10, 24,     kGrey,  "("),
    screen::text     (10, 25,     kWhite, "By Last Name"),
    screen::text     (10, 37,     kGrey,  ")"),
    screen::text     (10, 47,     kGrey,  "("),
    screen::text     (10, 48,     kWhite, "By State"),
    screen::text     (10, 56,     kGrey,  ")"),
    screen::hidden   (10, 57).named(screen::kFirstStop),
    screen::hidden   (10, 57).named(screen::kPreMenuStop),
    screen::menu     (10, 57, choice.span(), screen::kWrap, {
      {12, 28, " Senate ",       kItem, kSelected, S_NAME_TAB},
      {12, 45, " Senate (St) ",  kItem, kSelected, S_ST_TABLE},
      {14, 28, " House ",        kItem, kSelected, R_NAM_TAB},
      {14, 46, " House (St) ",   kItem, kSelected, R_ST_TAB},
      {16, 29, " Both ",         kItem, kSelected, A_NAME_TAB},
      {16, 46, " Both (St) ",    kItem, kSelected, A_ST_TABLE},
    }).named(screen::kMenuField),
  }, "MBR_MNU"};
  // clang-format on
  screen::menu_cycle(s, choice.span());
}
