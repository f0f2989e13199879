#pragma once
// What the six member lists share: the frame (a single-line box round the
// 25-row window, a divider across row 22) and the key hints of rows 23-24.

#include <string>
#include <string_view>

namespace browse {

// The lines of a box `width` columns wide.
struct Frame {
  explicit Frame(int width);
  std::string top, divider, bottom;
};

inline constexpr std::string_view kHintAdd = "Ins to Add                               Enter to Change";
inline constexpr std::string_view kHintDelete = "Del to Delete                                Esc to Exit";

}  // namespace browse
