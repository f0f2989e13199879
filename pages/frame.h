#pragma once
// The single-line box of the message pages (UTF-8 line characters):
// top and bottom borders (with a gap for a title or the prompt), the
// full-width divider joined to the sides with T-pieces, and the side line.

#include <string>
#include <string_view>

namespace pages::frame {

extern const std::string kTop;         // unbroken top border
extern const std::string kTopTitled;   // top border blank in columns 33..49
extern const std::string kBottom;      // bottom border blank in columns 34..48
extern const std::string kBottomWide;  // bottom border blank in columns 30..50
extern const std::string kDivider;     // row divider
extern const std::string kSide;        // one side character

// An 80-column border: `left` in column 1, `right` in column 80, horizontal
// line between, blanks in columns gap_from..gap_to (none when 0).
std::string border(std::string_view left, std::string_view right, int gap_from = 0, int gap_to = 0);

}  // namespace pages::frame
