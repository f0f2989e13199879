#pragma once
// Text made safe to print on a terminal: what a value read from a file may
// hold that a terminal would take as a command, or that would change how
// the rest of the line reads, is written as an escape instead, as ls and
// git show such names:
//   control characters (U+0000-U+001F, U+007F, U+0080-U+009F)   \x1b, \x7f, \u0085
//   bidirectional controls (U+061C, U+200E, U+200F,               \u202e
//   U+202A-U+202E, U+2066-U+2069) and the line and paragraph
//   separators U+2028, U+2029
//   bytes that are not UTF-8                                      \xc3
// Everything else, backslashes included, stands as it is.

#include <string>
#include <string_view>

namespace text {

std::string escaped(std::string_view utf8);

}  // namespace text
