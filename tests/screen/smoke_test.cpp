/*
 * Runs one small window from opening to leaving under the Harness: the fixed text and the entry
 * field appear in their colours, typed letters reach the field, and the alert key ends the
 * program.
 */
#include <gtest/gtest.h>

#include "screen/keys.h"
#include "screen/screen.h"
#include "tests/support/harness.h"

namespace {

void hello() {
  static char var[6] = "     ";
  // clang-format off
  static const screen::Screen s = {5, 20, 0x1F, 3, 10, {
    screen::text  (1, 2, 0x1E, "Hello"),
    screen::hidden(2, 2),
    screen::entry (3, 2, 5, std::span<char>(var, 5), 0x70),
  }, "HELLO"};
  // clang-format on
  screen::Window w(s);
  for (;;) {
    screen::clear_alerts();
    screen::alert(key::CtrlEsc);
    screen::accept();
    if (screen::keycode() == key::CtrlEsc) return;
    if (screen::field() == 1 && screen::keycode() == key::Esc) return;
  }
}

TEST(Smoke, OpensTypesAndLeaves) {
  Harness h;
  h.start(hello);
  EXPECT_EQ(h.text(3, 11, 5), "Hello");
  EXPECT_EQ(h.color(3, 11), 0x1E);
  h.type("ab");
  EXPECT_EQ(h.text(5, 11, 5), "ab   ");
  EXPECT_EQ(h.color(5, 11), 0x70);
  h.keys("C-Esc");
  EXPECT_TRUE(h.finished());
  // Returning from hello destroys its Window, which takes the text off the screen.
  EXPECT_EQ(h.text(3, 11, 5), "     ");
}

}  // namespace
