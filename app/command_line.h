#pragma once
// The command line of the program: what each option asks for, the options
// that do their work without the screen, and the exit statuses.

#include <iosfwd>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "roster/query.h"

namespace app {

// Exit statuses (listed by --help).
inline constexpr int kExitOk = 0;  // normal end; the files are sound; import or export done
inline constexpr int kExitFailed =
    1;  // --check found faults; import/export refused; start-up stopped; printer Abort
inline constexpr int kExitUsage = 2;    // unknown, ambiguous or misused option, missing argument
inline constexpr int kExitSetting = 3;  // a setting is wrong (LAWDESK_OWNER, _CACHE) or no terminal

struct Command {
  enum Kind { Start, Help, Version, Check, Import, ImportRoster, Export, Find, Show, ExportVcard, Usage };
  Kind kind = Start;
  std::string dir;                       // Import, Export; Show: the name or number; ExportVcard: the file
  bool truncate = false;                 // Import, ImportRoster
  bool repair = false;                   // Check: give memberships their records' names first
  std::string problem;                   // Usage: what was wrong
  std::vector<std::string> directories;  // -C: entered in this order before anything else
  roster::Query query;                   // Find, Show, ExportVcard
};

// The options after the program name, parsed as GNU tools parse theirs: a
// long option may be shortened to any unambiguous prefix, its argument
// given as --opt=ARG or as the next word, and "--" ends the options.
Command parse_command_line(std::span<const std::string_view> args);

// Changes into the folders of -C, one after another (each relative to the
// one before, as make -C does); false, with a message on err, when one
// cannot be entered. Nothing for --help, --version and a usage error.
bool enter_directories(const Command& command, std::ostream& err);

// The owner identifier from the value of LAWDESK_OWNER (nullptr: not set,
// the default). False, with a message on err, when it is not 6 characters.
bool apply_owner(const char* value, std::ostream& err);

// The cache budget from the value of LAWDESK_CACHE, in bytes (nullptr: not
// set, 16 MiB). False, with a message on err, when it is not a number of
// bytes within the store's bounds.
bool apply_cache(const char* value, std::ostream& err);

// Runs every command but Start; returns the exit status.
int run_command(const Command& command, std::ostream& out, std::ostream& err);

void print_usage(std::ostream& out);

}  // namespace app
