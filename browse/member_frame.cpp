/*
 * Joins corner and middle pieces into a box's three horizontal lines.
 */
#include "browse/member_frame.h"

namespace browse {

namespace {
std::string line(std::string_view left, std::string_view middle, std::string_view right, int width) {
  std::string s(left);
  // Counting starts at 2 for the corners: width 80 takes 78 middles.
  for (int i = 2; i < width; ++i) s += middle;
  return s + std::string(right);
}
}  // namespace

Frame::Frame(int width)
    : top(line("┌", "─", "┐", width)),
      divider(line("├", "─", "┤", width)),
      bottom(line("└", "─", "┘", width)) {}

}  // namespace browse
