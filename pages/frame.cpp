// The screen service takes text as UTF-8 (a lone byte that is not part of a
// UTF-8 sequence counts as code page 437), so the line characters are written
// as UTF-8: raw code page 437 pairs such as ─┤ would read as one letter.

#include "pages/frame.h"

namespace pages::frame {

namespace {
constexpr std::string_view kHorizontal = "─";
}  // namespace

std::string border(std::string_view left, std::string_view right, int gap_from, int gap_to) {
  std::string s(left);
  for (int col = 2; col <= 79; ++col) {
    const bool gap = gap_from > 0 && col >= gap_from && col <= gap_to;
    s += gap ? std::string_view(" ") : kHorizontal;
  }
  s += right;
  return s;
}

const std::string kTop = border("┌", "┐");
const std::string kTopTitled = border("┌", "┐", 33, 49);
const std::string kBottom = border("└", "┘", 34, 48);
const std::string kBottomWide = border("└", "┘", 30, 50);
const std::string kDivider = border("├", "┤");
const std::string kSide = "│";

}  // namespace pages::frame
