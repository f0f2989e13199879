#pragma once
// The real terminal: a screen::Backend on ncursesw.
//
//   auto term = screen::make_terminal_backend();
//   if (!term) { print screen::terminal_error(); exit }
//   screen::set_backend(term.get());
//   screen::run(FIRST);
//   term.reset();   // gives the terminal back (so does any way out)
//
// While it lives the terminal is in the program's mode; destroying it, a
// Ctrl+C, SIGTERM, SIGHUP or a crash gives the terminal back as it was.
// Ctrl+C, SIGTERM and SIGHUP end the program at its next key read by
// screen::end_program(), so windows close and files are left as on a normal
// end; terminal_signal() then names the signal. Ctrl+Z suspends, and the
// screen is drawn again on resuming.

#include <memory>
#include <string>

#include "screen/backend.h"

namespace screen {

// Null when standard input and output are not a terminal or the terminal
// type is unknown; terminal_error() says why.
std::unique_ptr<Backend> make_terminal_backend();
std::string terminal_error();

// The signal (SIGINT, SIGTERM, SIGHUP) that ended the program, 0 if none.
int terminal_signal();

}  // namespace screen
