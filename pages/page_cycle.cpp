// G_ACTION tells a page whether the page it called was completed: a page
// calls the next with G_ACTION 2 and finds it unchanged when the user left
// that page with Esc or Ctrl+Esc; 3 at the prompt means "return instead of
// going on", and the page answers it with 0.

#include "pages/page_cycle.h"

#include "pages/pages.h"
#include "screen/keys.h"
#include "state/globals.h"

namespace pages {

namespace {
screen::Procedure restart_target = nullptr;
}  // namespace

void set_restart(screen::Procedure target) { restart_target = target; }

void message_page(const screen::Screen& s, screen::Procedure next) {
  screen::Window window(s);
  screen::hide_cursor();
  screen::display();

  screen::cycle([&] {
    const std::string_view f = screen::field_name();
    const int k = screen::keycode();
    if (f == kFirstStop) return k == key::Esc ? screen::Step::kReturn : screen::Step::kGoOn;
    if (f == kPrompt) {
      if (k != key::Enter && k != key::CtrlEnter && k != 0) {
        screen::beep();
        screen::select(kPrompt);
      }
      return screen::Step::kGoOn;
    }
    if (f != kAfterPrompt) return screen::Step::kGoOn;
    if (G_ACTION == action::kDelete) {
      G_ACTION = action::kNone;
      return screen::Step::kReturn;
    }
    G_ACTION = action::kChange;
    if (next == nullptr) {
      screen::blank();
      if (restart_target == nullptr) return screen::Step::kReturn;
      screen::restart(restart_target);
    }
    next();
    if (G_ACTION == action::kNone) return screen::Step::kReturn;
    screen::select(kPrompt);
    return screen::Step::kGoOn;
  });
}

}  // namespace pages
