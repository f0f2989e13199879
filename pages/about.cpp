// The about page: the program's title, a credits and contact block and a
// notice on updates. It runs the menu cycle with one item that nobody sees,
// so that Enter, Esc, Ctrl+Esc and Ctrl+Enter all lead back to the caller.

#include <string>

#include "pages/page_text.h"
#include "pages/pages.h"
#include "screen/menu_cycle.h"
#include "state/globals.h"

namespace {

namespace tx = pages::text;
using screen::area;
using screen::kNoColor;
using screen::text;

const std::string kRule(36, '-');
state::Text<32> about_choice;

const screen::Screen& about_screen() {
  // clang-format off
  static const screen::Screen s = {25, 80, 0x1F, 1, 1, {
    area  ( 1, 45, 13, 36, 0x4F),                   // top right panel
    area  (14,  1, 12, 44, 0x4F),                   // contact block panel
    area  (17,  2,  4,  7, 0x4E),                   // contact labels
    area  ( 4, 58,  7, 13, 0x47),                   // version notice
    area  (22,  4,  4, 37, 0x47),                   // rule and assistance lines
    area  (15,  3,  1, 35, 0x47),                   // corrections line
    area  (17, 23,  1, 20, 0x47),                   // contact remark
    area  (20, 23,  1, 10, 0x47),                   // contact remark
    area  (15,  8,  1, 11, 0x4A),                   // highlighted word
    area  (15, 49,  9, 29, 0x17),                   // update notice panel
    area  ( 1,  1, 13, 44, 0x17),                   // title panel
    area  ( 2, 10,  4, 19, 0x1F),                   // title block
    area  ( 4, 14,  1, 11, 0x17),                   // version line
    area  ( 6, 10,  1, 19, 0x1E),                   // congress line
    area  ( 2, 13,  1, 14, 0x1E),                   // product name
    text  ( 2, 13, kNoColor, "LAWMAKER DESK"),
    text  ( 4, 14, kNoColor, "version 1.1"),
    text  ( 4, 58, kNoColor, "This Version"),
    text  ( 6, 10, kNoColor, "104th U.S. Congress"),
    text  ( 6, 63, kNoColor, "is"),
    text  ( 8, 58, kNoColor, "Free Software"),
    text  (10, 62, kNoColor, "Enjoy!"),
    text  (10,  8, kNoColor, tx::kAboutAuthor),
    text  (11, 13, kNoColor, tx::kAboutStreet),
    text  (12, 13, kNoColor, tx::kAboutTown),
    text  (15,  3, kNoColor, tx::kAboutCorrections),
    text  (17,  3, kNoColor, tx::kAboutPhoneLabel),
    text  (17, 10, kNoColor, tx::kAboutPhone),
    text  (17, 23, kNoColor, tx::kAboutPhoneRemark),
    text  (18,  5, kNoColor, tx::kAboutFaxLabel),
    text  (18, 10, kNoColor, tx::kAboutFax),
    text  (19,  4, kNoColor, tx::kAboutMailLabel),
    text  (19, 10, kNoColor, tx::kAboutMail),
    text  (20,  5, kNoColor, tx::kAboutBbsLabel),
    text  (20, 10, kNoColor, tx::kAboutBbs),
    text  (20, 23, kNoColor, tx::kAboutBbsRemark),
    text  (22,  4, 0x48,     kRule),
    text  (24,  4, kNoColor, tx::kAboutAssist1),
    text  (25,  4, kNoColor, tx::kAboutAssist2),
    text  (15, 50, kNoColor, tx::kAboutUpdates1),
    text  (17, 49, kNoColor, tx::kAboutUpdates2),
    text  (19, 50, kNoColor, tx::kAboutUpdates3),
    text  (21, 50, kNoColor, tx::kAboutUpdates4),
    text  (23, 49, kNoColor, tx::kAboutUpdates5),
    screen::hidden(25, 39).named(screen::kFirstStop),
    screen::hidden(25, 39).named(screen::kPreMenuStop),
    screen::menu  (25, 39, about_choice.span(), screen::kWrap, {
      // an item nobody sees
      screen::MenuItem{13, 79, "rt", 0x44, 0x00, nullptr, screen::kLeaves},
    }).named(screen::kMenuField),
  }, "ABOUT"};
  // clang-format on
  return s;
}

}  // namespace

void ABOUT() { screen::menu_cycle(about_screen(), about_choice.span()); }
