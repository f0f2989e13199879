// G_ACTION tells a page whether the page it called was completed: a page
// calls the next with G_ACTION 2 and finds it unchanged when the user left
// that page with Esc or Ctrl+Esc; 3 at the prompt means "return instead of
// going on", and the page answers it with 0.

#include "pages/page_cycle.h"

#include "menus/menus.h"
#include "screen/keys.h"
#include "store/globals.h"

namespace pages {

namespace {
constexpr int kFirstField = 1;
constexpr int kPrompt = 2;
constexpr int kAfterPrompt = 3;
}  // namespace

void message_page(const screen::Screen& s, screen::Procedure next) {
  screen::Window window(s);
  screen::hide_cursor();
  screen::display();

  for (;;) {
    const screen::Pass pass = screen::accept_pass();
    if (pass == screen::Pass::kLeave) return;
    if (pass == screen::Pass::kAgain) continue;
    const int k = screen::keycode();
    switch (screen::field()) {
      case kFirstField:
        if (k == key::Esc) return;
        break;
      case kPrompt:
        if (k != key::Enter && k != key::CtrlEnter && k != 0) {
          screen::beep();
          screen::select(kPrompt);
        }
        break;
      case kAfterPrompt:
        if (G_ACTION == 3) {
          G_ACTION = 0;
          return;
        }
        G_ACTION = 2;
        if (next == nullptr) {
          screen::blank();
          screen::restart(MAIN);
        }
        next();
        if (G_ACTION == 0) return;
        screen::select(kPrompt);
        break;
      default:
        break;
    }
  }
}

}  // namespace pages
