#pragma once
// The cycle of a message page: a hidden first-field stop, the prompt (a
// pause field) and a hidden stop after it. Enter at the prompt calls the
// next page of the chain; Esc leaves the page.

#include "screen/screen.h"

namespace pages {

// Runs the page `s`. `next` is the page that Enter at the prompt shows;
// nullptr on the last page, where Enter blanks the screen and restarts the
// main menu.
void message_page(const screen::Screen& s, screen::Procedure next);

}  // namespace pages
