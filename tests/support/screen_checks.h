#pragma once
// Checks of the headless screen: a text and its colour at a spot, and the
// ways out of a procedure.

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>

#include "tests/support/harness.h"

struct Spot {
  int row, col;
  std::string_view text;  // UTF-8
  int color;
};

inline int columns_of(std::string_view utf8) {
  int n = 0;
  for (unsigned char c : utf8) n += (c & 0xC0) != 0x80;
  return n;
}

// Every cell of the spot shows its text in its colour.
inline void expect_spot(const Harness& h, const Spot& s) {
  SCOPED_TRACE("at row " + std::to_string(s.row) + ", column " + std::to_string(s.col));
  const int width = columns_of(s.text);
  EXPECT_EQ(h.text(s.row, s.col, width), s.text);
  for (int c = s.col; c < s.col + width; ++c) EXPECT_EQ(h.color(s.row, c), s.color) << "column " << c;
}

// Each way (key names as Harness::keys takes them) ends the procedure,
// started afresh for each, without a beep.
inline void expect_each_way_out(screen::Procedure proc, std::initializer_list<const char*> ways) {
  for (const char* keys : ways) {
    SCOPED_TRACE(keys);
    Harness h;
    h.start(proc);
    h.keys(keys);
    EXPECT_TRUE(h.finished());
    EXPECT_EQ(h.beeps(), 0);
  }
}
