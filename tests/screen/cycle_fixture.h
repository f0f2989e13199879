#pragma once
// A small procedure of the tests' own that runs the accept cycle over a
// screen the test names and logs every accept: field number, key code,
// choice and next field. Field 1 is taken to be the first-field stop (Esc on
// it leaves); a test adds its own handling through `on_field`.

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "screen/keys.h"
#include "screen/screen.h"

namespace cycle {

struct Step {
  int field, key, choice, next;
  bool operator==(const Step&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Step& s) {
  return os << "{field " << s.field << ", " << key::name(s.key) << ", choice " << s.choice << ", next "
            << s.next << "}";
}

inline const screen::Screen* g_screen = nullptr;
inline std::vector<Step> g_log;
inline std::function<void()> g_before;    // after the screen opens
inline std::function<bool()> g_on_field;  // after each accept; true leaves

inline void reset(const screen::Screen& s) {
  g_screen = &s;
  g_log.clear();
  g_before = nullptr;
  g_on_field = nullptr;
}

inline void run_cycle() {
  screen::Window w(*g_screen);
  screen::hide_cursor();
  if (g_before) g_before();
  for (;;) {
    screen::clear_alerts();
    screen::alert(key::CtrlEsc);
    screen::alert(key::CtrlEnter);
    screen::accept();
    g_log.push_back({screen::field(), screen::keycode(), screen::choice(), screen::next_field()});
    if (screen::keycode() == key::CtrlEsc) return;
    if (screen::keycode() == key::CtrlEnter) {
      screen::update();
      screen::select_current();
      screen::select_all();
      continue;
    }
    if (screen::field() == 1 && screen::keycode() == key::Esc) return;
    if (g_on_field && g_on_field()) return;
  }
}

inline Step last() { return g_log.empty() ? Step{-1, -1, -1, -1} : g_log.back(); }

// The hidden pre-field stop at field 2: Esc goes back to the first-field
// stop, anything else on to field 3.
inline bool pre_field_stop() {
  if (screen::field() == 2) screen::select(screen::keycode() == key::Esc ? 1 : 3);
  return false;
}

inline std::string text_of(std::span<const char> v) { return std::string(v.data(), v.size()); }

}  // namespace cycle
