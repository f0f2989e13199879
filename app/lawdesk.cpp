// Start-up: the screen is prepared, the help file named and the three data
// files opened one after another. A missing file is created empty and key
// files that must be rebuilt are rebuilt; any other failure, and a failed
// create or rebuild, ends in a stop box that only lets the user quit.

#include "app/lawdesk.h"

#include <string>

#include "app/shared_files.h"
#include "menus/menus.h"
#include "screen/screen.h"
#include "state/globals.h"
#include "store/records.h"

namespace {

bool opened = false;

// The line goes to the terminal at once (a look at the keyboard shows the
// screen as it stands), so that a long rebuild is seen while it runs.
void status_line(const std::string& text) {
  screen::show(1, 1, screen::center(text, 80));
  screen::peek_key();
}

// Continuing the stop box only shows it again; Esc ends the program. The
// store's reason goes with the message to the report of the run.
[[noreturn]] void stop_for_good(const std::string& message) {
  const std::string reason(store::detail());
  for (;;) screen::stop(message, reason);
}

}  // namespace

namespace app {
bool files_opened() { return opened; }
}  // namespace app

void G_OPENFILES2(store::File& f) {
  const state::Text<64> file_name(store::name(f));
  const std::string name = file_name.trimmed();
  // The status line, row 25, stands in a window of its own, so that a
  // terminal of 24 rows shows it too.
  // clang-format off
  static const screen::Screen line = {1, 80, 0x07, 25, 1, {}, "MAIN"};
  // clang-format on
  const screen::Window status(line);
  status_line("OPENING FILE: " + name);
  // The forms write the file: one that may only be read stops here, not
  // at the first write.
  if (store::open(f) && store::writable(f)) return;

  switch (store::errorcode()) {
    case store::kKeyFileMustBeRebuilt:
      screen::set_colors(0, 7);
      status_line("REBUILDING KEY FILES FOR " + name);
      if (!store::build(f))
        stop_for_good("Cannot Build " + name + " - Error: " + std::string(store::error()));
      if (!store::writable(f))
        stop_for_good("Cannot Open " + name + " - Error: " + std::string(store::error()));
      screen::set_colors(7, 0);
      screen::blank(1, 1, 1, 80);
      return;
    case store::kFileNotFound:
      if (!store::create(f))
        stop_for_good("Cannot Create " + name + " - Error: " + std::string(store::error()));
      return;
    default:
      stop_for_good("Cannot Open " + name + " - Error: " + std::string(store::error()));
  }
}

void G_OPENFILES() {
  G_OPENFILES2(store::MBR);
  G_OPENFILES2(store::COM);
  G_OPENFILES2(store::JOI);
  screen::blank();
}

void LAWDESK() {
  opened = false;
  screen::set_colors(7, 0);
  screen::blank();
  // The help file is looked for in the current directory, then in the
  // shared folders.
  screen::set_help_file("LAWDESK.HLP", app::shared_folders());
  G_OPENFILES();
  opened = true;
  screen::set_colors();
  MAIN();
}
