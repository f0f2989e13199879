#include "pages/frame.h"

namespace pages::frame {

namespace {
constexpr char kHorizontal = '\xC4';
constexpr char kVertical = '\xB3';
constexpr char kTopLeft = '\xDA';
constexpr char kTopRight = '\xBF';
constexpr char kBottomLeft = '\xC0';
constexpr char kBottomRight = '\xD9';
constexpr char kTeeLeft = '\xC3';
constexpr char kTeeRight = '\xB4';
}  // namespace

std::string border(char left, char right, int gap_from, int gap_to) {
  std::string s(80, kHorizontal);
  s.front() = left;
  s.back() = right;
  for (int col = gap_from; gap_from > 0 && col <= gap_to; ++col) s[static_cast<std::size_t>(col - 1)] = ' ';
  return s;
}

const std::string kTop = border(kTopLeft, kTopRight);
const std::string kTopTitled = border(kTopLeft, kTopRight, 33, 49);
const std::string kBottom = border(kBottomLeft, kBottomRight, 34, 48);
const std::string kBottomWide = border(kBottomLeft, kBottomRight, 30, 50);
const std::string kDivider = border(kTeeLeft, kTeeRight);
const std::string kSide(1, kVertical);

}  // namespace pages::frame
