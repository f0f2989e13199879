// The main menu: the flag, the motto line and the six items. It is the first
// screen of the run; when it returns the program ends.

#include <string>

#include "menus/menus.h"
#include "pages/pages.h"
#include "screen/menu_cycle.h"
#include "state/globals.h"
#include "store/store.h"

namespace {

using screen::MenuItem;

// Colour bytes of the flag and the menu.
constexpr screen::Color kTitle = 0x0E;      // yellow on black
constexpr screen::Color kPole = 0x07;       // light grey blocks
constexpr screen::Color kFinial = 0x7E;     // yellow blocks on light grey
constexpr screen::Color kUnion = 0x1F;      // white asterisks on blue
constexpr screen::Color kUnionText = 0x1B;  // light cyan on blue
constexpr screen::Color kWhite = 0x0F;      // white stripe blocks
constexpr screen::Color kRed = 0x04;        // red stripe blocks
constexpr screen::Color kMotto = 0x0D;      // light magenta on black
constexpr screen::Color kItem = 0x4F;       // white on red
constexpr screen::Color kItemBar = 0x70;    // black on light grey
constexpr screen::Color kGodBar = 0x4E;     // yellow on red

// Without colours the flag's blocks show as one light field, like reverse
// video: there the items show in reverse video and the one under the bar in
// normal video, as a list's bar does on its light area, so that it is the
// one that stands out. GOD stands on black, so its bar is reverse video.
struct ItemLooks {
  screen::Color item, bar, god, god_bar;
};
constexpr ItemLooks kColorLooks = {kItem, kItemBar, kMotto, kGodBar};
constexpr ItemLooks kMonoLooks = {0x70, 0x0F, kMotto, 0x70};

// Texts are UTF-8 for the screen service.
const std::string kBlocks3 = screen::repeated("█", 3);
const std::string kBeside = screen::repeated("█", 31);  // stripe beside the blue field, columns 42..72
const std::string kBelow = screen::repeated("█", 59);   // stripe below it, columns 14..72

std::string stars(int offset) {  // 28 columns, an asterisk in every other one
  std::string s(28, ' ');
  for (std::size_t i = static_cast<std::size_t>(offset); i < s.size(); i += 2) s[i] = '*';
  return s;
}
const std::string kStarsA = stars(0);
const std::string kStarsB = stars(1);

state::Text<32> main_choice;  // the menu field's variable

screen::Screen make_main_screen(const ItemLooks& look) {
  // clang-format off
  return {25, 80, 0x07, 0, 0, {
    screen::text     ( 2, 33,         kTitle,  "M A I N    M E N U"),
    screen::text     ( 3, 11,         kFinial, kBlocks3),
    screen::text_down( 4, 11, 22,     kPole,   kBlocks3),
    screen::area     ( 5, 14,  8, 28, kUnion),
    screen::text     ( 5, 14,         kUnion,  kStarsA),
    screen::text     ( 6, 14,         kUnion,  kStarsB),
    screen::text     ( 7, 14,         kUnion,  kStarsA),
    screen::text     ( 8, 14,         kUnion,  kStarsB),
    screen::text     ( 9, 14,         kUnion,  kStarsA),
    screen::text     (10, 14,         kUnion,  kStarsB),
    screen::text     (11, 14,         kUnion,  kStarsA),
    screen::text     (12, 14,         kUnion,  kStarsB),
    screen::text     ( 5, 42,         kWhite,  kBeside),
    screen::text     ( 6, 42,         kRed,    kBeside),
    screen::text     ( 7, 42,         kWhite,  kBeside),
    screen::text     ( 8, 42,         kRed,    kBeside),
    screen::text     ( 9, 42,         kWhite,  kBeside),
    screen::text     (10, 42,         kRed,    kBeside),
    screen::text     (11, 42,         kWhite,  kBeside),
    screen::text     (12, 42,         kRed,    kBeside),
    screen::text     (13, 14,         kWhite,  kBelow),
    screen::text     (14, 14,         kRed,    kBelow),
    screen::text     (15, 14,         kWhite,  kBelow),
    screen::text     (16, 14,         kRed,    kBelow),
    screen::text     (17, 14,         kWhite,  kBelow),
    screen::text     (18, 14,         kRed,    kBelow),
    screen::text     ( 6, 17,         kUnionText, "LAWMAKER DESK ver 1.1"),
    screen::text     ( 9, 23,         kUnionText, "The 104th"),
    screen::text     (11, 17,         kUnionText, "United States Congress"),
    screen::text     (22, 53,         kMotto,  "In"),
    screen::text     (22, 60,         kMotto,  "We Trust"),
    screen::hidden   (22, 68).named(screen::kFirstStop),
    screen::hidden   (22, 68).named(screen::kPreMenuStop),
    screen::menu     (22, 68, main_choice.span(), screen::kWrap, {
      MenuItem{ 8, 53, " Members ",    look.item, look.bar,     MBR_MNU},
      MenuItem{10, 52, " Committees ", look.item, look.bar,     COMM_TYPE},
      MenuItem{12, 52, " Print Menu ", look.item, look.bar,     PRINT_MENU},
      MenuItem{14, 54, " About ",      look.item, look.bar,     ABOUT},
      MenuItem{16, 55, " Quit ",       look.item, look.bar,     nullptr, screen::kLeaves},
      MenuItem{22, 56, "GOD",          look.god,  look.god_bar, GOD_FORM},
    }).named(screen::kMenuField),
  }, "MAIN"};
  // clang-format on
}

const screen::Screen& main_screen() {
  static const screen::Screen color = make_main_screen(kColorLooks);
  static const screen::Screen mono = make_main_screen(kMonoLooks);
  return screen::monochrome() ? mono : color;
}

// An interrupted form's write is undone before the menu reads a key.
void roll_back_interrupted_write() { store::rollback("TRANSACT"); }

}  // namespace

void MAIN() {
  pages::set_restart(MAIN);
  screen::menu_cycle(main_screen(), main_choice.span(), roll_back_interrupted_write);
}
