// The committees menu: the members of a Senate, House or joint committee,
// of a committee of any chamber (A_COM_TAB), or the committees of one member.

#include <string>

#include "menus/menus.h"
#include "screen/menu_cycle.h"
#include "screen/screen.h"
#include "state/globals.h"
#include "store/records.h"
#include "tables/tables.h"

namespace {

constexpr screen::Color kShade = 0x08;     // dark grey on black
constexpr screen::Color kLine = 0x01;      // blue on black
constexpr screen::Color kTitle = 0x0F;     // white on black
constexpr screen::Color kItem = 0x0E;      // yellow on black
constexpr screen::Color kSelected = 0x4E;  // yellow on red

// The half-block shading round the box.
const std::string kShadeFull = screen::repeated("▐", 80);
const std::string kShadeLeft = screen::repeated("▐", 33);
const std::string kShadeRight = screen::repeated("▐", 31);

}  // namespace

void COMM_TYPE() {
  static state::Text<32> choice;
  // clang-format off
  static const screen::Screen s = {25, 80, 0x07, 0, 0, {
    screen::text_down( 1,  1,  5, kShade, kShadeFull),
    screen::text_down( 6,  1, 15, kShade, kShadeLeft),
    screen::text_down( 6, 50, 15, kShade, kShadeRight),
    screen::text_down(21,  1,  5, kShade, kShadeFull),
    screen::box      ( 6, 34, 15, 16, kLine, screen::Line::kSingle, {.top = {36, 46}}),
    screen::divider  (16, 34, 16, kLine, screen::Line::kSingle),
    screen::text     ( 6, 36,     kTitle, "Select View"),
    screen::hidden   ( 6, 47).named(screen::kFirstStop),
    screen::hidden   ( 6, 47).named(screen::kPreMenuStop),
    screen::menu     ( 6, 47, choice.span(), screen::kWrap, {
      { 8, 37, " Senate ",     kItem, kSelected, SEN_COM_TAB},
      {10, 38, " House ",      kItem, kSelected, H_COM_TAB},
      {12, 38, " Joint ",      kItem, kSelected, J_COM_TAB},
      {14, 39, " All ",        kItem, kSelected, A_COM_TAB},
      {18, 36, " One Member ", kItem, kSelected, VIEW_COMMS},
    }).named(screen::kMenuField),
  }, "COMM_TYPE"};
  // clang-format on
  screen::menu_cycle(s, choice.span());
}

void A_COM_TAB() {
  G_HSJ = " ";  // the lookup offers the committees of every chamber
  GET_COM();
  // The committee the buffer holds now, picked or not, names the view.
  const std::string hsj = store::COM.HSJ.str();
  G_HSJ = hsj;
  G_COM_CHOSEN = 1;  // the view does not look it up again
  if (hsj == "H") {
    H_COM_TAB();
  } else if (hsj == "S") {
    SEN_COM_TAB();
  } else if (hsj == "J") {
    J_COM_TAB();
  }
  G_COM_CHOSEN = 0;
}
