#pragma once
// The cycle of a message page: a hidden first-field stop (kFirstStop), the
// prompt, a pause field (kPrompt), and a hidden stop after it
// (kAfterPrompt). Enter at the prompt calls the next page of the chain; Esc
// leaves the page.

#include <string_view>

#include "screen/screen.h"

namespace pages {

inline constexpr std::string_view kFirstStop = "first";
inline constexpr std::string_view kPrompt = "prompt";
inline constexpr std::string_view kAfterPrompt = "after prompt";

// Runs the page `s`. `next` is the page that Enter at the prompt shows;
// nullptr on the last page, where Enter blanks the screen and restarts the
// procedure given to set_restart() (pages/pages.h).
void message_page(const screen::Screen& s, screen::Procedure next);

}  // namespace pages
