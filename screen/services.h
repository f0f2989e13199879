#pragma once
// The keyboard and the clock, the stop box, program control, help and the printer.

#include <string>
#include <string_view>
#include <vector>

#include "screen/items.h"

namespace screen {

// Keys (screen/keys.h names them) and the clock.
int peek_key();                     // 0 when none waiting
int peek_key(int wait_hundredths);  // waits at most that long for a key to arrive
int wait_key();
long hundredths();  // time of day in hundredths of a second

// The stop box: returns when the user continues (Enter, Ctrl+Enter); Esc,
// Ctrl+Esc or Ctrl+Q end the program. The box has room for 46 characters of
// the message; the whole message, and the reason the caller gives (the
// system's, where it gave one), is kept for stop_reports().
void stop(std::string_view message, std::string_view reason = {});

// Each stop box of the run, once: "MESSAGE (REASON)", UTF-8, with control
// and direction characters escaped (\x1b, \u202e). The program writes
// them to standard error once the terminal is given back.
std::vector<std::string> stop_reports();

// Program control. run() calls the procedure and returns when it returns,
// when the program is ended (stop box, device-error Abort) or after the
// procedure named by a restart returns.
void run(Procedure first);
[[noreturn]] void restart(Procedure proc);
[[noreturn]] void end_program();
// Ends the program as end_program() does, because the user gave it up
// (Abort in the device-error prompt); aborted() tells the caller of run().
[[noreturn]] void abort_program();
bool aborted();

// Help: the file named at start-up; F1 and Shift+F1 show the topic of the
// innermost window. A name without a folder is looked for in the current
// directory and then in each of `folders`.
void set_help_file(std::string_view name, std::vector<std::string> folders = {});

// The standard printer: raw bytes to the spooler or to LAWDESK_PRINTER.
// A failing write raises the device-error prompt; false when it failed.
bool printer_write(std::string_view bytes);

}  // namespace screen
