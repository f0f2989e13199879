// The members menu: picks one of the six member lists, by name or by state.

#include <string>
#include <string_view>

#include "browse/browses.h"
#include "menus/menus.h"
#include "screen/menu_cycle.h"
#include "screen/screen.h"
#include "store/globals.h"

namespace {

constexpr screen::Color kShade = 0x08;     // dark grey on black
constexpr screen::Color kLine = 0x01;      // blue on black
constexpr screen::Color kGrey = 0x07;      // light grey on black
constexpr screen::Color kWhite = 0x0F;     // white on black
constexpr screen::Color kItem = 0x0E;      // yellow on black
constexpr screen::Color kSelected = 0x4E;  // yellow on red

std::string repeated(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// The half-block shading round the two boxes, and the boxes' long lines.
const std::string kShade80 = repeated("▐", 80);
const std::string kShade33 = repeated("▐", 33);
const std::string kShade32 = repeated("▐", 32);
const std::string kShade21 = repeated("▐", 21);
const std::string kTitleTop = "┌" + repeated("─", 13) + "┐";
const std::string kMenuTop =
    "┌" + repeated("─", 11) + "┴" + repeated("─", 6) + "┬" + repeated("─", 6) + "┴" + repeated("─", 10) + "┐";
const std::string kMenuBottom = "└" + repeated("─", 18) + "┴" + repeated("─", 17) + "┘";

}  // namespace

void MBR_MNU() {
  static store::Text<32> choice;
  // clang-format off
  static const screen::Screen s = {25, 80, 0x07, 0, 0, {
    screen::text_down( 1,  1,  5, kShade, kShade80),
    screen::text_down( 6,  1,  2, kShade, kShade33),
    screen::text_down( 6, 49,  2, kShade, kShade32),
    screen::text_down( 8,  1, 11, kShade, kShade21),
    screen::text_down( 8, 60, 11, kShade, kShade21),
    screen::text_down(19,  1,  7, kShade, kShade80),
    screen::text     ( 6, 34,     kLine,  kTitleTop),
    screen::text     ( 7, 34,     kLine,  "│"),
    screen::text     ( 7, 48,     kLine,  "│"),
    screen::text     ( 7, 36,     kGrey,  "Select View"),
    screen::text     ( 8, 22,     kLine,  kMenuTop),
    screen::text_down( 9, 22,  9, kLine,  "│"),
    screen::text_down( 9, 41,  9, kLine,  "│"),
    screen::text_down( 9, 59,  9, kLine,  "│"),
    screen::text     (18, 22,     kLine,  kMenuBottom),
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
