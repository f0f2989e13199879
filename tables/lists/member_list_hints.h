#pragma once
// What the six member lists share besides their frame (a box round the
// 25-row window and a divider across row 22): the key hints of rows 23-24.

#include <string_view>

namespace browse {

inline constexpr std::string_view kHintAdd = "Ins to Add                               Enter to Change";
inline constexpr std::string_view kHintDelete = "Del to Delete                                Esc to Exit";

}  // namespace browse
