// The program's command line. With no option the program runs on the
// terminal; every option does its work without the screen.

#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "app/command_line.h"
#include "app/lawdesk.h"
#include "app/process_guard.h"
#include "screen/screen.h"
#include "screen/terminal.h"
#include "store/records.h"

int main(int argc, char** argv) {
  app::guard_process();
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  const app::Command command = app::parse_command_line(args);
  if (!app::enter_directories(command, std::cerr)) return app::kExitFailed;
  if (command.kind != app::Command::Start) return app::run_command(command, std::cout, std::cerr);

  if (!app::apply_owner(app::owner_setting(), std::cerr)) return app::kExitSetting;
  if (!app::apply_cache(std::getenv("LAWDESK_CACHE"), std::cerr)) return app::kExitSetting;
  auto terminal = screen::make_terminal_backend();
  if (!terminal) {
    std::cerr << "lawdesk: " << screen::terminal_error() << '\n';
    return app::kExitSetting;
  }
  screen::set_backend(terminal.get());
  screen::run(LAWDESK);
  screen::set_backend(nullptr);
  terminal.reset();
  // The stop box has room for only part of a message: each is written whole,
  // with its reason, now that the terminal is the shell's again.
  for (const std::string& report : screen::stop_reports()) std::cerr << "lawdesk: " << report << '\n';
  // The files stay open for the whole run; they are given back here, before
  // the program's static objects go away.
  store::close(store::JOI);
  store::close(store::COM);
  store::close(store::MBR);

  if (const int signal = screen::terminal_signal(); signal != 0) return 128 + signal;
  if (screen::aborted()) return app::kExitFailed;
  return app::files_opened() ? app::kExitOk : app::kExitFailed;
}
