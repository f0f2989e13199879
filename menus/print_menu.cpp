// The print menu: picks one of the three member listings.

#include <string>

#include "menus/menu_cycle.h"
#include "menus/menus.h"
#include "reports/reports.h"
#include "screen/screen.h"
#include "store/globals.h"

namespace {

// Code page 437 characters of the screen.
constexpr char kHalfBlock = '\xDE';  // right half block
constexpr std::string_view kTopLeft = "\xDA", kTopRight = "\xBF";
constexpr std::string_view kBottomLeft = "\xC0", kBottomRight = "\xD9";
constexpr std::string_view kVertical = "\xB3";

constexpr screen::Color kShade = 0x08;      // dark grey on black
constexpr screen::Color kLine = 0x01;       // blue on black
constexpr screen::Color kTitle = 0x0F;      // white on black
constexpr screen::Color kItem = 0x0E;       // yellow on black
constexpr screen::Color kSelected = 0x4E;   // yellow on red

const std::string kShadeRow(80, kHalfBlock);
const std::string kHorizontal(23, '\xC4');

}  // namespace

void PRINT_MENU() {
  static store::Text<32> choice;
  // clang-format off
  static const screen::Screen s = {25, 80, 0x07, 0, 0, {
    screen::text_down( 1,  1, 25, kShade, kShadeRow),
    screen::area     (10, 30,  7, 23,     0x00),
    screen::text     ( 9, 29,     kLine,  kTopLeft),
    screen::text     ( 9, 30,     kLine,  kHorizontal),
    screen::text     ( 9, 53,     kLine,  kTopRight),
    screen::text_down(10, 29,  7, kLine,  kVertical),
    screen::text_down(10, 53,  7, kLine,  kVertical),
    screen::text     (17, 29,     kLine,  kBottomLeft),
    screen::text     (17, 30,     kLine,  kHorizontal),
    screen::text     (17, 53,     kLine,  kBottomRight),
    screen::text     ( 9, 37,     kLine,  "["),
    screen::text     ( 9, 38,     kTitle, " Print "),
    screen::text     ( 9, 45,     kLine,  "]"),
    screen::hidden   (10, 42),                                // first-field stop
    screen::hidden   (10, 42),                                // pre-menu stop
    screen::menu     (10, 42, choice.span(), screen::kWrap, {
      {11, 35, " All Senators ",         kItem, kSelected},
      {13, 31, " All Representatives ",  kItem, kSelected},
      {15, 33, " All Congressmen ",      kItem, kSelected},
    }),
  }, "PRINT_MENU"};
  static const menus::Action actions[] = {
    {.call = PRINT_SENS},
    {.call = PRINT_REPS},
    {.call = PRINT_ALL},
  };
  // clang-format on
  menus::menu_cycle(s, choice.span(), actions);
}
